#include "store/Lines.h"

namespace bq {

std::string_view LineReader::next() {
    if (atEnd()) return {};
    std::size_t cr = bytes_.find('\r', pos_);
    std::string_view line;
    if (cr == std::string_view::npos) {
        line = bytes_.substr(pos_);
        pos_ = bytes_.size();
        return line;
    }
    line = bytes_.substr(pos_, cr - pos_);
    pos_ = cr + 1;
    if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
    return line;
}

}  // namespace bq
