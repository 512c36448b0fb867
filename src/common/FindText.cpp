#include "common/FindText.h"

namespace bq {

namespace {
// 1-based position of pattern in text at or after 1-based `from`; 0 when absent.
// An empty pattern is found at `from` itself, as the runtime's InStr does.
std::int32_t instr(std::size_t from, TextView text, TextView pattern) {
    if (from < 1 || from > text.size() + 1) return 0;
    auto p = text.find(pattern, from - 1);
    return p == TextView::npos ? 0 : static_cast<std::int32_t>(p + 1);
}
}  // namespace

void FindText(std::int16_t findLastFlag, TextView text, TextView pattern, std::int32_t& position,
              std::int32_t& count) {
    if (findLastFlag == 0) {
        position = instr(1, text, pattern);
        return;
    }
    count = 0;
    position = 0;
    std::size_t from = 1;
    for (;;) {
        std::int32_t hit = instr(from, text, pattern);
        // An empty pattern would be found forever; stop at the end of the text.
        if (hit == 0 || static_cast<std::size_t>(hit) > text.size()) break;
        position = hit;
        ++count;
        from = static_cast<std::size_t>(hit) + 1;
    }
}

std::int32_t findFirst(TextView text, TextView pattern) {
    std::int32_t position = 0, count = 0;
    FindText(0, text, pattern, position, count);
    return position;
}

std::int32_t findLast(TextView text, TextView pattern) {
    std::int32_t position = 0, count = 0;
    FindText(1, text, pattern, position, count);
    return position;
}

}  // namespace bq
