// Keys typed in the open launch menu: a letter or digit picks launch items by the first
// character of their display name, as Windows picks by mnemonic.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "resident/Form00.h"
#include "resident/MenuKeys.h"

namespace bq::test {
namespace {

using Act = platform::MenuKeyAnswer::Act;

TEST(MenuKeys, ALetterOrDigitPicksTheLaunchItemsThatStartWithIt) {
    const std::vector<Text> names = {u"Memo", u"R&D", u"mail", u"Editor", u"7zip", u"メモ帳", u"ｅｄｉｔ", u"", u"&x"};
    struct Case {
        const char* what;
        char16_t typed;
        std::int32_t selected;
        platform::MenuKeyAnswer answer;
    } cases[] = {
        // One match starts it at once.
        {"one match", u'r', -1, {Act::Execute, 1}},
        {"one digit", u'7', 3, {Act::Execute, 4}},
        {"a letter after the first does not count", u'd', -1, {}},
        // Several: each press chooses the next after the chosen one, round to the first.
        {"several, none chosen", u'm', -1, {Act::Select, 0}},
        {"several, the first chosen", u'M', 0, {Act::Select, 2}},
        {"several, the last chosen", u'm', 2, {Act::Select, 0}},
        {"several, a fixed command chosen", u'm', 10, {Act::Select, 0}},
        {"several, between them", u'e', 4, {Act::Select, 6}},
        // None, or no letter or digit: nothing.
        {"no match", u'z', -1, {}},
        {"an ampersand", u'&', -1, {}},
        {"a blank", u' ', -1, {}},
        {"a Japanese character", u'メ', -1, {}},
        // Full-width letters and digits count as their ASCII forms, typed or named.
        {"full-width typed", u'Ｒ', -1, {Act::Execute, 1}},
        {"full-width small typed", u'ｍ', 0, {Act::Select, 2}},
        {"full-width digit typed", u'７', -1, {Act::Execute, 4}},
        {"full-width name", u'E', 3, {Act::Select, 6}},
    };
    for (const Case& c : cases) {
        const platform::MenuKeyAnswer got = pickByFirstCharacter(names, c.selected, c.typed);
        EXPECT_EQ(static_cast<int>(got.act), static_cast<int>(c.answer.act)) << c.what;
        if (got.act != Act::Ignore) {
            EXPECT_EQ(got.position, c.answer.position) << c.what;
        }
    }
}

TEST(MenuKeys, TheItemsTextDoublesEveryAmpersand) {
    EXPECT_EQ(menuItemText(u"R&D"), u"R&&D");
    EXPECT_EQ(menuItemText(u"&&a&"), u"&&&&a&&");
    EXPECT_EQ(menuItemText(u"メモ帳"), u"メモ帳");
}

// The open menu's launch items are its first items, the shown slots in their order.
TEST(MenuKeys, TheLauncherPicksAmongTheItemsItsMenuShows) {
    ProgramFolder pf;
    pf.writeIni("TITLE = T\r\nDEFLT = 1 0\r\nC:\\Lab\\R&D.exe\r\nC:\\Memo.txt\r\nC:\\docs\\mail.txt\r\n");
    Form00 f(pf.hp.platform());
    f.Form_Load();
    auto& w = *pf.hp.forms.resident;
    EXPECT_EQ(w.typeInMenu(u'd', -1), platform::MenuKeyAnswer{});
    EXPECT_EQ(w.typeInMenu(u'r', -1), (platform::MenuKeyAnswer{Act::Execute, 0}));
    EXPECT_EQ(w.typeInMenu(u'm', 1), (platform::MenuKeyAnswer{Act::Select, 2}));

    pf.writeIni("TITLE = T\r\nDEFLT = 1 0\r\nC:\\Memo.txt\r\n");
    f.BuildTrayMenu();
    EXPECT_EQ(w.typeInMenu(u'm', -1), (platform::MenuKeyAnswer{Act::Execute, 0})) << "the hidden slots count no more";
}

}  // namespace
}  // namespace bq::test
