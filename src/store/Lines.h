#pragma once
// Splits raw file contents into lines the way every reader of the program does: a line
// is the bytes up to the next CR; a LF right after that CR is consumed with it and
// belongs to neither line; a last line without a CR still counts. A LF on its own is an
// ordinary byte, and so is every other byte value, NUL included. Decoding the bytes is
// the caller's job.
#include <cstddef>
#include <string_view>

namespace bq {

class LineReader {
public:
    // The reader views `bytes`; they must outlive it and the lines it hands out.
    explicit LineReader(std::string_view bytes) : bytes_(bytes) {}

    // True when every byte has been consumed; a file's last line ends there.
    bool atEnd() const { return position_ == bytes_.size(); }
    // The next line, without its CR (and LF). At the end it is empty and nothing moves,
    // so callers that must tell an empty line from no line ask atEnd() first.
    std::string_view next();
    // The number of bytes consumed so far.
    std::size_t position() const { return position_; }
    std::size_t length() const { return bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t position_ = 0;
};

}  // namespace bq
