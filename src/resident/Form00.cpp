#include "resident/Form00.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "pictures/Pictures.h"
#include "resident/LauncherDrive.h"
#include "resident/LaunchTask.h"
#include "resident/MenuFace.h"
#include "resident/MenuKeys.h"
#include "resident/MenuLook.h"
#include "resident/MinimizeAll.h"
#include "resident/TrayIcon.h"
#include "resident/TrayMenu.h"
#include "settings/Form01.h"
#include "store/SettingsFile.h"

namespace bq {

namespace {
// Start-up goes on past a step that fails: a launcher without its icon file, or with a
// settings file it cannot read, is still better than no launcher.
template <class Step>
void ignoringErrors(Step&& step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

constexpr float kDoubleClick = 515.0f;           // WM_LBUTTONDBLCLK
constexpr float kScaledButtonDown = 410.4f;      // 513 x 0.8
constexpr float kRightButtonUp = 517.0f;         // WM_RBUTTONUP
constexpr float kScaledRightButtonUp = 413.6f;   // 517 x 0.8
constexpr std::int32_t kPopupRightButton = 2;    // TPM_RIGHTBUTTON
}  // namespace

bool argumentsAskForMenu(const std::vector<std::string_view>& arguments) {
    for (std::string_view a : arguments) {
        if (a.size() != 5 || (a[0] != '/' && a[0] != '-')) continue;
        std::string word;
        for (char c : a.substr(1)) word += static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
        if (word == "menu") return true;
    }
    return false;
}

bool folderLiesUnder(TextView folder, TextView under) {
    while (under.size() > 3 && under.ends_with(u"\\")) under.remove_suffix(1);
    if (under.empty() || folder.size() < under.size() || !equalIgnoringCase(folder.substr(0, under.size()), under))
        return false;
    return folder.size() == under.size() || under.ends_with(u"\\") || folder[under.size()] == u'\\';
}

bool startedInTemporaryFolder(const platform::Platform& platform) {
    const Text folder = platform.system.programFolder();
    const Text temp = platform.system.tempFolder();
    if (folder.empty() || temp.empty()) return false;
    if (folderLiesUnder(folder, temp)) return true;
    const std::optional<Text> shortFolder = platform.files.shortPath(folder);
    const std::optional<Text> shortTemp = platform.files.shortPath(temp);
    return shortFolder && shortTemp && folderLiesUnder(*shortFolder, *shortTemp);
}

Text temporaryFolderText(TextView folder) {
    return u"Windows の一時フォルダーの中からは起動できません。\r\n\r\n" + Text(folder) +
           u"\r\n\r\nzip ファイルの中の bramblequill.exe を開くと、ここにコピーされて起動します。"
           u"ここに登録したものは、一時フォルダーと一緒に消えてしまいます。\r\n\r\n"
           u"zip ファイルを右クリックして「すべて展開」を選び、展開したフォルダーの bramblequill.exe を"
           u"起動して下さい。";
}

Form00::Form00(const platform::Platform& platform, bool menuAsked)
    : platform_(platform),
      window_(platform.forms.createResidentWindow(*this)),
      aside_(platform.system, [this] { redrawFaces(); }),
      launches_(platform),
      menuAsked_(menuAsked) {}

Form00::~Form00() = default;

void Form00::Form_Load() {
    platform::System& sys = platform_.system;
    // A copy that Explorer made to run the exe from inside its zip: nothing registered
    // there would last, and every shortcut copy would be named after the folder's ".zip".
    // The launcher writes nothing there (no settings file, no lock) and ends.
    if (startedInTemporaryFolder(platform_)) {
        sys.messageBox(temporaryFolderText(sys.programFolder()), 48, u"起動エラー");
        ended_ = true;
        sys.endProgram(0);
        return;
    }
    if (sys.previousInstance()) {
        // Asked for the menu, the running launcher shows it and this start has done its
        // job. Only when no launcher takes the request (one still starting, say) is the
        // second start reported as one.
        if (menuAsked_ && askRunningLauncherForMenu()) {
            ended_ = true;
            sys.endProgram(0);
            return;
        }
        sys.messageBox(u"常駐してます！\n２重起動です！", 16, u"２重起動エラー");
        ended_ = true;
        sys.endProgram(0);
        return;
    }
    // Without its window the launcher has no icon, no menu and no way to be ended:
    // running on would leave an invisible process behind.
    if (!window_) {
        sys.messageBox(u"常駐用のウィンドウを作成できませんでした。\n終了します。", 16, u"起動エラー");
        ended_ = true;
        sys.endProgram(1);
        return;
    }
    resident_ = true;
    ignoringErrors([&] { shared_.iniPath = sys.programFolder() + kIniName; });
    shared_.maxEntries = kMaxEntries;
    ignoringErrors([&] { window_->form().move(-10000, -10000); });
    ignoringErrors([&] { BuildTrayMenu(); });
    ignoringErrors([&] {
        const Text icon = sys.programFolder() + kIconName;
        if (platform_.files.exists(icon)) SetFormIconFromFile(window_->form(), icon, sys);
    });
    ignoringErrors([&] { window_->form().setCaption(shared_.launcherTitle); });
    ignoringErrors([&] { addTrayIcon(); });
    if (shared_.autoLaunch == 1) ignoringErrors([&] { launchItemZero(); });
    ignoringErrors([&] {
        // A first run only where nothing was ever saved: the system says no file stands
        // there (a hidden one, a folder, a look-up that failed are no first run), and a
        // cut-off save's content that could not be put in place (a read-only medium) was
        // read all the same.
        if (settingsFileMissing(shared_.iniPath, platform_.files) &&
            platform_.files.replacementLeftover(shared_.iniPath).empty())
            P_SET_Click();
    });
    // Once start-up is over, the menu opens as a right click on the icon opens it.
    if (menuAsked_) ignoringErrors([&] { window_->queueTrayMessage(kRightButtonUp); });
}

void Form00::BuildTrayMenu() { buildMenu(false); }

void Form00::buildMenu(bool answersOnly) {
    // The system sends its changes of colours and settings to every window, and they arrive
    // inside any call of a build that waits on another process (the shell's icon lookups):
    // a rebuild asked for then follows this build instead of running inside it.
    struct Building {
        bool& flag;
        explicit Building(bool& f) : flag(f) { flag = true; }
        ~Building() { flag = false; }
        Building(const Building&) = delete;
        Building& operator=(const Building&) = delete;
    } building(building_);
    for (bool redrawOnly = answersOnly;;) {
        rebuildWaiting_ = false;
        followSystemTheme();
        bq::BuildTrayMenu(*window_, shared_, platform_, faces_, &aside_, redrawOnly);
        if (!rebuildWaiting_ || menusShown_ > 0) break;
        redrawOnly = std::exchange(redrawWaiting_, false);
    }
}

void Form00::rebuildTrayMenu() {
    // The open popup shows the faces of this build, and the item chosen from it is
    // looked up by its slot: a rebuild under it would release the bitmaps it draws and
    // give the chosen slot another entry.
    if (menusShown_ > 0 || building_) {
        rebuildWaiting_ = true;
        redrawWaiting_ = false;
        return;
    }
    BuildTrayMenu();
}

void Form00::buildWaiting() {
    if (menusShown_ == 0 && rebuildWaiting_) buildMenu(std::exchange(redrawWaiting_, false));
}

void Form00::redrawFaces() {
    if (!window_ || ended_) return;
    if (menusShown_ > 0 || building_) {
        if (!rebuildWaiting_) redrawWaiting_ = true;
        rebuildWaiting_ = true;
        return;
    }
    buildMenu(true);
}

void Form00::addTrayIcon() {
    // Even when the shell refuses the icon (no taskbar yet), this instance owns it from
    // now on: the taskbar's arrival brings it in then.
    ownsTrayIcon_ = true;
    platform::Form& form = window_->form();
    platform_.system.notifyIcon(kNimAdd,
                                trayAddRecord(form.hwnd(), form.iconHandle(), form.caption(), platform_.codePage));
}

void Form00::Form_MouseMove(std::int16_t, std::int16_t, float x, float) {
    if (x == kDoubleClick || x == kScaledButtonDown)
        launchItemZero();
    else if (x == kRightButtonUp || x == kScaledRightButtonUp)
        popUp();
}

void Form00::popUp() {
    // A switch of the system's theme shows at the next opening, whether or not the system
    // told the windows of it.
    if (menusShown_ == 0 && !building_ && followSystemTheme()) rebuildTrayMenu();
    // Faces that could not be had are asked for again; their answers come to a later opening.
    ignoringErrors([&] { aside_.askAgain(platform_); });
    platform::Form& form = window_->form();
    form.move(-10000, -10000);
    form.show();
    platform_.system.doEvents();
    {
        // Counts this menu as shown until it closes: when an item is chosen, that is before
        // its handler runs (menuClosed), else when the popup call returns.
        struct Shown {
            Form00& f;
            bool closed = false;
            bool* outer;
            explicit Shown(Form00& form00) : f(form00), outer(form00.innermostClosed_) {
                ++f.menusShown_;
                f.innermostClosed_ = &closed;
            }
            ~Shown() {
                f.innermostClosed_ = outer;
                if (!closed) --f.menusShown_;
            }
        } shown(*this);
        window_->popupMenu(kPopupRightButton);
    }
    if (ended_) return;
    form.hide();
    buildWaiting();
}

void Form00::menuClosed() {
    if (!innermostClosed_ || *innermostClosed_) return;  // not chosen from a menu on the screen
    *innermostClosed_ = true;
    --menusShown_;
    buildWaiting();
}

void Form00::Form_Unload(std::int16_t&) {
    platform_.system.notifyIcon(kNimDelete, trayDeleteRecord(window_->form().hwnd()));
    ended_ = true;
    platform_.system.endProgram(0);
}

void Form00::P_TSK_Click(std::int16_t index) {
    // The chosen item's entry is read before a rebuild that waited for the menu can give
    // its slot another one.
    const Text entry = window_->P_TSK(index).tag();
    menuClosed();
    // Ctrl+Shift as the item is chosen, by click or Enter: as administrator, as the
    // system's own Start menu does.
    launch(entry, platform_.system.controlAndShiftHeld());
}

// A hidden item 0 is no longer in the menu: it may still carry an entry the user removed.
void Form00::launchItemZero() {
    platform::MenuItem& item = window_->P_TSK(0);
    if (item.visible()) launch(item.tag());
}

void Form00::launch(const Text& entry, bool elevate) {
    launches_.launch(
        window_->form().hwnd(), entry,
        [this](std::int16_t result) {
            if (result == kLaunchFailed && !ended_) launchFailed();
        },
        elevate);
}

void Form00::launchFailed() {
    platform_.system.messageBox(u"起動に失敗しました。\n再登録してみて下さい。", 0, u"起動失敗");
}

void Form00::P_SMALL_Click() {
    menuClosed();
    MinimizeAllWindows(platform_.system);
}

void Form00::P_SET_Click() {
    menuClosed();
    if (form01_ && !form01_->unloaded()) {
        form01_->window().form().show();
        return;
    }
    std::erase_if(closed_, [](const auto& f) { return !f->busy(); });
    if (form01_) closed_.push_back(std::move(form01_));
    form01_ = std::make_unique<Form01>(platform_, shared_, [this] { rebuildTrayMenu(); });
    form01_->Form_Load();
}

void Form00::P_END_Click() { window_->unload(); }

// A refused second instance waiting in its box sees the shell's broadcast too; it has
// no icon to bring back, and one it added would be left behind when it ends.
void Form00::TaskbarCreated() {
    if (ownsTrayIcon_) addTrayIcon();
}

void Form00::SettingsFileChanged() {
    if (!resident_) return;  // a refused instance reads no file
    rebuildTrayMenu();
    if (Form01* f = settingsWindow()) f->reload();
}

// The request comes from another process while this one waits for messages: the menu
// opens from the queue, as the icon's right click arrives, after the request is answered.
bool Form00::MenuAsked(bool onlyWhetherTaken) {
    if (!resident_ || ended_) return false;  // a refused start has no menu to show
    if (!onlyWhetherTaken) window_->queueTrayMessage(kRightButtonUp);
    return true;
}

// The popup's first items are the shown launch items, in the order of their slots.
platform::MenuKeyAnswer Form00::MenuChar(char16_t typed, std::int32_t selected) {
    std::vector<Text> names;
    for (int k = 0; k < platform::kLaunchSlots; ++k)
        if (window_->P_TSK(k).visible()) names.push_back(menuDisplayName(window_->P_TSK(k).tag()));
    return pickByFirstCharacter(names, selected, typed);
}

// A launcher's menu takes the keyboard, and closes on a click elsewhere, only while its
// window is in front; under the system's foreground lock only the process the user last
// worked with, this start, may put a window there. So the launcher that takes the request
// gets that right from this start before it is asked: handed over where the system can
// hand it over, else by this start bringing the launcher's window to the front itself.
// Only the launcher that answers gets it.
bool Form00::askRunningLauncherForMenu() {
    platform::System& sys = platform_.system;
    for (platform::Handle window : sys.otherLauncherWindows()) {
        if (!sys.askLauncherForMenu(window, true)) continue;
        if (!sys.allowToFront(window)) sys.bringToFront(window);
        if (sys.askLauncherForMenu(window, false)) return true;
    }
    return false;
}

// Faces drawn with the old colours, metrics or display mode are not what the shell and
// the system would draw now: every face is drawn anew, at the small icon's size the system
// gives now, at once, or once a menu on the screen has closed.
void Form00::SystemLookChanged() {
    faces_.forgetAll();
    aside_.forgetFaces();
    if (resident_ && !ended_) rebuildTrayMenu();
}

bool Form00::followSystemTheme() {
    std::optional<platform::MenuColours> colours = menuColours(platform_.system.theme());
    if (colours == menuColours_) return false;
    menuColours_ = colours;
    window_->setMenuColours(colours);
    // Faces composed on the old ground are drawn anew on the new one.
    faces_.forgetAll();
    aside_.forgetFaces();
    return true;
}

Form01* Form00::settingsWindow() { return (form01_ && !form01_->unloaded()) ? form01_.get() : nullptr; }

}  // namespace bq
