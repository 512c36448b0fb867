// Entries on a file server that does not answer: nothing on the window thread waits on
// them. Their files are looked up aside, their faces come when the server answers, and a
// launch from there waits aside while the rest of the launcher works.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "SettingsWindowFixture.h"
#include "TestSupport.h"
#include "resident/Form00.h"
#include "settings/Form01.h"

namespace bq::test {
namespace {

const std::string kFar = "N:\\tools\\far.exe";
const std::string kOther = "N:\\tools\\other.exe";
const std::string kNear = "C:\\local\\near.exe";
constexpr float kRightButtonUp = 517.0f;

std::string iniOf(const std::vector<std::string>& entries) {
    std::string ini = "TITLE = T\r\nDEFLT = 1 0\r\n";
    for (const auto& e : entries) ini += e + "\r\n";
    return ini;
}

bool isPlaceholder(platform::Handle face) { return HeadlessPictureBox::describe(face).rfind("picture 153", 0) == 0; }
bool isIcon(platform::Handle face) { return HeadlessPictureBox::describe(face).find("paint") != std::string::npos; }

class AsideLookUpTest : public ::testing::Test {
protected:
    AsideLookUpTest() {
        pf.write("share/tools/far.exe", "MZ");
        pf.write("share/tools/other.exe", "MZ");
        pf.write("local/near.exe", "MZ");
        files().mapDrive(u'N', pf.host("share"));
        files().driveKinds[u'N'] = platform::DriveKind::Remote;
        hang();
    }
    HostFileSystem& files() { return pf.hp.files; }
    Journal& journal() { return pf.hp.journal; }
    HeadlessResidentWindow& resident() { return *pf.hp.forms.resident; }
    void hang() { files().hangingDrives = {u'N'}; }
    void answer() { files().hangingDrives.clear(); }
    // The look-ups of the hanging drive that the window thread made, each a wait.
    std::vector<std::string> windowWaits() {
        std::vector<std::string> out;
        for (const auto& p : files().windowWaits) out.push_back(toUtf8(p));
        return out;
    }
    Form00& start(const std::vector<std::string>& entries) {
        pf.writeIni(iniOf(entries));
        form00 = std::make_unique<Form00>(pf.hp.platform());
        form00->Form_Load();
        return *form00;
    }
    // Each visible item's entry and the bitmap on it.
    std::map<std::string, platform::Handle> facesShown() {
        std::map<std::string, platform::Handle> out;
        for (int k = 0; k < 31; ++k)
            if (resident().P_TSK(k).visible()) out[toUtf8(resident().P_TSK(k).tag())] = resident().item(1000 + k).face;
        return out;
    }
    int lookUpsStarted(const std::string& path) { return journal().count("aside start " + path); }
    // Icons the shell gave that were destroyed (a 0, no icon, is destroyed too and not counted).
    std::size_t iconsLetGo() {
        const auto& d = pf.hp.system.destroyedIcons;
        return static_cast<std::size_t>(std::count_if(d.begin(), d.end(), [](platform::Handle h) { return h != 0; }));
    }

    ProgramFolder pf;
    std::unique_ptr<Form00> form00;
};

TEST_F(AsideLookUpTest, ShellCallsOnTheWindowThreadWaitOnTheHangingShareAsFileCallsDo) {
    platform::System& system = pf.hp.system;
    const Text far = fromUtf8(kFar), folder = u"N:\\tools";
    const struct {
        const char* what;
        std::function<void()> call;
    } calls[] = {
        {"file look-up", [&] { files().exists(far); }},
        {"program start", [&] { system.startProgram(u"\"" + far + u"\" -x", 1); }},
        {"shell open", [&] { system.shellExecute(0, nullptr, far, nullptr, folder, 1); }},
        {"shell icon", [&] { system.shellFileIcon(far, true); }},
        {"icon file", [&] { system.extractIcon(far, 0); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.what);
        files().windowWaits.clear();
        c.call();
        EXPECT_EQ(windowWaits(), std::vector<std::string>{kFar});
        // The same call while the share answers waits on nothing.
        files().windowWaits.clear();
        answer();
        c.call();
        hang();
        EXPECT_EQ(windowWaits(), std::vector<std::string>{});
    }
}

TEST_F(AsideLookUpTest, TheIconAndTheMenuComeWhileTheShareHangsAndItsFacesWhenItAnswers) {
    Form00& f = start({kNear, kFar});
    EXPECT_EQ(windowWaits(), std::vector<std::string>{});
    const int asked = journal().find("aside start " + kFar);
    ASSERT_GE(asked, 0);
    EXPECT_LT(asked, journal().find("notifyIcon 0")) << "the look-up is on its way before the icon comes";
    EXPECT_FALSE(journal().has("aside done")) << "the icon did not wait for it";
    auto before = facesShown();
    EXPECT_TRUE(isIcon(before.at(kNear)));
    EXPECT_TRUE(isPlaceholder(before.at(kFar))) << "nothing known yet";
    EXPECT_NE(HeadlessPictureBox::describe(before.at(kFar)).find("text \"far\""), std::string::npos);

    // The menu opens as usual while the share hangs.
    int popups = 0;
    resident().onPopup = [&](HeadlessResidentWindow&) {
        ++popups;
        return std::optional<std::uint32_t>();
    };
    f.Form_MouseMove(0, 0, kRightButtonUp, 0);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(facesShown(), before);

    // The share answers while the menu is open: the open menu keeps its faces, and the
    // answer is drawn once it has closed, for the next time it opens.
    answer();
    std::map<std::string, platform::Handle> duringMenu;
    int builtDuringMenu = -1;
    resident().onPopup = [&](HeadlessResidentWindow&) {
        const int built = journal().count("modifyMenu");
        EXPECT_EQ(pf.hp.aside.deliver(), 1);
        duringMenu = facesShown();
        builtDuringMenu = journal().count("modifyMenu") - built;
        return std::optional<std::uint32_t>();
    };
    f.Form_MouseMove(0, 0, kRightButtonUp, 0);
    EXPECT_EQ(duringMenu, before) << "never rebuilt while open";
    EXPECT_EQ(builtDuringMenu, 0);
    const auto after = facesShown();
    EXPECT_TRUE(isIcon(after.at(kFar))) << HeadlessPictureBox::describe(after.at(kFar));
    EXPECT_EQ(after.at(kNear), before.at(kNear)) << "the local face stays the very same";
    EXPECT_EQ(pf.hp.aside.waiting(), 0u);
    EXPECT_EQ(windowWaits(), std::vector<std::string>{});
    EXPECT_EQ(lookUpsStarted(kFar), 1) << "the redraw asks nothing again";
}

TEST_F(AsideLookUpTest, AFaceThatCouldNotBeHadIsAskedForAgainAtEachOpeningOneLookUpAtATime) {
    // The share answers, but its look-ups fail (a share reconnecting), or only the shell's
    // icon look-up does while the file's stamp is had.
    const auto shellIcon = pf.hp.system.hasShellIcon;
    for (const bool filesFail : {true, false}) {
        SCOPED_TRACE(filesFail ? "the share's look-ups fail" : "the shell's icon look-up fails");
        bool failing = true;
        answer();
        files().lookupAnswer = [&](TextView path) -> std::optional<platform::Lookup> {
            if (filesFail && failing && !path.empty() && path[0] == u'N') return platform::Lookup::Failed;
            return std::nullopt;
        };
        pf.hp.system.hasShellIcon = [&](TextView path) {
            return !(failing && !path.empty() && path[0] == u'N') && shellIcon(path);
        };
        const int before = lookUpsStarted(kFar);
        Form00& f = start({kNear, kFar});
        EXPECT_TRUE(isPlaceholder(facesShown().at(kFar)));
        EXPECT_EQ(lookUpsStarted(kFar), before + 1);
        int popups = 0;
        resident().onPopup = [&](HeadlessResidentWindow&) {
            ++popups;
            return std::optional<std::uint32_t>();
        };
        auto open = [&] { f.Form_MouseMove(0, 0, kRightButtonUp, 0); };

        // Still failing: each opening asks once more, and the menu opens at once meanwhile.
        open();
        EXPECT_EQ(lookUpsStarted(kFar), before + 2);
        pf.hp.aside.deliver();
        open();
        EXPECT_EQ(lookUpsStarted(kFar), before + 3);
        pf.hp.aside.deliver();
        EXPECT_TRUE(isPlaceholder(facesShown().at(kFar)));

        // Then it hangs: the look-up asked for stays the only one, however often the menu opens.
        failing = false;
        hang();
        for (int i = 0; i < 3; ++i) open();
        EXPECT_EQ(lookUpsStarted(kFar), before + 4);
        EXPECT_EQ(pf.hp.aside.waiting(), 1u);
        EXPECT_EQ(popups, 5);
        EXPECT_EQ(windowWaits(), std::vector<std::string>{});

        // It answers: the real face comes, and a face that was had is not asked for again.
        answer();
        EXPECT_EQ(pf.hp.aside.deliver(), 1);
        EXPECT_TRUE(isIcon(facesShown().at(kFar))) << HeadlessPictureBox::describe(facesShown().at(kFar));
        open();
        EXPECT_EQ(lookUpsStarted(kFar), before + 4);
        EXPECT_EQ(lookUpsStarted(kNear), 0) << "a local entry is never looked up aside";
        form00.reset();
        files().lookupAnswer = nullptr;
    }
}

TEST_F(AsideLookUpTest, AnAnswerIsDrawnWithoutReadingTheSettingsFileAgain) {
    // The settings file may lie on a share as well: it is read once per change, not once
    // per answer that comes.
    int iniReads = 0;
    files().failRead = [&](TextView path) {
        if (toUtf8(path).ends_with("Bramblequill.ini")) ++iniReads;
        return false;
    };
    start({kNear, kFar, kOther});
    EXPECT_EQ(iniReads, 1);
    answer();
    EXPECT_EQ(pf.hp.aside.deliver(), 2);
    const auto faces = facesShown();
    EXPECT_TRUE(isIcon(faces.at(kFar)));
    EXPECT_TRUE(isIcon(faces.at(kOther)));
    EXPECT_EQ(iniReads, 1) << "the answers drew from the list as read";
    // A change is read.
    pf.writeIni(iniOf({kFar, kNear}));
    form00->SettingsFileChanged();
    EXPECT_EQ(iniReads, 2);
    std::vector<std::string> tags;
    for (int k = 0; k < 31; ++k)
        if (resident().P_TSK(k).visible()) tags.push_back(toUtf8(resident().P_TSK(k).tag()));
    EXPECT_EQ(tags, (std::vector<std::string>{kFar, kNear}));
}

TEST_F(AsideLookUpTest, AnEntryOnAShareThatDoesNotAnswerIsLookedUpAside) {
    // A network path, and a relative entry while the current folder lies on the share.
    const std::string unc = "\\\\server\\tools\\far.exe", relative = "far.exe";
    files().hangingShares = {u"\\\\server\\tools"};
    files().currentFolder = u"N:\\tools";
    Form00& f = start({kNear, unc, relative});
    EXPECT_EQ(windowWaits(), std::vector<std::string>{});
    EXPECT_EQ(lookUpsStarted(unc), 1);
    EXPECT_EQ(lookUpsStarted(relative), 1);
    f.P_TSK_Click(1);
    f.P_TSK_Click(2);
    EXPECT_EQ(windowWaits(), std::vector<std::string>{});
    EXPECT_TRUE(f.launchWaiting(fromUtf8(unc)));
    EXPECT_TRUE(f.launchWaiting(fromUtf8(relative)));
    EXPECT_TRUE(isIcon(facesShown().at(kNear)));
}

TEST_F(AsideLookUpTest, AnAnswerIsDrawnForTheEntryItWasAskedForWhereverTheListPutIt) {
    // Each change of the list while the share hangs, then the answers: no face drawn from
    // an answer for an entry that is no longer listed, none on another entry's slot.
    struct Case {
        const char* what;
        std::vector<std::string> listed;
    } cases[] = {
        {"moved down", {kNear, kOther, kFar}},
        {"removed, another from the share in its slot", {kOther, kNear}},
        {"removed, a local entry in its slot", {kNear}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hang();
        start({kFar, kNear});
        pf.writeIni(iniOf(c.listed));
        form00->SettingsFileChanged();
        EXPECT_EQ(windowWaits(), std::vector<std::string>{});
        const std::size_t destroyedBefore = iconsLetGo();
        answer();
        pf.hp.aside.deliver();
        EXPECT_EQ(pf.hp.aside.waiting(), 0u);
        std::vector<std::string> tags;
        for (int k = 0; k < 31; ++k)
            if (resident().P_TSK(k).visible()) tags.push_back(toUtf8(resident().P_TSK(k).tag()));
        EXPECT_EQ(tags, c.listed);
        for (int k = 0; k < static_cast<int>(c.listed.size()); ++k) {
            const std::string entry = c.listed[static_cast<std::size_t>(k)];
            const std::string face = HeadlessPictureBox::describe(resident().item(1000 + k).face);
            const std::string name = entry.substr(entry.rfind('\\') + 1, entry.find('.') - entry.rfind('\\') - 1);
            EXPECT_NE(face.find("text \"" + name + "\""), std::string::npos) << k << ": " << face;
            EXPECT_NE(face.find("paint"), std::string::npos) << k << ": " << face;
        }
        // Every icon the shell gave is let go, the one of the entry no longer listed too.
        const bool otherListed = std::find(c.listed.begin(), c.listed.end(), kOther) != c.listed.end();
        EXPECT_EQ(iconsLetGo() - destroyedBefore, otherListed ? 2u : 1u) << "drawn ones and the dropped one alike";
    }
}

TEST_F(AsideLookUpTest, ALookUpThatNeverAnswersIsNotStartedAgainAndTheLauncherEndsWithIt) {
    Form00& f = start({kFar, kNear});
    for (int i = 0; i < 3; ++i) {
        pf.writeIni(iniOf(i % 2 ? std::vector<std::string>{kFar, kNear} : std::vector<std::string>{kNear, kFar}));
        f.SettingsFileChanged();
    }
    // Gone from the list and back while it hangs: still the one look-up.
    pf.writeIni(iniOf({kNear}));
    f.SettingsFileChanged();
    pf.writeIni(iniOf({kFar, kNear}));
    f.SettingsFileChanged();
    EXPECT_EQ(lookUpsStarted(kFar), 1);
    EXPECT_EQ(pf.hp.aside.waiting(), 1u);
    EXPECT_EQ(windowWaits(), std::vector<std::string>{});

    f.P_END_Click();
    EXPECT_TRUE(pf.hp.system.ended);
    EXPECT_GE(journal().find("notifyIcon 2"), 0) << "the tray icon goes";
    EXPECT_LT(journal().find("notifyIcon 2"), journal().find("endProgram"));
    EXPECT_EQ(pf.hp.system.exitCode, 0u);
    EXPECT_EQ(pf.hp.aside.waiting(), 1u) << "ended without waiting for it";
    // The answer that comes after the launcher is gone lets its icon go and draws nothing.
    form00.reset();
    const std::size_t destroyed = iconsLetGo();
    answer();
    EXPECT_EQ(pf.hp.aside.deliver(), 1);
    EXPECT_EQ(iconsLetGo(), destroyed + 1);
}

TEST_F(AsideLookUpTest, ALaunchFromTheHangingShareWaitsAsideWhileTheMenuAndLocalEntriesWork) {
    // Programs with an argument: each launch looks its program up, then starts it.
    const std::string far = kFar + " -x", gone = kOther + " -x", near = kNear + " -x";
    std::filesystem::remove(pf.host("share/tools/other.exe"));
    Form00& f = start({far, near, gone});
    const std::size_t startsBefore = pf.hp.system.starts.size();
    f.P_TSK_Click(0);
    f.P_TSK_Click(0);  // the user clicks again while it waits
    f.P_TSK_Click(2);  // and a program on the share that is gone
    EXPECT_EQ(pf.hp.system.starts.size(), startsBefore) << "nothing started while the share hangs";
    EXPECT_EQ(lookUpsStarted(far), 1) << "the second click queued nothing";
    EXPECT_TRUE(f.launchWaiting(fromUtf8(far)));

    // Meanwhile the menu opens and a local entry starts.
    int popups = 0;
    resident().onPopup = [&](HeadlessResidentWindow&) {
        ++popups;
        return std::optional<std::uint32_t>(1001);
    };
    f.Form_MouseMove(0, 0, kRightButtonUp, 0);
    EXPECT_EQ(popups, 1);
    ASSERT_EQ(pf.hp.system.starts.size(), startsBefore + 1);
    EXPECT_EQ(toUtf8(pf.hp.system.starts.back().commandLine), "\"" + kNear + "\" -x");
    EXPECT_TRUE(pf.hp.system.messageBoxes.empty());
    EXPECT_EQ(windowWaits(), std::vector<std::string>{});

    // The share answers: the waiting launch starts, and the one whose file is gone shows
    // the failure box, now and not before.
    answer();
    pf.hp.aside.deliver();
    ASSERT_EQ(pf.hp.system.starts.size(), startsBefore + 2);
    EXPECT_EQ(toUtf8(pf.hp.system.starts.back().commandLine), "\"" + kFar + "\" -x");
    ASSERT_EQ(pf.hp.system.messageBoxes.size(), 1u);
    EXPECT_EQ(toUtf8(pf.hp.system.messageBoxes[0].title), "起動失敗");
    EXPECT_FALSE(f.launchWaiting(fromUtf8(far)));
    // Launched again once the first has answered, it starts again, within the wait.
    f.P_TSK_Click(0);
    EXPECT_EQ(pf.hp.system.starts.size(), startsBefore + 3);
    EXPECT_EQ(windowWaits(), std::vector<std::string>{});
}

TEST_F(AsideLookUpTest, AShellOpenOfAnEntryOnTheHangingShareIsMadeAsideToo) {
    pf.write("share/tools/notes.txt", "n");
    struct Case {
        std::string entry;
        bool elevated;
        std::string verb;
    } cases[] = {
        {"N:\\tools\\notes.txt", false, ""},
        {kFar, false, ""},
        {kFar + " -x", true, "runas"},
    };
    pf.hp.system.os = platform::OsVersion{10, 0, 19045, 2};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        hang();
        Form00& f = start({c.entry});
        pf.hp.system.shellOpens.clear();
        pf.hp.system.controlAndShift = c.elevated;
        f.P_TSK_Click(0);
        EXPECT_TRUE(pf.hp.system.shellOpens.empty()) << "nothing opened while the share hangs";
        EXPECT_EQ(windowWaits(), std::vector<std::string>{});
        answer();
        pf.hp.aside.deliver();
        ASSERT_EQ(pf.hp.system.shellOpens.size(), 1u);
        EXPECT_EQ(toUtf8(pf.hp.system.shellOpens[0].verb), c.verb);
        EXPECT_TRUE(pf.hp.system.messageBoxes.empty());
    }
}

TEST_F(AsideLookUpTest, TheSettingsWindowSavesAtOnceWhileTheShareHangs) {
    Form00& f = start({kFar, kNear, kOther});
    f.P_SET_Click();
    Form01* settings = f.settingsWindow();
    ASSERT_NE(settings, nullptr);
    // The list holds the entries after the default one (the first).
    settings->window().List1().setListIndex(0);
    settings->B_DWN_Click();
    EXPECT_EQ(pf.iniUtf8(), iniOf({kFar, kOther, kNear}));
    settings->B_UP_Click();
    EXPECT_EQ(pf.iniUtf8(), iniOf({kFar, kNear, kOther}));
    EXPECT_EQ(windowWaits(), std::vector<std::string>{});
    EXPECT_EQ(lookUpsStarted(kFar), 1);
    EXPECT_EQ(lookUpsStarted(kOther), 1);
}

TEST_F(AsideLookUpTest, TheSettingsWindowsLaunchWaitsAsideAndTellsItsOutcomeWhenItComes) {
    const std::string far = kFar + " -x";
    Form00& f = start({kNear, far});
    f.P_SET_Click();
    Form01* settings = f.settingsWindow();
    ASSERT_NE(settings, nullptr);
    settings->window().List1().setListIndex(0);
    const Text before = settings->window().STATES().caption();
    const std::size_t startsBefore = pf.hp.system.starts.size();
    settings->Command3_Click();
    settings->Command3_Click();
    EXPECT_EQ(pf.hp.system.starts.size(), startsBefore);
    EXPECT_EQ(settings->window().STATES().caption(), before) << "no outcome yet";
    EXPECT_EQ(lookUpsStarted(far), 1);
    EXPECT_EQ(windowWaits(), std::vector<std::string>{});
    answer();
    pf.hp.aside.deliver();
    ASSERT_EQ(pf.hp.system.starts.size(), startsBefore + 1);
    EXPECT_EQ(toUtf8(settings->window().STATES().caption()), "起動成功");
}

TEST_F(AsideLookUpTest, ARemovableDriveThatAnswersAtOnceShowsItsFacesInTheSameBuild) {
    pf.write("stick/tool.exe", "MZ");
    files().mapDrive(u'R', pf.host("stick"));
    files().driveKinds[u'R'] = platform::DriveKind::Removable;
    start({"R:\\tool.exe", kNear});
    EXPECT_TRUE(journal().has("aside start R:\\tool.exe")) << "looked up aside";
    EXPECT_EQ(pf.hp.aside.waiting(), 0u);
    EXPECT_TRUE(isIcon(facesShown().at("R:\\tool.exe"))) << "within the build's wait";
}

// Drops into the settings window: a file on the hanging share is read aside, and its
// registration lands when the share answers, on the list as it is then; the drop's other
// files never wait for it.
class AsideDropTest : public AsideLookUpTest {
protected:
    AsideDropTest() {
        pf.write("share/links/tool.lnk", localShortcutNT());
        pf.write("share/links/net.lnk", networkShortcut());
    }
    Form01& openSettings(const std::vector<std::string>& entries) {
        start(entries).P_SET_Click();
        Form01* settings = form00->settingsWindow();
        if (!settings) throw std::runtime_error("no settings window");
        return *settings;
    }
    static platform::DropData dropped(const std::vector<std::string>& paths) {
        platform::DropData d;
        d.hasFiles = true;
        for (const auto& p : paths) d.files.push_back(fromUtf8(p));
        return d;
    }
    static std::vector<std::string> itemsOf(Form01& settings) {
        std::vector<std::string> out;
        const platform::ListBox& list = settings.window().List1();
        for (std::int32_t i = 0; i < list.count(); ++i) out.push_back(toUtf8(list.item(i)));
        return out;
    }
};

TEST_F(AsideDropTest, FilesFromTheShareRegisterWhenItAnswersOverWhatChangedMeanwhileAndNoneWaitsForThem) {
    const std::string one = "C:\\local\\one.exe", two = "C:\\local\\two.exe", a = "C:\\local\\a.exe",
                      b = "C:\\local\\b.exe", byHand = "C:\\local\\hand.exe", target = "C:\\Tools\\ed.exe -n";
    Form01& settings = openSettings({kNear, one, two});
    settings.List1_OLEDragDrop(dropped({kOther, a, "N:\\links\\tool.lnk", b, "N:\\links\\net.lnk"}), 1);
    EXPECT_EQ(windowWaits(), std::vector<std::string>{});
    // A file on the share that is not read registers by its name at once, as do the local
    // files, those behind a file that waits too; the status line says what waits.
    EXPECT_EQ(itemsOf(settings), (std::vector<std::string>{one, two, kOther, a, b}));
    EXPECT_EQ(pf.iniUtf8(), iniOf({kNear, one, two, kOther, a, b}));
    EXPECT_EQ(lookUpsStarted("N:\\links\\tool.lnk"), 1);
    EXPECT_FALSE(pf.exists("app/net.lnk"));
    EXPECT_EQ(toUtf8(settings.window().STATES().caption()), "登録待ち：「tool.lnk」の応答を待っています。");

    // Meanwhile the window works: an entry is deleted, and another program adds one.
    settings.window().List1().setListIndex(0);
    settings.Command2_Click();
    EXPECT_EQ(pf.iniUtf8(), iniOf({kNear, two, kOther, a, b}));
    pf.writeIni(iniOf({kNear, two, kOther, a, b, byHand}));

    answer();
    pf.hp.aside.deliver();
    EXPECT_EQ(windowWaits(), std::vector<std::string>{});
    EXPECT_EQ(pf.iniUtf8(), iniOf({kNear, two, kOther, a, b, byHand, target, "C:\\app\\net.lnk"}));
    EXPECT_EQ(itemsOf(settings), (std::vector<std::string>{two, kOther, a, b, byHand, target, "C:\\app\\net.lnk"}));
    EXPECT_EQ(pf.read("app/net.lnk"), networkShortcut()) << "the copy holds what was read aside";
    EXPECT_EQ(toUtf8(settings.window().STATES().caption()), "登録成功：ネットワークデータはショートカットから起動します。");
}

TEST_F(AsideDropTest, ALocalFileRegistersAtOnceWhileAFileBeforeItOnTheShareWaits) {
    // Onto the list, and onto the default task, where the last usable file of the drop stays
    // the default task as when all are local: a file that waited is passed over once a
    // later one has become the default task.
    const std::string a = "C:\\local\\a.exe", link = "N:\\links\\net.lnk", copy = "C:\\app\\net.lnk";
    const std::string waiting = "登録待ち：「net.lnk」の応答を待っています。";
    struct Case {
        const char* what;
        bool onList;
        std::vector<std::string> dropped;
        std::string iniAtOnce, iniAfter, statusAfter;
        bool copied;
    } cases[] = {
        {"list, share first", true, {link, a}, iniOf({kNear, a}), iniOf({kNear, a, copy}),
         "登録成功：ネットワークデータはショートカットから起動します。", true},
        {"default task, share first", false, {link, a}, iniOf({a}), iniOf({a}), "登録成功", false},
        {"default task, share last", false, {a, link}, iniOf({a}), iniOf({copy}),
         "登録成功：ネットワークデータはショートカットから起動します。", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hang();
        std::filesystem::remove(pf.host("app/net.lnk"));
        Form01& settings = openSettings({kNear});
        if (c.onList)
            settings.List1_OLEDragDrop(dropped(c.dropped), 1);
        else
            settings.DEF_OLEDragDrop(dropped(c.dropped), 1);
        EXPECT_EQ(pf.iniUtf8(), c.iniAtOnce);
        EXPECT_EQ(toUtf8(settings.window().STATES().caption()), waiting);
        answer();
        pf.hp.aside.deliver();
        EXPECT_EQ(pf.iniUtf8(), c.iniAfter);
        EXPECT_EQ(toUtf8(settings.window().STATES().caption()), c.statusAfter);
        EXPECT_EQ(pf.exists("app/net.lnk"), c.copied);
        EXPECT_EQ(windowWaits(), std::vector<std::string>{});
    }
}

TEST_F(AsideDropTest, ADropOnTheDefaultTaskWaitsForTheShareAndAClosedWindowRegistersNothing) {
    // (dropped onto the list, closed before the share answers)
    for (const auto& [onList, closed] : {std::pair{false, false}, {true, true}, {false, true}}) {
        SCOPED_TRACE(std::string(onList ? "list" : "default task") + (closed ? ", closed" : ""));
        hang();
        pf.writeIni(iniOf({kNear}));
        std::filesystem::remove(pf.host("app/net.lnk"));
        Form01& settings = openSettings({kNear});
        const platform::DropData data = dropped({"N:\\links\\net.lnk"});
        if (onList)
            settings.List1_OLEDragDrop(data, 1);
        else
            settings.DEF_OLEDragDrop(data, 1);
        EXPECT_EQ(toUtf8(settings.window().DEF().caption()), kNear);
        EXPECT_EQ(pf.iniUtf8(), iniOf({kNear}));
        if (closed) settings.Command1_Click();

        answer();
        pf.hp.aside.deliver();
        EXPECT_EQ(windowWaits(), std::vector<std::string>{});
        EXPECT_EQ(pf.iniUtf8(), closed ? iniOf({kNear}) : iniOf({"C:\\app\\net.lnk"}));
        EXPECT_EQ(pf.exists("app/net.lnk"), !closed) << "no copy is made for a closed window";
    }
}

}  // namespace
}  // namespace bq::test
