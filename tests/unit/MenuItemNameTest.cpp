// Each launch item carries the short name drawn on its face as the text a screen reader
// speaks, and keeps its face.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "resident/Form00.h"

namespace bq::test {
namespace {

class MenuItemNameTest : public ::testing::Test {
protected:
    Form00& start(const std::string& ini) {
        pf.writeIni(ini);
        form00 = std::make_unique<Form00>(pf.hp.platform());
        form00->Form_Load();
        return *form00;
    }
    // Each shown launch item's face and name.
    std::vector<std::pair<bool, std::string>> items() {
        std::vector<std::pair<bool, std::string>> out;
        for (const auto* i : pf.hp.forms.resident->popupItems())
            if (i->id >= HeadlessResidentWindow::kFirstSlotId && i->id < HeadlessResidentWindow::kFirstSlotId + 31)
                out.emplace_back(i->face != 0, toUtf8(i->name));
        return out;
    }
    ProgramFolder pf;
    std::unique_ptr<Form00> form00;
};

TEST_F(MenuItemNameTest, EachLaunchItemIsNamedByItsDisplayNameAfterEveryBuild) {
    Form00& f = start("TITLE = T\r\nDEFLT = 1 0\r\nC:\\Tools\\Editor.exe -n\r\nC:\\メモ\\メモ帳.txt\r\n"
                      "C:\\My.Data\\prog.exe\r\nC:\\\r\n");
    using Items = std::vector<std::pair<bool, std::string>>;
    EXPECT_EQ(items(), (Items{{true, "Editor"}, {true, "メモ帳"}, {true, "My"}, {true, "C:\\"}}));
    // Names go on after the faces: a new face would take a name given before it away.
    EXPECT_LT(pf.hp.journal.find("modifyMenu"), pf.hp.journal.find("nameMenuItem"));

    pf.writeIni("TITLE = T\r\nDEFLT = 1 0\r\nC:\\メモ\\メモ帳.txt\r\nC:\\Games\r\n");
    f.BuildTrayMenu();
    EXPECT_EQ(items(), (Items{{true, "メモ帳"}, {true, "Games"}}));
}

TEST_F(MenuItemNameTest, ASystemThatKeepsNoTextOnAPictureItemKeepsThePicture) {
    pf.hp.system.menuItemsTakeNames = false;  // Windows 95, NT 4
    start("TITLE = T\r\nDEFLT = 1 0\r\nC:\\Tools\\Editor.exe -n\r\n");
    EXPECT_EQ(items(), (std::vector<std::pair<bool, std::string>>{{true, ""}}));
    EXPECT_TRUE(pf.hp.journal.has("nameMenuItem 1000 Editor"));
}

}  // namespace
}  // namespace bq::test
