#pragma once
#include <cstddef>
#include <string_view>

namespace bq {

// Reads raw bytes as lines the way the launcher's files are read: a line is the run of
// bytes up to the next CR; a LF right after that CR belongs to the line end. A last line
// without a line end still counts. The end is reached when every byte is consumed.
class LineReader {
public:
    explicit LineReader(std::string_view bytes) : bytes_(bytes) {}
    bool atEnd() const { return pos_ >= bytes_.size(); }
    // The next line without its line end; empty at the end.
    std::string_view next();
    // Bytes consumed so far.
    std::size_t position() const { return pos_; }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

}  // namespace bq
