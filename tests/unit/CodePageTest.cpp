// The headless code page must convert as the system's does, since the settings file,
// byte counts and the tray record are made from it.
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace bq::test {
namespace {

TEST(CodePage932, ConvertsAsTheSystemDoes) {
    HeadlessCodePage cp;
    struct Case {
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {u"abc\\", "abc\\"},
        {u"あ", "\x82\xA0"},
        {u"ｳｨﾝﾄﾞｳ", "\xB3\xA8\xDD\xC4\xDE\xB3"},
        {u"表", "\x95\x5C"},  // a trail byte that looks like "\"
        {u"～", "\x81\x60"},   // the full-width tilde of Windows' table
        {u"①", "\x87\x40"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp.toAnsi(c.text), c.bytes) << toUtf8(c.text);
        EXPECT_EQ(cp.fromAnsi(c.bytes), c.text) << toUtf8(c.text);
        EXPECT_TRUE(cp.holds(c.text));
    }
}

TEST(CodePage932, CharactersItLacksBecomeQuestionMarks) {
    HeadlessCodePage cp;
    EXPECT_EQ(cp.toAnsi(u"a한b"), "a?b");
    EXPECT_EQ(cp.toAnsi(u"a😀b"), "a?b") << "a surrogate pair is one character";
    EXPECT_FALSE(cp.holds(u"한"));
    EXPECT_FALSE(cp.holds(u"x😀"));
}

TEST(CodePage932, BytesThatAreNoCharacterComeBackUnchanged) {
    HeadlessCodePage cp;
    const std::string odd[] = {"\x81", "\x81 ", "\xFF", "a\x82", "\x80\xA0\x85\x40", std::string("\0\x82\x20", 3),
                               // an undefined pair, then a character that has two codes
                               // (0xEE67 and 0xFB84): the lead byte must not pair anew
                               "\xEE\xEE\x67", "\x85\xED\x40"};
    for (const auto& bytes : odd) EXPECT_EQ(cp.toAnsi(cp.fromAnsi(bytes)), bytes);
    // 0xEE67 itself goes back as 0xFB84, but what follows the undefined pair reads the same.
    EXPECT_EQ(cp.fromAnsi(cp.toAnsi(cp.fromAnsi("\xEE\xEE\xEE\x67"))), u"\xDCEE\xDCEE\u7AD1");
    EXPECT_EQ(cp.fromAnsi("\x81 "), std::u16string(u"\xDC81 "));
    EXPECT_EQ(cp.fromAnsi("\x85\x40"), std::u16string(u"\xDC85@")) << "the undefined pair is taken whole";
}

}  // namespace
}  // namespace bq::test
