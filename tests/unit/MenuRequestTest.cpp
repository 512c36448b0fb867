// "bramblequill.exe /menu": a start that asks for the launcher's menu. With a launcher
// running, that launcher pops its menu up as a right click on its icon does and the new
// start ends quietly; with none, the new start becomes the launcher and opens its menu
// once start-up is over. A plain second start keeps its double-start box.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "resident/Form00.h"

namespace bq::test {
namespace {

constexpr std::uint32_t kFirstSlot = HeadlessResidentWindow::kFirstSlotId;

TEST(MenuArguments, OnlyASlashOrDashMenuInAnyLetterCaseAsksForTheMenu) {
    struct Case {
        std::vector<std::string_view> args;
        bool menu;
    } cases[] = {
        {{"/menu"}, true},        {{"-menu"}, true},         {{"/MENU"}, true},     {{"-MeNu"}, true},
        {{"x.ini", "/Menu"}, true}, {{}, false},             {{"menu"}, false},     {{"--menu"}, false},
        {{"/menus"}, false},      {{"/men"}, false},         {{"/m"}, false},       {{"\\menu"}, false},
        {{"/me nu"}, false},      {{"/menu "}, false},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (auto a : c.args) shown += "[" + std::string(a) + "]";
        EXPECT_EQ(argumentsAskForMenu(c.args), c.menu) << shown;
    }
}

class MenuRequestTest : public ::testing::Test {
protected:
    Form00& start(bool menuAsked) {
        form00 = std::make_unique<Form00>(pf.hp.platform(), menuAsked);
        form00->Form_Load();
        return *form00;
    }
    HeadlessResidentWindow& resident() { return *pf.hp.forms.resident; }
    HeadlessSystem& sys() { return pf.hp.system; }
    // What the next popup shows, and the item chosen from it.
    std::vector<std::string> shown;
    void chooseWhenOpen(std::optional<std::uint32_t> id) {
        resident().onPopup = [this, id](HeadlessResidentWindow& w) {
            shown.clear();
            for (const auto* i : w.popupItems()) shown.push_back(toUtf8(i->face ? i->tag() : i->caption));
            return id;
        };
    }

    ProgramFolder pf;
    std::unique_ptr<Form00> form00;
};

TEST_F(MenuRequestTest, WithALauncherRunningItShowsItsMenuAndThisStartEndsWithoutABox) {
    pf.writeIni("TITLE = T\r\nDEFLT = 1 1\r\nC:\\app\\x.exe\r\n");
    sys().anotherInstance = true;
    sys().otherLaunchers = {{0x500, true}};
    Form00& f = start(true);
    EXPECT_TRUE(f.ended());
    EXPECT_TRUE(sys().ended);
    EXPECT_EQ(sys().exitCode, 0u);
    EXPECT_EQ(sys().menuRequests, 1);
    EXPECT_TRUE(sys().messageBoxes.empty());
    // Nothing of a launcher: no icon, no launch, no file read, no menu of its own.
    EXPECT_TRUE(sys().notifications.empty());
    EXPECT_TRUE(sys().starts.empty());
    EXPECT_EQ(resident().popups, 0);
    EXPECT_TRUE(resident().queued.empty());
}

TEST_F(MenuRequestTest, WhenNoRunningLauncherTakesTheRequestTheDoubleStartBoxStays) {
    // Another instance holds the launcher's name but answers no request: one still
    // starting, or a refused start waiting in its own box.
    sys().anotherInstance = true;
    sys().otherLaunchers = {{0x500, false}};
    Form00& f = start(true);
    EXPECT_EQ(sys().menuRequests, 0);
    EXPECT_TRUE(pf.hp.journal.has("askLauncherForMenu 1280 whether"));
    EXPECT_FALSE(pf.hp.journal.has("allowToFront")) << "no right to the front for one that does not answer";
    EXPECT_FALSE(pf.hp.journal.has("bringToFront"));
    ASSERT_EQ(sys().messageBoxes.size(), 1u);
    EXPECT_EQ(sys().messageBoxes[0].title, u"２重起動エラー");
    EXPECT_TRUE(f.ended());
}

TEST_F(MenuRequestTest, APlainSecondStartAsksNothingAndShowsTheBox) {
    sys().anotherInstance = true;
    sys().otherLaunchers = {{0x500, true}};
    start(false);
    EXPECT_EQ(sys().menuRequests, 0);
    ASSERT_EQ(sys().messageBoxes.size(), 1u);
    EXPECT_EQ(sys().messageBoxes[0].prompt, u"常駐してます！\n２重起動です！");
}

TEST_F(MenuRequestTest, WithNoLauncherRunningItStartsAsUsualThenOpensItsMenu) {
    pf.write("Tools/tool.exe", "MZ");
    pf.writeIni("TITLE = T\r\nDEFLT = 1 0\r\nC:\\Tools\\tool.exe -x\r\n");
    Form00& f = start(true);
    EXPECT_FALSE(f.ended());
    EXPECT_EQ(sys().menuRequests, 0) << "the single-instance test said no launcher runs";
    ASSERT_EQ(sys().notifications.size(), 1u) << "started as usual, icon first";
    // The menu waits for the message loop: start-up is over before it opens.
    EXPECT_EQ(resident().popups, 0);
    EXPECT_EQ(resident().queued, std::vector<float>{517.0f});

    chooseWhenOpen(kFirstSlot);
    resident().deliverQueued();
    EXPECT_EQ(resident().popups, 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"C:\\Tools\\tool.exe -x", "-", " 全ｳｨﾝﾄﾞｳを最小化", " 設定", " 終了"}));
    ASSERT_EQ(sys().starts.size(), 1u) << "the chosen item's handler runs";
    EXPECT_EQ(sys().starts[0].commandLine, u"\"C:\\Tools\\tool.exe\" -x");
    EXPECT_FALSE(resident().headlessForm().visible()) << "hidden again, as after a right click";
}

TEST_F(MenuRequestTest, TheFirstRunOpensItsSettingsWindowAndThenTheMenu) {
    start(true);
    ASSERT_NE(pf.hp.forms.settings, nullptr);
    EXPECT_EQ(resident().queued, std::vector<float>{517.0f});
}

TEST_F(MenuRequestTest, ARunningLauncherTakesARequestAsARightClickOnItsIcon) {
    pf.writeIni("TITLE = T\r\nDEFLT = 1 0\r\nC:\\a.txt\r\n");
    start(false);
    EXPECT_TRUE(resident().queued.empty());
    ASSERT_TRUE(resident().askForMenu());
    chooseWhenOpen(HeadlessResidentWindow::kSetId);
    resident().deliverQueued();
    EXPECT_EQ(resident().popups, 1);
    EXPECT_EQ(shown.front(), "C:\\a.txt");
    EXPECT_NE(pf.hp.forms.settings, nullptr) << "the fixed commands answer as from a right click";
}

TEST_F(MenuRequestTest, ARefusedStartTakesNoRequest) {
    sys().anotherInstance = true;
    start(false);
    EXPECT_FALSE(resident().askForMenu(true));
    EXPECT_FALSE(resident().askForMenu());
    EXPECT_TRUE(resident().queued.empty());
}

TEST_F(MenuRequestTest, AskedOnlyWhetherItWouldTheLauncherSaysYesAndOpensNothing) {
    pf.writeIni("TITLE = T\r\nDEFLT = 1 0\r\nC:\\a.txt\r\n");
    start(false);
    EXPECT_TRUE(resident().askForMenu(true));
    EXPECT_TRUE(resident().queued.empty());
}

// The launcher's menu needs its window in front, which under the foreground lock only this
// start may grant: where the system can hand the right over (Windows 2000 on), this start
// hands it to the launcher that answers; elsewhere (Windows 98, Me) it brings that
// launcher's window to the front itself. Either is done before the request, and only for
// the launcher that takes it.
TEST_F(MenuRequestTest, TheLauncherThatAnswersAndOnlyItGetsTheFrontBeforeItIsAsked) {
    struct Case {
        const char* what;
        bool family9x;
        const char* grant;
    } cases[] = {{"NT family", false, "allowToFront 1281"}, {"9x family", true, "bringToFront 1281"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFolder folder;
        if (c.family9x) folder.hp.answerAs9x();
        HeadlessSystem& s = folder.hp.system;
        s.anotherInstance = true;
        // A refused start waiting in its box comes first; then the launcher.
        s.otherLaunchers = {{0x500, false}, {0x501, true}};
        Form00 f(folder.hp.platform(), true);
        f.Form_Load();
        EXPECT_TRUE(f.ended());
        EXPECT_TRUE(s.messageBoxes.empty());
        std::vector<std::string> asked;
        for (const std::string& line : folder.hp.journal.lines)
            if (line.rfind("askLauncherForMenu", 0) == 0 || line.rfind("allowToFront", 0) == 0 ||
                line.rfind("bringToFront", 0) == 0)
                asked.push_back(line);
        EXPECT_EQ(asked, (std::vector<std::string>{"askLauncherForMenu 1280 whether", "askLauncherForMenu 1281 whether",
                                                   c.grant, "askLauncherForMenu 1281 show"}));
    }
}

}  // namespace
}  // namespace bq::test
