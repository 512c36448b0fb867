#pragma once
// Text is Unicode (UTF-16 code units, as the system's wide strings) everywhere inside
// the program. Positions are 1-based where the program's rules speak of positions.
#include <cstdint>
#include <string>
#include <string_view>

namespace bq {

using Text = std::u16string;
using TextView = std::u16string_view;
// Bytes in the system's ANSI code page, or raw file contents.
using Bytes = std::string;

// For diagnostics, tests and the console tool; never for system boundaries.
Text fromUtf8(std::string_view utf8);
std::string toUtf8(TextView text);

// The text before its first NUL: all that the system's controls and calls take of it.
inline TextView upToNul(TextView text) { return text.substr(0, text.find(u'\0')); }
// Removes leading and trailing blanks (U+0020 only, as the launcher's files expect).
Text trimBlanks(TextView text);
// Upper-cases the ASCII letters only, so that positions stay where they were.
Text upperAscii(TextView text);
constexpr char16_t upperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }
// The first `count` characters (all of them when shorter).
Text leftChars(TextView text, std::size_t count);
// `count` characters from 1-based position `start` (to the end when count is npos).
Text midChars(TextView text, std::size_t start, std::size_t count = TextView::npos);
// Letter-case-blind equality for the duplicate test of the list: ASCII, Latin-1,
// Greek, Cyrillic and full-width Latin letters fold to one case.
bool equalIgnoringCase(TextView a, TextView b);
// The text with those letters folded to one case: two texts are equal ignoring case
// exactly when their folded forms are equal.
Text foldedCase(TextView text);
// Decimal digits of a number, as text.
Text decimal(long long value);

}  // namespace bq
