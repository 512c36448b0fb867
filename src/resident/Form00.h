#pragma once
// The hidden resident form: start-up, the tray icon and its messages, the popup menu
// with its fixed commands, and shutdown.
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/Shared.h"
#include "platform/Forms.h"
#include "resident/LaunchTask.h"
#include "resident/TrayMenu.h"

namespace bq {

class Form01;

// True when one of the arguments is "/menu" or "-menu", in any letter case: the start
// asks for the launcher's menu (of the launcher already running, or of this one once it
// has started). Other arguments mean nothing to the launcher.
bool argumentsAskForMenu(const std::vector<std::string_view>& arguments);

// Whether `folder` is the folder `under` or lies inside it, by name, in any letter case.
bool folderLiesUnder(TextView folder, TextView under);
// Whether the program folder lies in the user's temporary folder, where Explorer puts a
// program started from inside a zip: by the names as the system gives them, else by
// their short forms (the temporary folder is often named in its short form).
bool startedInTemporaryFolder(const platform::Platform& platform);
// The box's words for a launcher started from the temporary folder `folder`.
Text temporaryFolderText(TextView folder);

class Form00 final : public platform::ResidentEvents {
public:
    // `menuAsked`: this start was asked to show the launcher's menu (argumentsAskForMenu).
    explicit Form00(const platform::Platform& platform, bool menuAsked = false);
    ~Form00() override;
    Form00(const Form00&) = delete;
    Form00& operator=(const Form00&) = delete;

    void Form_Load();
    void BuildTrayMenu();
    // The faces of entries looked up aside (TrayMenu.h).
    const AsideFaces& asideFaces() const { return aside_; }
    // Entries whose launch waits aside for its answer.
    bool launchWaiting(TextView entry) const { return launches_.waiting(entry); }

    void Form_MouseMove(std::int16_t button, std::int16_t shift, float x, float y) override;
    void Form_Unload(std::int16_t& cancel) override;
    void P_TSK_Click(std::int16_t index) override;
    void P_SMALL_Click() override;
    void P_SET_Click() override;
    void P_END_Click() override;
    void TaskbarCreated() override;
    void SettingsFileChanged() override;
    bool MenuAsked(bool onlyWhetherTaken) override;
    platform::MenuKeyAnswer MenuChar(char16_t typed, std::int32_t selected) override;
    void SystemLookChanged() override;

    SharedValues& shared() { return shared_; }
    platform::ResidentWindow& window() { return *window_; }
    // The settings window while it is loaded; null otherwise.
    Form01* settingsWindow();
    bool ended() const { return ended_; }

private:
    void popUp();
    // Asks the launcher running in another process for its menu; false when none takes it.
    bool askRunningLauncherForMenu();
    void addTrayIcon();
    // Rebuilds the launch menu now, or, while a popup menu is on the screen, once it has
    // closed.
    void rebuildTrayMenu();
    // The double click and the start-up flag: item 0 as the menu shows it.
    void launchItemZero();
    // Launches an entry; a failure is reported in a box. An entry whose look-up may wait is
    // launched aside, and its box comes when the launch has answered. `elevate`: as
    // administrator where the system has elevation.
    void launch(const Text& entry, bool elevate = false);
    // An answer from aside changed a face: the menu is built again to draw it, now or once
    // the popup menu on the screen has closed.
    void redrawFaces();
    void launchFailed();
    void buildMenu(bool answersOnly);
    // The build that waited for the popup menus on the screen to close, once none is.
    void buildWaiting();
    // The popup menu that a chosen item came from has closed and its choice has been read:
    // what waited for it is done now, before the item's handler may wait in a box.
    void menuClosed();
    // The menu's colours follow the system's theme as it is now. True when they changed:
    // the faces drawn in the old ones are let go, and the menu is to be built again.
    bool followSystemTheme();

    platform::Platform platform_;
    SharedValues shared_;
    std::unique_ptr<platform::ResidentWindow> window_;
    MenuFaces faces_;
    AsideFaces aside_;
    Launches launches_;
    std::unique_ptr<Form01> form01_;
    // Settings windows that were closed while one of their own events still ran.
    std::vector<std::unique_ptr<Form01>> closed_;
    bool ended_ = false;
    const bool menuAsked_;
    // Past the single-instance test: this instance is the launcher.
    bool resident_ = false;
    // This instance put its icon into the notification area.
    bool ownsTrayIcon_ = false;
    // Popup menus on the screen, and a rebuild asked for meanwhile. The innermost popup's
    // flag says whether it has closed already (its chosen item's handler is running).
    int menusShown_ = 0;
    bool* innermostClosed_ = nullptr;
    bool rebuildWaiting_ = false;
    // A build waiting only to draw answers from aside; rebuildWaiting_ covers it.
    bool redrawWaiting_ = false;
    // A build of the launch menu is under way.
    bool building_ = false;
    // The colours the menu is drawn in; none: the system's own.
    std::optional<platform::MenuColours> menuColours_;
};

}  // namespace bq
