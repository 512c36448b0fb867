/*
 * Checks how LineReader splits bytes into lines: a CR ends a line, one LF directly after it is
 * taken with it, an LF alone stays inside the line, and a terminator at the very end adds no empty
 * line. Each case lists every line's bytes with the position the reader reports just after
 * returning it. A second test checks that at the end next() returns an empty line and the position
 * no longer moves.
 */
#include "store/Lines.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace bq {
namespace {

using namespace std::string_literals;

// One returned line, with the reader's position just past its terminator.
struct Line {
    std::string bytes;
    std::size_t positionAfter;
};

struct SplitCase {
    const char* name;
    std::string bytes;
    std::vector<Line> lines;
};

std::ostream& operator<<(std::ostream& os, const SplitCase& c) { return os << c.name; }

class LineReaderSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LineReaderSplit, GivesTheLinesAndPositions) {
    const SplitCase& c = GetParam();
    LineReader reader(c.bytes);
    EXPECT_EQ(reader.length(), c.bytes.size());
    std::vector<Line> got;
    while (!reader.atEnd()) {
        // More lines than bytes plus one would mean next() did not advance, so the loop fails here
        // instead of spinning.
        ASSERT_LT(got.size(), c.bytes.size() + 1) << "the reader does not advance";
        std::string line(reader.next());
        got.push_back({line, reader.position()});
    }
    ASSERT_EQ(got.size(), c.lines.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].bytes, c.lines[i].bytes) << "line " << i;
        EXPECT_EQ(got[i].positionAfter, c.lines[i].positionAfter) << "line " << i;
    }
}

// Example: "ab\r\n\ncd" yields "ab" at position 4, because only the LF right after the CR is
// consumed; the second LF opens the next line "\ncd", which ends at 7. The "s" literals keep
// embedded NUL bytes that a plain literal would cut off.
INSTANTIATE_TEST_SUITE_P(
    Rule, LineReaderSplit,
    ::testing::Values(
        SplitCase{"Empty", "", {}},
        SplitCase{"LastLineWithoutCr", "abc", {{"abc", 3}}},
        SplitCase{"Cr", "ab\rcd", {{"ab", 3}, {"cd", 5}}},
        SplitCase{"CrLf", "ab\r\ncd", {{"ab", 4}, {"cd", 6}}},
        SplitCase{"TrailingCrMakesNoEmptyLine", "ab\r", {{"ab", 3}}},
        SplitCase{"TrailingCrLfMakesNoEmptyLine", "ab\r\n", {{"ab", 4}}},
        SplitCase{"LfAloneIsAByte", "ab\ncd\n", {{"ab\ncd\n", 6}}},
        SplitCase{"LfBeforeCrStaysInTheLine", "ab\n\rcd", {{"ab\n", 4}, {"cd", 6}}},
        SplitCase{"OnlyOneLfIsConsumed", "ab\r\n\ncd", {{"ab", 4}, {"\ncd", 7}}},
        SplitCase{"EmptyLines", "\r\r\n\r", {{"", 1}, {"", 3}, {"", 4}}},
        SplitCase{"EmptyLineBetween", "a\r\r\nb", {{"a", 2}, {"", 4}, {"b", 5}}},
        SplitCase{"CrLfAlone", "\r\n", {{"", 2}}},
        SplitCase{"NulBytes", "a\0b\r\0\r\n\0"s, {{"a\0b"s, 4}, {"\0"s, 7}, {"\0"s, 8}}},
        SplitCase{"HighBytesBeforeCr", "\x81\r\n\xff\x0d\x0a\x82", {{"\x81", 3}, {"\xff", 6}, {"\x82", 7}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Past the last line, next() returns empty, the position stays at the length (3) and atEnd stays
// true; empty input is at its end from the start, at position 0.
TEST(LineReader, StaysPutAtTheEnd) {
    LineReader reader("ab\r");
    EXPECT_EQ(reader.next(), "ab");
    ASSERT_TRUE(reader.atEnd());
    EXPECT_EQ(reader.next(), "");
    EXPECT_EQ(reader.position(), 3u);
    EXPECT_TRUE(reader.atEnd());

    LineReader empty("");
    EXPECT_TRUE(empty.atEnd());
    EXPECT_EQ(empty.next(), "");
    EXPECT_EQ(empty.position(), 0u);
}

}  // namespace
}  // namespace bq
