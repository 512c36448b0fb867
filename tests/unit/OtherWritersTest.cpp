// The settings window while other programs write the same file: each of its actions
// applies to the file as it is then, never over a change made elsewhere; another
// program's lock held for the whole wait stops an action with nothing written; and a
// shortcut copy goes back only when no entry names it.
#include <gtest/gtest.h>

#include "SettingsWindowFixture.h"
#include "store/SettingsFile.h"

namespace bq::test {
namespace {

const char kChanged[] = "：リストが他で変更されました。";
const char kInUse[] = "：設定ファイルが使用中です。";

class OtherWritersTest : public SettingsWindowTestBase {
protected:
    // The window open on [A, B, C]; then another program writes `entries` (flags "1 0").
    void openThenChangeElsewhere(const std::vector<std::string>& entries, const std::string& flags = "1 0") {
        writeIni("", {"C:\\A", "C:\\B", "C:\\C"});
        open();
        ASSERT_EQ(items(), (std::vector<std::string>{"C:\\A", "C:\\B", "C:\\C"}));
        writeIni("", entries, flags);
    }
    std::string file(const std::vector<std::string>& entries, const std::string& flags = "1 0") {
        return iniText("", entries, flags);
    }
};

TEST_F(OtherWritersTest, EachActionAppliesToTheFileAsItIsNow) {
    struct Case {
        const char* name;
        std::vector<std::string> elsewhere;  // what the other program left
        std::function<void()> act;
        std::vector<std::string> saved;  // entries in the file afterwards
        std::string flags;
        std::string status;
    } cases[] = {
        {"the check box", {"C:\\A", "C:\\B", "C:\\C", "C:\\D"}, [this] { w().clickCheck(); },
         {"C:\\A", "C:\\B", "C:\\C", "C:\\D"}, "1 1", ""},
        {"a drop on the list", {"C:\\D", "C:\\A"}, [this] { dropOnList({"C:\\app\\e.txt"}); },
         {"C:\\D", "C:\\A", "C:\\app\\e.txt"}, "1 0", "登録成功"},
        {"a drop of what the other program registered meanwhile", {"C:\\A", "C:\\app\\e.txt"},
         [this] { dropOnList({"C:\\app\\e.txt"}); }, {"C:\\A", "C:\\app\\e.txt"}, "1 0",
         "登録中止：既に登録されています。"},
        {"deleting an entry that moved", {"C:\\D", "C:\\C", "C:\\B", "C:\\A"},
         [this] {
             select(1);  // B
             ev().Command2_Click();
         },
         {"C:\\D", "C:\\C", "C:\\A"}, "1 0", "削除成功"},
        {"deleting an entry that is gone", {"C:\\A", "C:\\C"},
         [this] {
             select(1);  // B
             ev().Command2_Click();
         },
         {"C:\\A", "C:\\C"}, "1 0", std::string("削除中止") + kChanged},
        {"moving an entry that moved", {"C:\\B", "C:\\A", "C:\\C", "C:\\D"},
         [this] {
             select(1);  // B, now first
             ev().B_DWN_Click();
         },
         {"C:\\A", "C:\\B", "C:\\C", "C:\\D"}, "1 0", ""},
        {"moving an entry that is gone", {"C:\\A", "C:\\C"},
         [this] {
             select(1);
             ev().B_UP_Click();
         },
         {"C:\\A", "C:\\C"}, "1 0", std::string("移動中止") + kChanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put("C:\\app\\e.txt", "x");
        openThenChangeElsewhere(c.elsewhere);
        c.act();
        EXPECT_EQ(pf.iniUtf8(), file(c.saved, c.flags));
        EXPECT_EQ(items(), c.saved) << "the window shows the file";
        EXPECT_EQ(status(), c.status);
    }
}

TEST_F(OtherWritersTest, AMovedEntryStaysSelectedWhereItIsNow) {
    openThenChangeElsewhere({"C:\\D", "C:\\B", "C:\\A", "C:\\C"});
    select(1);  // B
    ev().B_UP_Click();
    EXPECT_EQ(pf.iniUtf8(), file({"C:\\B", "C:\\D", "C:\\A", "C:\\C"}));
    EXPECT_EQ(w().list().listIndex(), 0);
}

TEST_F(OtherWritersTest, AFileDeletedMeanwhileIsStartedAfreshByTheNextAction) {
    openThenChangeElsewhere({});
    std::filesystem::remove(pf.host("app/Bramblequill.ini"));
    w().clickCheck();
    EXPECT_EQ(pf.iniUtf8(), "TITLE = T\r\nDEFLT = 1 1\r\n\r\n");
    EXPECT_EQ(items(), std::vector<std::string>{});
}

TEST_F(OtherWritersTest, SaveListNeverWritesOverAChangeMadeElsewhere) {
    openThenChangeElsewhere({"C:\\D"});
    const std::string theirs = pf.iniBytes();
    EXPECT_FALSE(form->SaveList(0, -1));
    EXPECT_EQ(pf.iniBytes(), theirs);
}

TEST_F(OtherWritersTest, ALockHeldElsewhereForTheWholeWaitStopsEveryActionWithNothingWritten) {
    writeIni("C:\\def.exe", {"C:\\A", "C:\\B"});
    put("C:\\app\\e.txt", "x");
    open();
    const std::string before = pf.iniBytes();
    pf.hp.files.lockedElsewhere = [](TextView) { return true; };
    struct Case {
        const char* name;
        std::function<void()> act;
        std::string status;
    } cases[] = {
        {"check box", [&] { w().clickCheck(); }, std::string("設定失敗") + kInUse},
        {"drop", [&] { dropOnList({"C:\\app\\e.txt"}); }, std::string("登録失敗") + kInUse},
        {"drop on the default task", [&] { dropOnDef({"C:\\app\\e.txt"}); }, std::string("登録失敗") + kInUse},
        {"delete",
         [&] {
             select(0);
             ev().Command2_Click();
         },
         std::string("削除失敗") + kInUse},
        {"move",
         [&] {
             select(0);
             ev().B_DWN_Click();
         },
         std::string("移動失敗") + kInUse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(pf.iniBytes(), before);
        EXPECT_EQ(items(), (std::vector<std::string>{"C:\\A", "C:\\B"}));
        EXPECT_EQ(def(), "C:\\def.exe");
        EXPECT_EQ(w().Check1().value(), 0) << "the box shows the file";
    }
}

TEST_F(OtherWritersTest, ACopyMadeForASaveThatFailedStaysWhenAnEntryOfTheFileNamesIt) {
    put("C:\\in\\Share.lnk", networkShortcut());
    writeIni("", {"C:\\A"});
    open();
    // The save fails after another writer's file came to name the same copy: a writer
    // that does not keep to the lock, played here at the moment of the move.
    const std::string theirs = iniText("", {"C:\\A", "C:\\app\\Share.lnk"});
    pf.hp.files.failStep = [&](FileStep s) {
        if (s != FileStep::Replace) return false;
        pf.writeIni(theirs);
        return true;
    };
    dropOnList({"C:\\in\\Share.lnk"});
    pf.hp.files.failStep = nullptr;
    EXPECT_EQ(status(), "登録失敗：設定ファイルに書き込めません。");
    EXPECT_EQ(pf.iniUtf8(), theirs);
    EXPECT_TRUE(pf.exists("app/Share.lnk")) << "the file's entry names it";
}

}  // namespace
}  // namespace bq::test
