/*
 * Cuts the next line at a CR and moves the position past it.
 */
#include "store/Lines.h"

namespace bq {

std::string_view LineReader::next() {
    const std::size_t start = position_;
    const std::size_t cr = bytes_.find('\r', start);
    if (cr == std::string_view::npos) {
        position_ = bytes_.size();
        return bytes_.substr(start);
    }
    position_ = cr + 1;
    // A LF straight after the CR is consumed too.
    if (position_ < bytes_.size() && bytes_[position_] == '\n') ++position_;
    return bytes_.substr(start, cr - start);
}

}  // namespace bq
