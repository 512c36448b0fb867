#pragma once
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/Version.h"
#include "platform/Platform.h"

namespace bq::platform::headless {

class HeadlessResidentWindow;
class HeadlessPictureBox;

// One line per observable act of the program, in order: what a person or the shell
// would have seen. Tests read it to check the order of start-up and shutdown.
struct Journal {
    std::vector<std::string> lines;
    void add(std::string line) { lines.push_back(std::move(line)); }
    // Position of the first line starting with `prefix`, or -1.
    int find(const std::string& prefix, int from = 0) const;
    bool has(const std::string& prefix) const { return find(prefix) >= 0; }
    int count(const std::string& prefix, int from = 0) const;
};

struct MessageBoxCall {
    Text prompt;
    std::int32_t style;
    Text title;
};
struct NotifyCall {
    std::uint32_t message;
    NotifyRecord record;
};
struct KeyCall {
    std::uint8_t vk, scan;
    std::uint32_t flags, extra;
};
struct StartCall {
    Text commandLine;
    Text program;  // the program the system reads from the command line; empty: none found
    std::int32_t style;
};
struct ShellCall {
    Handle owner;
    bool hasVerb;
    Text file;
    bool hasParameters;
    Text directory;
    std::int32_t show;
    Text verb;
    Text parameters;
};

// The system's services, recorded, with answers a test can script.
class HeadlessSystem final : public System {
public:
    explicit HeadlessSystem(Journal& journal, const CodePage& codePage);

    // --- configuration and scripted answers
    Text folder = u"C:\\Bramblequill";
    Text temp = u"C:\\Users\\user\\AppData\\Local\\Temp";
    bool anotherInstance = false;
    AppVersion version{BQ_VERSION_MAJOR, BQ_VERSION_MINOR};
    bool versionQueryWorks = true;
    OsVersion os{5, 1, 2600, 2};
    double twipsX = 15, twipsY = 15;
    // The display as LOGPIXELSX/Y and the icon metrics report it; setDpi sets it and the
    // twips per pixel together.
    ScreenMetrics display;
    std::deque<std::int32_t> messageBoxAnswers;  // 1 (OK) when empty
    std::function<void(const MessageBoxCall&)> onMessageBox;
    std::function<std::int32_t(const ShellCall&)> shellAnswer;        // 42 when unset
    std::function<std::uint32_t(const StartCall&)> startAnswer;       // a new task id when unset
    // Where started programs are looked for; without it every command line's first
    // token (up to a blank, or the quoted text) counts as an existing program.
    const FileSystem* programFiles = nullptr;
    std::function<bool(const NotifyCall&)> notifyAnswer;              // true when unset
    std::function<Handle(TextView path, std::int32_t index)> extractAnswer;  // 0 when unset
    std::function<bool(TextView path)> hasShellIcon;                  // false when unset
    // When set, hears the path of every shell icon look-up and shell open, as the file
    // system's watch hears its own.
    std::function<void(TextView path)> onLookUp;
    std::map<Handle, std::uint32_t> objectTypes;                       // 0 for others
    // The launchers running in other processes: each one's resident window and whether it
    // takes a request for its menu (a start still under way, or a refused one waiting in
    // its box, does not).
    struct OtherLauncher {
        Handle window;
        bool takes;
    };
    std::vector<OtherLauncher> otherLaunchers;
    // False answers as a system that keeps no text on a picture item (Windows 95, NT 4).
    bool menuItemsTakeNames = true;
    // Ctrl and Shift held down with the input being handled.
    bool controlAndShift = false;
    // The user's theme as the system tells it now; a test may switch it at any moment.
    SystemTheme userTheme;

    // --- what happened
    std::vector<MessageBoxCall> messageBoxes;
    std::vector<NotifyCall> notifications;
    std::vector<KeyCall> keys;
    std::vector<StartCall> starts;
    std::vector<ShellCall> shellOpens;
    std::vector<Handle> destroyedIcons;
    std::vector<Handle> releasedPictures;
    bool ended = false;
    std::uint32_t exitCode = 0;
    int doEventsCount = 0;
    int versionQueries = 0;
    int themeReads = 0;
    int menuRequests = 0;  // requests for the menu sent, not counting the questions whether one is taken

    // --- for the forms
    Handle newHandle() { return nextHandle_++; }
    void registerWindow(Handle hwnd, HeadlessResidentWindow* w) { windows_[hwnd] = w; }
    void forgetWindow(Handle hwnd) { windows_.erase(hwnd); }
    void registerSurface(Handle dc, HeadlessPictureBox* box) { surfaces_[dc] = box; }
    void forgetSurface(Handle dc) { surfaces_.erase(dc); }
    Journal& journal() { return journal_; }

    Text programFolder() const override { return folder; }
    Text tempFolder() const override { return temp; }
    AppVersion appVersion() const override { return version; }
    bool previousInstance() override { return anotherInstance; }
    void endProgram(std::uint32_t exitCode) override;
    void doEvents() override;
    std::int32_t messageBox(TextView prompt, std::int32_t style, TextView title) override;
    double twipsPerPixelX() const override { return twipsX; }
    double twipsPerPixelY() const override { return twipsY; }
    ScreenMetrics screen() const override { return display; }
    SystemTheme theme() override {
        ++themeReads;
        return userTheme;
    }
    // The system at `dpi` dots per inch, as the real one reports it: 1440 / dpi twips a
    // pixel; on the NT family icons scaled from 16 and 32 pixels (20 and 40 at 120 DPI,
    // 32 and 64 at 192); on the 9x family "large fonts" keep the icons at 16 and 32.
    void setDpi(std::int32_t dpi, bool family9x = false);
    std::uint32_t startProgram(TextView commandLine, std::int32_t windowStyle) override;
    std::int32_t shellExecute(Handle owner, const Text* verb, TextView file, const Text* parameters,
                              TextView directory, std::int32_t show) override;
    bool controlAndShiftHeld() override { return controlAndShift; }
    bool notifyIcon(std::uint32_t message, const NotifyRecord& record) override;
    void keyEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, std::uint32_t extra) override;
    bool osVersion(OsVersion& out) override;
    void setWindowPos(Handle window, std::int32_t insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx,
                      std::int32_t cy, std::uint32_t flags) override;
    Handle getMenu(Handle window) override;
    Handle getSubMenu(Handle menu, std::int32_t pos) override;
    std::uint32_t getMenuItemID(Handle menu, std::int32_t pos) override;
    bool setMenuItemFace(Handle menu, std::uint32_t id, Handle bitmap, TextView name, TextView text) override;
    std::vector<Handle> otherLauncherWindows() override;
    bool askLauncherForMenu(Handle window, bool onlyWhetherTaken) override;
    // As the system that the version record names: AllowSetForegroundWindow exists from
    // Windows 2000 on.
    bool allowToFront(Handle window) override;
    void bringToFront(Handle window) override;
    Handle extractIcon(TextView path, std::int32_t index) override;
    Handle shellFileIcon(TextView path, bool small) override;
    void drawIcon(Handle dc, std::int32_t x, std::int32_t y, Handle icon) override;
    void destroyIcon(Handle icon) override;
    std::uint32_t getObjectType(Handle object) override;
    void textOut(Handle dc, std::int32_t x, std::int32_t y, std::string_view ansi, std::int32_t count) override;
    // Every surface draws in the forms' fixed-pitch font of 9 points: a byte takes half of
    // the font's height in pixels at the display's DPI (6 pixels at 96 DPI).
    std::int32_t textWidth(Handle dc, std::string_view ansi) override;
    Picture createPicture(PictureKind kind, Handle handle, Handle palette, std::int32_t xExtent,
                          std::int32_t yExtent) override;

private:
    HeadlessResidentWindow* windowByMenu(Handle menu, bool& isBar);
    Text programOf(TextView commandLine) const;
    Journal& journal_;
    const CodePage& codePage_;
    Handle nextHandle_ = 0x1000;
    std::uint32_t nextTask_ = 100;
    std::map<Handle, HeadlessResidentWindow*> windows_;
    std::map<Handle, HeadlessPictureBox*> surfaces_;
};

}  // namespace bq::platform::headless
