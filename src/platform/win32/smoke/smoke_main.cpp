// Smoke program for the Win32 backend: brings up both windows with handlers that only
// log, a tray icon, menu items with picture faces and the settings window, and checks
// the code page and the file layer against the real system. Run under Wine or Windows;
// the log goes to smoke.log beside the exe (UTF-8).
//
//   bq_win32_smoke.exe                 the resident program (runs until exit is chosen)
//   bq_win32_smoke.exe post MSG [W L]  posts MSG (a number, or "settings-changed") to the
//                                      resident window of a running instance
//   bq_win32_smoke.exe click ID        sends BM_CLICK to control ID of the settings window
//   bq_win32_smoke.exe select INDEX    selects List1's item INDEX as a click would
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Text.h"
#include "platform/win32/Fonts.h"
#include "platform/win32/Win32Backend.h"

using namespace bq;
using namespace bq::platform;
using bq::platform::win32::fromWide;

namespace {

// ---------------------------------------------------------------------------------------
// Log

std::wstring logPath;

// Opens, appends and closes the log for each line, so every line reaches the file at once, and the
// shared access lets a second start append while the first runs. A file that cannot be opened
// drops the line silently.
void logLine(const std::string& utf8) {
    HANDLE f = CreateFileW(logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    // Each entry ends with CRLF and is written as the UTF-8 bytes it was given.
    std::string line = utf8 + "\r\n";
    DWORD done = 0;
    WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &done, nullptr);
    CloseHandle(f);
}
// Converts the Text to UTF-8 first, so Japanese text stays readable in the log.
void logText(const std::string& prefix, TextView text) { logLine(prefix + toUtf8(text)); }

// Renders each byte as two upper-case hex digits separated by spaces: the bytes 41 81 give "41
// 81".
std::string hex(std::string_view bytes) {
    std::string out;
    char buf[4];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        out += buf;
    }
    // Only the trailing space is dropped. The guard matters because pop_back on an empty string is
    // undefined, and empty input must give an empty result.
    if (!out.empty()) out.pop_back();
    return out;
}
// Works like hex but on UTF-16 units with four digits each: u'A' followed by U+DC81 gives "0041
// DC81".
std::string units(TextView text) {
    std::string out;
    char buf[8];
    for (char16_t c : text) {
        // The cast to unsigned keeps the argument matching %04X.
        std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(c));
        out += buf;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

// Counts failed checks. It is read once, for the summary line written just before the message loop
// starts.
int failures = 0;
// Logs every check, passing or not, with PASS or FAIL ahead of its description, so the log shows
// which step failed.
void check(bool ok, const std::string& what) {
    if (!ok) ++failures;
    logLine(std::string(ok ? "PASS " : "FAIL ") + what);
}

// Turns literals from this UTF-8 source into Text.
Text T(const char* utf8) { return fromUtf8(utf8); }

// ---------------------------------------------------------------------------------------
// Checks of the non-window services

void checkCodePage(const CodePage& cp) {
    // The byte comparisons below assume the Shift-JIS code page that the fromAnsi check names. On
    // another code page they fail and are counted, but nothing stops.
    logLine("code page " + std::to_string(cp.id()));
    check(cp.toAnsi(T("メモ帳")) == "\x83\x81\x83\x82\x92\xA0", "toAnsi メモ帳 = " + hex(cp.toAnsi(T("メモ帳"))));
    // Six half-width characters must measure six bytes, one per character.
    check(cp.byteLength(T("ｳｨﾝﾄﾞｳ")) == 6, "half-width katakana take one byte each");
    check(cp.fromAnsi("\x83\x81\x83\x82\x92\xA0") == T("メモ帳"), "fromAnsi of valid Shift-JIS");
    // The literal is split after \x20 because otherwise the B would be read as a further hex digit
    // of that escape.
    Text broken = cp.fromAnsi(std::string_view("A\x81\x20" "B\x82", 5));
    logLine("fromAnsi 41 81 20 42 82 -> " + units(broken));
    // Trace: 0x81 followed by 0x20 is not a valid pair, so 0x81 becomes U+DC81 and the space stays
    // a space. The final 0x82 has no trail byte and becomes U+DC82.
    check(broken == Text{u'A', 0xDC81, u' ', u'B', 0xDC82}, "invalid pair and lone lead byte kept as U+DC80+byte");
    // Those same units must turn back into the exact original bytes, so text with broken bytes can
    // be read and written back without loss.
    check(cp.toAnsi(broken) == std::string("A\x81\x20" "B\x82", 5), "kept bytes written back unchanged");
    std::string oddBytes("\x80\xA0\xFD\xFE\xFF\x85\x40", 7);
    Text odd = cp.fromAnsi(oddBytes);
    logLine("fromAnsi 80 A0 FD FE FF 85 40 -> " + units(odd));
    // Only the round trip is asserted. The units these bytes decode to are logged just above for
    // inspection.
    check(cp.toAnsi(odd) == oddBytes, "bytes outside the character set survive a round trip");
    // The last character lies outside the Basic Multilingual Plane, so it takes two UTF-16 units.
    Text foreign = T("é€😀");
    // Whatever toAnsi puts in place of these characters is logged, not asserted.
    logLine("toAnsi é€😀 -> " + hex(cp.toAnsi(foreign)));
    check(!cp.holds(foreign), "holds() false for characters the code page lacks");
    check(cp.holds(T("C:\\メモ\\メモ帳.txt")), "holds() true for a Japanese path");
}

void checkFiles(FileSystem& fs, const Text& folder) {
    Text target = folder + u"\\smoke-target.txt";
    // Removes a file left by an earlier run. The result is ignored because the file is usually
    // absent.
    fs.remove(target);
    {
        // The braces end this writer before the read below, so whatever it holds is released by
        // then.
        auto w = fs.replace(target);
        check(w && w->write("first\r\n") && w->commit(), "replace + commit creates the file");
    }
    auto content = fs.read(target);
    check(content && *content == "first\r\n", "read gives the committed content");
    check(fs.exists(target), "exists: a plain file");
    {
        auto w = fs.replace(target);
        // This writer is destroyed at the closing brace without commit. That must discard its
        // output and its temporary file, which is the target name plus ".new".
        check(w && w->write("second\r\n"), "second writer started");
        // dropped without commit
    }
    check(fs.read(target) == std::optional<Bytes>("first\r\n"), "an uncommitted writer leaves the old file");
    check(!fs.exists(target + u".new"), "an uncommitted writer deletes its temp file");

    // Text holds UTF-16 units, which share wchar_t's layout on Windows, so the cast gives a usable
    // wide path.
    std::wstring targetW(reinterpret_cast<const wchar_t*>(target.c_str()));
    // A read-only target must make replace return null up front. The attribute is cleared again
    // right after, so the next writer can start.
    SetFileAttributesW(targetW.c_str(), FILE_ATTRIBUTE_READONLY);
    check(fs.replace(target) == nullptr, "replace refuses a read-only target");
    SetFileAttributesW(targetW.c_str(), FILE_ATTRIBUTE_NORMAL);
    {
        auto w = fs.replace(target);
        // The writer opens while the target is still writable. The target becomes read-only only
        // before commit, so the failure can happen only at commit time.
        w->write("third\r\n");
        SetFileAttributesW(targetW.c_str(), FILE_ATTRIBUTE_READONLY);
        check(!w->commit(), "commit fails when the target became read-only");
    }
    // Cleared so that the reads and the final remove below can reach the file.
    SetFileAttributesW(targetW.c_str(), FILE_ATTRIBUTE_NORMAL);
    check(fs.read(target) == std::optional<Bytes>("first\r\n"), "the old file survives the failed commit");
    check(!fs.exists(target + u".new"), "the failed commit leaves no temp file");

    Text hidden = folder + u"\\smoke-hidden.txt";
    {
        auto w = fs.replace(hidden);
        w->write("h");
        w->commit();
    }
    // A hidden file must count as absent for exists(). The attribute is restored before remove.
    SetFileAttributesW(reinterpret_cast<const wchar_t*>(hidden.c_str()), FILE_ATTRIBUTE_HIDDEN);
    check(!fs.exists(hidden), "exists: false for a hidden file");
    SetFileAttributesW(reinterpret_cast<const wchar_t*>(hidden.c_str()), FILE_ATTRIBUTE_NORMAL);
    fs.remove(hidden);
    // The program folder exists but is a folder, so exists() must answer false.
    check(!fs.exists(folder), "exists: false for a folder");
    check(!fs.exists(folder + u"\\no-such-file"), "exists: false for a missing file");

    Text copyTo = folder + u"\\smoke-copy.txt";
    // Because && short-circuits, the read runs only when copy reported success.
    check(fs.copy(target, copyTo) && fs.read(copyTo) == std::optional<Bytes>("first\r\n"), "copy");
    // The second copy lands on a name that now exists, so copy must overwrite it.
    check(fs.copy(target, copyTo), "copy replaces an existing target");
    check(fs.remove(copyTo) && !fs.exists(copyTo), "remove");
    fs.remove(target);
}

// Most values here are only logged because they differ from machine to machine. Only the version,
// the two startProgram results and the missing icon are asserted.
void checkSystem(System& sys) {
    logText("programFolder ", sys.programFolder());
    AppVersion v = sys.appVersion();
    logLine("appVersion " + std::to_string(v.major) + "." + std::to_string(v.minor));
    // 8.1 is the version that the check's text ties to this program's own VERSIONINFO.
    check(v.major == 8 && v.minor == 1, "appVersion read from the smoke's VERSIONINFO (8.1)");
    logLine("twipsPerPixel " + std::to_string(sys.twipsPerPixelX()) + " " + std::to_string(sys.twipsPerPixelY()));
    OsVersion os;
    bool got = sys.osVersion(os);
    logLine("osVersion " + std::to_string(got) + " " + std::to_string(os.major) + "." + std::to_string(os.minor) +
            " build " + std::to_string(os.build) + " platform " + std::to_string(os.platformId));
    // Only logged: a text file holds no icon, and whatever number comes back is recorded as is.
    logLine("ExtractIconA on a text file answers " +
            std::to_string(sys.extractIcon(sys.programFolder() + u"\\smoke.log", 0)));
    // The arguments start with a space. A pid of 0 means failure, which the next check relies on.
    std::uint32_t pid = sys.startProgram(u"C:\\windows\\system32\\cmd.exe", u" /c exit", 0);
    check(pid != 0, "startProgram runs cmd.exe /c exit (pid " + std::to_string(pid) + ")");
    check(sys.startProgram(u"C:\\no\\such.exe", u"", 1) == 0, "startProgram answers 0 for a missing program");
    // This is the same path buildMenu derives from the "Old" entry. It must not exist for the
    // check to pass.
    Handle missing = sys.shellFileIcon(u"C:\\Old.Exe", true);
    check(missing == 0, "no shell icon for a path that does not exist");
    // Three fonts, the last two differing only in weight, so the log shows how 9 and 9.75 points
    // and bold map to pixel height, weight and width.
    for (auto [points, bold] : {std::pair{9.0, false}, std::pair{9.75, false}, std::pair{9.75, true}}) {
        auto font = win32::createFormFont(points, bold);
        HDC dc = GetDC(nullptr);
        // The font is selected into a screen DC to measure it. The old object is put back before
        // the DC is released, so the font is not left selected there.
        HGDIOBJ old = SelectObject(dc, font.get());
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        SIZE one{};
        // The pixel width of a single "A" is logged as a simple measure of glyph size.
        GetTextExtentPoint32W(dc, L"A", 1, &one);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        logLine("font " + std::to_string(points) + (bold ? " bold" : "") + " face=" +
                toUtf8(win32::actualFace(font.get())) + " height=" + std::to_string(tm.tmHeight) +
                " weight=" + std::to_string(tm.tmWeight) + " charset=" + std::to_string(tm.tmCharSet) +
                " A=" + std::to_string(one.cx) + "px");
    }
}

// ---------------------------------------------------------------------------------------
// The resident side

struct Entry {
    const char* path;  // UTF-8; "%P" stands for the program folder
    const char* name;  // display name
};
// A path may carry arguments after the program. buildMenu cuts them off to find the icon, and
// replaces "%P" with the program folder.
const Entry kEntries[] = {
    {"C:\\windows\\notepad.exe", "notepad"},
    {"C:\\windows\\regedit.exe", "regedit"},
    {"%P\\メモ\\メモ帳.txt", "メモ帳"},
    {"C:\\windows\\system32\\winecfg.exe -v", "winecfg"},
    {"C:\\Old.Exec\\tool.EXE /q", "Old"},
};

// main sets window right after creating the resident window, and sets showSettings later. The
// handlers use window without checking it.
class Resident final : public ResidentEvents {
public:
    Resident(Platform& p) : p_(p) {}
    ResidentWindow* window = nullptr;
    std::function<void()> showSettings;

    void Form_MouseMove(std::int16_t button, std::int16_t shift, float x, float y) override {
        logLine("Form_MouseMove button=" + std::to_string(button) + " shift=" + std::to_string(shift) +
                " x=" + std::to_string(x) + " y=" + std::to_string(y));
        // Only an x of exactly 517 opens the popup; every other move is only logged. The form is
        // moved off-screen and shown, pending events are processed, and menu 2 pops up. The form
        // is hidden again once popupMenu returns.
        if (x == 517.0f) {
            window->form().move(-10000, -10000);
            window->form().show();
            p_.system.doEvents();
            window->popupMenu(2);
            window->form().hide();
            logLine("popup closed");
        }
    }
    void Form_Unload(std::int16_t&) override {
        // The tray icon is removed first, and only then is the system asked to end the program.
        // The log marks each step.
        logLine("Form_Unload");
        removeTray();
        logLine("ending");
        p_.system.endProgram();
    }
    void P_TSK_Click(std::int16_t index) override {
        // The tag is the full launch line that buildMenu stored for this slot, arguments included.
        logText("P_TSK_Click " + std::to_string(index) + " tag=", window->P_TSK(index).tag());
    }
    void P_SMALL_Click() override { logLine("P_SMALL_Click"); }
    void P_SET_Click() override {
        logLine("P_SET_Click");
        if (showSettings) showSettings();
    }
    void P_END_Click() override {
        logLine("P_END_Click");
        // Exit unloads the resident window instead of ending the program directly.
        window->unload();
    }
    void TaskbarCreated() override { logLine("TaskbarCreated"); }
    void SettingsFileChanged() override { logLine("SettingsFileChanged"); }

    void addTray() {
        // The record is filled byte by byte through put32 at fixed offsets. The tip text starts at
        // byte 24 and fills 64 bytes.
        NotifyRecord r;
        put32(r, 0, 88);
        put32(r, 4, window->form().hwnd());
        put32(r, 8, 1);
        put32(r, 12, 7);
        put32(r, 16, 0x200);
        put32(r, 20, window->form().iconHandle());
        Text tip = T("Bramblequill スモーク");
        // The NUL is pushed before padding, so the tip ends where the text ends and the spaces
        // after it only fill the field.
        tip.push_back(0);
        tip.resize(64, u' ');
        Bytes ansi = p_.codePage.toAnsi(tip);
        // At most 64 bytes are copied. With each of the four katakana taking two bytes, the padded
        // tip converts to 68 bytes and the last 4 are cut. The NUL at offset 21 still ends the
        // tip.
        std::memcpy(r.bytes.data() + 24, ansi.data(), std::min<std::size_t>(64, ansi.size()));
        check(p_.system.notifyIcon(0, r), "Shell_NotifyIconA NIM_ADD");
    }
    void removeTray() {
        NotifyRecord r;
        put32(r, 0, 88);
        put32(r, 4, window->form().hwnd());
        put32(r, 8, 1);
        // Only the first three fields are set for removal. The outcome is logged rather than
        // counted as a check.
        logLine(std::string("NIM_DELETE ") + (p_.system.notifyIcon(2, r) ? "ok" : "failed"));
    }

    // The faces, composed as the launch menu composes them.
    void buildMenu() {
        Text folder = p_.system.programFolder();
        // Every launch slot is cleared and hidden first, so slots beyond the entries stay hidden.
        for (int k = 0; k < kLaunchSlots; ++k) {
            window->P_TSK(k).setVisible(false);
            window->Picture1(k).setPicture({});
            window->Picture1(k).setWidth(20);
        }
        int n = 0;
        for (const Entry& e : kEntries) {
            Text line = T(e.path);
            // Only the first "%P" is replaced by the program folder.
            if (auto at = line.find(u"%P"); at != Text::npos) line.replace(at, 2, folder);
            Text iconPath = line;
            // iconPath ends after the first ".EXE", compared in upper case. "C:\Old.Exec\tool.EXE
            // /q" matches inside "Old.Exec" and gives "C:\Old.Exe". "...winecfg.exe -v" gives
            // "...winecfg.exe", and the .txt entry keeps its full path.
            if (auto exe = upperAscii(line).find(u".EXE"); exe != Text::npos) iconPath = line.substr(0, exe + 4);
            PictureBox& wk = window->PicWK();
            PictureBox& box = window->Picture1(n);
            // PicWK is a scratch box that is cleared for each entry. The icon is drawn into it,
            // and its image is then scaled into the slot's box.
            wk.setPicture({});
            Handle icon = p_.system.shellFileIcon(iconPath, true);
            // Only a positive handle value counts as an icon. Otherwise the slot takes PicNASI's
            // picture.
            if (static_cast<std::int32_t>(icon) > 0) {
                p_.system.drawIcon(wk.hdc(), 0, 0, icon);
                wk.setPicture(wk.image());
                box.setPicture({});
                double w = wk.scaleWidth(), h = wk.scaleHeight();
                // Dividing by 0.5 doubles each value, so the last two extents are twice the first
                // two.
                box.paintPicture(wk, 0, 0, w, h, 0, 0, w / 0.5, h / 0.5);
            } else {
                box.setPicture(window->PicNASI().picture());
            }
            p_.system.destroyIcon(icon);
            Text name = T(e.name);
            // The width grows with the name's byte length. "notepad" has 7 bytes, giving 6*7+30 =
            // 72. "メモ帳" at the 6 bytes checked earlier gives 66.
            auto b = static_cast<std::int16_t>(p_.codePage.byteLength(name));
            box.setWidth(6 * b + 30);
            Bytes ansi = p_.codePage.toAnsi(name);
            // The ANSI bytes are drawn at 20,3 with length b, to the right of the icon picture.
            p_.system.textOut(box.hdc(), 20, 3, ansi, b);
            // Making the drawn image the box's picture keeps icon and text together as one face,
            // which the menu loop below reads back.
            box.setPicture(box.image());
            // The tag keeps the full line, arguments included, for P_TSK_Click.
            window->P_TSK(n).setTag(line);
            window->P_TSK(n).setVisible(true);
            logText("slot " + std::to_string(n) + " icon=" + std::to_string(icon != 0) + " width=" +
                        std::to_string(box.width()) + " scale=" + std::to_string(box.scaleWidth()) + "x" +
                        std::to_string(box.scaleHeight()) + " path=",
                    iconPath);
            ++n;
        }
        Handle hwnd = window->form().hwnd();
        // Item i of the first submenu is taken to be slot i. Each item gets its box picture as a
        // bitmap face, or handle 0 when the box has none. The menu and submenu are fetched anew on
        // each pass.
        for (int i = 0; i < n; ++i) {
            Handle bar = p_.system.getMenu(hwnd);
            Handle sub = p_.system.getSubMenu(bar, 0);
            std::uint32_t id = p_.system.getMenuItemID(sub, i);
            Picture pic = window->Picture1(i).picture();
            bool ok = p_.system.modifyMenu(bar, id, 4, id, pic ? pic->handle : 0);
            check(ok, "ModifyMenuA MF_BITMAP on item " + std::to_string(i) + " (id " + std::to_string(id) + ")");
        }
    }

private:
    static void put32(NotifyRecord& r, std::size_t at, std::uint32_t v) {
        // Little-endian: a value of 0x200 at offset 16 is stored as the bytes 00 02 00 00.
        for (int i = 0; i < 4; ++i) r.bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    Platform& p_;
};

// ---------------------------------------------------------------------------------------
// The settings side

class Settings final : public SettingsEvents {
public:
    explicit Settings(Platform& p) : p_(p) {}
    SettingsWindow* window = nullptr;
    std::function<void()> onUnloaded;

    // List1 and STATES take the form width minus 120, and the guards keep sizes positive. For a
    // height of 4000, List1 becomes 1865 high, the six buttons move to a top of 2800 and STATES to
    // 3390.
    void Form_Resize() override {
        Form& f = window->form();
        double w = f.width(), h = f.height();
        logLine("Form_Resize " + std::to_string(w) + " x " + std::to_string(h));
        if (w > 120) {
            window->List1().setWidth(w - 120);
            window->STATES().setWidth(window->List1().width());
        }
        if (h > 2135) {
            window->List1().setHeight(h - 2135);
            for (Button* b : {&window->Command1(), &window->Command2(), &window->Command3(), &window->Command4(),
                              &window->B_UP(), &window->B_DWN()})
                b->setTop(h - 1200);
            window->STATES().setTop(window->Command1().top() + 590);
        }
        // Every resize also clears the status line.
        window->STATES().setCaption(u"");
    }
    void Form_Unload() override {
        logLine("Settings Form_Unload");
        if (onUnloaded) onUnloaded();
    }
    void List1_Click() override {
        logLine("List1_Click index=" + std::to_string(window->List1().listIndex()));
        // Choosing an item clears the previous status message.
        window->STATES().setCaption(u"");
    }
    // These handlers only log and show a fixed status message; no list item is moved, deleted or
    // started.
    void B_DWN_Click() override { status("B_DWN_Click", "移動失敗：移動するデータを選択して下さい。"); }
    void B_UP_Click() override { status("B_UP_Click", "移動成功"); }
    void Command1_Click() override {
        logLine("Command1_Click");
        window->unload();  // from inside the window's own event; drops `window`
        // This line uses no member, since the window object may already be gone by now.
        logLine("Command1_Click returns after unload");
    }
    void Command2_Click() override { status("Command2_Click", "削除成功"); }
    void Command3_Click() override { status("Command3_Click", "起動失敗：起動するタスクが無いみたい？"); }
    void Command4_Click() override {
        logLine("Command4_Click");
        // The form's z-order is changed before the message box and set back afterwards to the
        // value openSettings gives it.
        p_.system.setWindowPos(window->form().hwnd(), -2, 0, 0, 0, 0, 0x18 | SWP_NOMOVE | SWP_NOSIZE);
        p_.system.messageBox(T("　　Bramblequill　　バージョン　8.00\n\nsmoke"), 0, T("Bramblequill　バージョン情報"));
        p_.system.setWindowPos(window->form().hwnd(), -1, 0, 0, 0, 0, 0x18 | SWP_NOMOVE | SWP_NOSIZE);
    }
    // Shows an empty status, which clears the line.
    void Command5_Click() override { status("Command5_Click", ""); }
    void Check1_Click() override { logLine("Check1_Click value=" + std::to_string(window->Check1().value())); }
    void List1_OLEDragOver(const DropData& d, std::int32_t& effect) override {
        std::int32_t offered = effect;
        // With files present, only bit 0 of the offered effects (DROPEFFECT_COPY) is kept.
        // Anything without files is refused with 0.
        effect = d.hasFiles ? (effect & 1) : 0;
        // Drag-over arrives many times per drag, so only the 1st, 11th, 21st and later such calls
        // are logged.
        if (++overs_ % 10 == 1)
            logLine("List1_OLEDragOver hasFiles=" + std::to_string(d.hasFiles) + " offered=" +
                    std::to_string(offered) + " effect=" + std::to_string(effect));
    }
    void List1_OLEDragDrop(const DropData& d, std::int32_t effect) override {
        logLine("List1_OLEDragDrop hasFiles=" + std::to_string(d.hasFiles) + " effect=" + std::to_string(effect) +
                " files=" + std::to_string(d.files.size()));
        // Each dropped path is added as a new item, even when the list already holds it.
        for (const Text& f : d.files) {
            logText("  dropped ", f);
            window->List1().addItem(f);
        }
        window->STATES().setCaption(T("登録成功"));
    }
    void DEF_OLEDragOver(const DropData& d, std::int32_t& effect) override {
        effect = d.hasFiles ? (effect & 1) : 0;
    }
    void DEF_OLEDragDrop(const DropData& d, std::int32_t effect) override {
        logLine("DEF_OLEDragDrop files=" + std::to_string(d.files.size()) + " effect=" + std::to_string(effect));
        // With several files, DEF ends up showing the last one.
        for (const Text& f : d.files) window->DEF().setCaption(f);
        window->STATES().setCaption(T("登録成功"));
    }

    // Gives List1 the four items that main checks for. It is called only after window has been
    // set.
    void fill() {
        ListBox& list = window->List1();
        list.clear();
        list.addItem(T("C:\\windows\\notepad.exe"));
        list.addItem(T("C:\\windows\\regedit.exe"));
        list.addItem(T("C:\\メモ\\メモ帳.txt"));
        list.addItem(T("C:\\windows\\system32\\winecfg.exe -v"));
        window->DEF().setCaption(T("C:\\windows\\notepad.exe"));
        window->Check1().setValue(1);
        window->form().setCaption(T("Bramblequill 設定"));
    }

private:
    void status(const char* event, const char* text) {
        logLine(event);
        window->STATES().setCaption(T(text));
    }
    Platform& p_;
    int overs_ = 0;
};

// ---------------------------------------------------------------------------------------
// A same-process drag source for the drop targets: a small window that starts an OLE
// drag of two files when pressed.

class FileListData final : public IDataObject {
public:
    explicit FileListData(std::vector<std::wstring> files) : files_(std::move(files)) {}
    // Only IUnknown and IDataObject are answered. Both return the same pointer and add a
    // reference.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDataObject)) {
            *out = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // refs_ starts at 1 for the creator's reference. The object is deleted when that reference and
    // every one OLE took have been released.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --refs_;
        if (!left) delete this;
        return left;
    }
    // Builds an HDROP block: a DROPFILES header, then the wide paths, each ending in NUL, and one
    // more NUL ending the list. For two paths of 10 and 5 characters, chars is 1+11+6 = 18.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* m) override {
        if (QueryGetData(f) != S_OK) return DV_E_FORMATETC;
        std::size_t chars = 1;
        for (auto& s : files_) chars += s.size() + 1;
        // GHND zero-fills the block, so every header field other than the two set below stays
        // zero.
        HGLOBAL g = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
        auto* df = static_cast<DROPFILES*>(GlobalLock(g));
        // The path list starts right after the header.
        df->pFiles = sizeof(DROPFILES);
        df->fWide = TRUE;
        auto* p = reinterpret_cast<wchar_t*>(df + 1);
        for (auto& s : files_) {
            std::memcpy(p, s.c_str(), (s.size() + 1) * sizeof(wchar_t));
            p += s.size() + 1;
        }
        *p = 0;
        GlobalUnlock(g);
        m->tymed = TYMED_HGLOBAL;
        m->hGlobal = g;
        // With no release object, the receiver frees the HGLOBAL itself through ReleaseStgMedium.
        m->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* f) override {
        // Accepts only CF_HDROP when HGLOBAL is among the offered medium bits. A null FORMATETC is
        // refused.
        return f && f->cfFormat == CF_HDROP && (f->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        // The output's device field is cleared even though the call is declined.
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD dir, IEnumFORMATETC** out) override {
        if (dir != DATADIR_GET) return E_NOTIMPL;
        FORMATETC f{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        // Lists the single format that GetData can supply.
        return SHCreateStdEnumFmtEtc(1, &f, out);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    ULONG refs_ = 1;
    std::vector<std::wstring> files_;
};

class SimpleSource final : public IDropSource {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropSource)) {
            *out = static_cast<IDropSource*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --refs_;
        if (!left) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
        // Esc cancels the drag, releasing the left button drops, and otherwise the drag goes on.
        if (escape) return DRAGDROP_S_CANCEL;
        if (!(keys & MK_LBUTTON)) return DRAGDROP_S_DROP;
        return S_OK;
    }
    // Lets OLE show its standard drag cursors.
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

private:
    ULONG refs_ = 1;
};

// These are the paths the drag source offers. main fills them before the window is made, and each
// press copies the current list.
std::vector<std::wstring> dragFiles;

LRESULT CALLBACK sourceProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // DoDragDrop runs its own loop until a drop or a cancel, so this handler returns only after
    // the whole drag. The result and the chosen effect are logged.
    if (msg == WM_LBUTTONDOWN) {
        auto* data = new FileListData(dragFiles);
        auto* source = new SimpleSource();
        DWORD effect = 0;
        // Copy and link are offered; the drop targets in this program keep only copy.
        HRESULT hr = DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_LINK, &effect);
        char buf[96];
        std::snprintf(buf, sizeof buf, "DoDragDrop hr=0x%08lX effect=%lu", static_cast<unsigned long>(hr),
                      static_cast<unsigned long>(effect));
        logLine(buf);
        // Releases the references taken when the two objects were created. An object is deleted
        // only once any reference OLE still holds is released as well.
        data->Release();
        source->Release();
        return 0;
    }
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        DrawTextW(dc, L"drag source (2 files)", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void createDragSource() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = sourceProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // A system-colour brush is given as the colour index plus one.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_INFOBK + 1);
    wc.lpszClassName = L"BqSmokeDragSource";
    // A second registration of the class fails without harm. Only the window creation is checked.
    RegisterClassW(&wc);
    if (!CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"drag source", WS_POPUP | WS_BORDER | WS_VISIBLE, 20,
                         640, 200, 60, nullptr, nullptr, wc.hInstance, nullptr))
        std::fprintf(stderr, "smoke: the drag source window could not be made\n");
}

// ---------------------------------------------------------------------------------------
// Tool mode: drives a running instance.

int tool(int argc, char** argv) {
    // argv[1] exists because main calls this only with argc >= 2. Exit codes: 0 done, 1 unknown
    // command or missing argument, 2 target window not found, 3 post failed, 4 control not found.
    std::string what = argv[1];
    if (what == "post" && argc >= 3) {
        HWND w = FindWindowW(reinterpret_cast<const wchar_t*>(kResidentWindowClass), nullptr);
        if (!w) return 2;
        // RegisterWindowMessageW gives the same number for the same name in every process. Any
        // other argument is parsed with base 0, so "0x10", "16" and "020" give the same message.
        UINT msg = std::string(argv[2]) == "settings-changed"
                       ? RegisterWindowMessageW(reinterpret_cast<const wchar_t*>(kSettingsChangedMessageName))
                       : static_cast<UINT>(std::strtoul(argv[2], nullptr, 0));
        // W and L are optional and default to 0.
        WPARAM wp = argc >= 4 ? std::strtoul(argv[3], nullptr, 0) : 0;
        LPARAM lp = argc >= 5 ? std::strtol(argv[4], nullptr, 0) : 0;
        return PostMessageW(w, msg, wp, lp) ? 0 : 3;
    }
    HWND s = FindWindowW(reinterpret_cast<const wchar_t*>(kSettingsWindowClass), nullptr);
    if (!s) return 2;
    if (what == "click" && argc >= 3) {
        HWND c = GetDlgItem(s, std::atoi(argv[2]));
        if (!c) return 4;
        // The click is posted, not sent, so the tool exits without waiting for the click's
        // handler.
        PostMessageW(c, BM_CLICK, 0, 0);
        return 0;
    }
    if (what == "select" && argc >= 3) {
        HWND list = GetDlgItem(s, kIdList1);
        // LB_SETCURSEL raises no notification by itself. The LBN_SELCHANGE a real click would
        // bring is therefore sent to the parent explicitly.
        SendMessageW(list, LB_SETCURSEL, std::atoi(argv[2]), 0);
        SendMessageW(s, WM_COMMAND, MAKEWPARAM(kIdList1, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        return 0;
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Any argument selects tool mode, and no backend is created then.
    if (argc >= 2) return tool(argc, argv);

    auto backend = Win32Backend::create();
    Platform& p = backend->platform();
    std::wstring folder(reinterpret_cast<const wchar_t*>(p.system.programFolder().c_str()));
    // The log path is set before the previous-instance test, so a second start appends to the
    // running instance's log. Only a first start deletes the old log, just below.
    logPath = folder + L"\\smoke.log";
    if (p.system.previousInstance()) {
        logLine("second start: previous instance runs, leaving");
        p.system.messageBox(T("常駐してます！\n２重起動です！"), 16, T("２重起動エラー"));
        logLine("second start ends");
        return 0;
    }
    DeleteFileW(logPath.c_str());
    logLine("smoke start");

    // The service checks run before any window exists, and their failures count toward the summary
    // line.
    checkCodePage(p.codePage);
    checkFiles(p.files, p.system.programFolder());
    checkSystem(p.system);

    // A document with a Japanese name for one of the faces.
    CreateDirectoryW((folder + L"\\\u30E1\u30E2").c_str(), nullptr);
    {
        // Writes the document that the "%P\\メモ\\メモ帳.txt" entry points to, inside the folder just
        // created. Nothing is written if no writer can be made.
        auto w = p.files.replace(p.system.programFolder() + T("\\メモ\\メモ帳.txt"));
        if (w) {
            w->write("memo\r\n");
            w->commit();
        }
    }

    Resident resident(p);
    auto residentWindow = p.forms.createResidentWindow(resident);
    check(residentWindow != nullptr, "resident window created");
    // Without the resident window there is nothing to run, so the program exits with code 1.
    if (!residentWindow) return 1;
    resident.window = residentWindow.get();
    residentWindow->form().move(-10000, -10000);
    logLine("resident left/top twips " + std::to_string(residentWindow->form().left()) + " " +
            std::to_string(residentWindow->form().top()) + " size " + std::to_string(residentWindow->form().width()) +
            " x " + std::to_string(residentWindow->form().height()));
    check(residentWindow->Picture1(0).width() == 50 && residentWindow->Picture1(0).scaleHeight() == 16,
          "Picture1 is 50 px wide outside and 16 px high inside");
    check(residentWindow->PicWK().scaleWidth() == 37 * p.system.twipsPerPixelX(), "PicWK scale width in twips");
    check(residentWindow->PicNASI().picture() != nullptr, "PicNASI picture loaded from the PICNASI resource");
    // The menu faces are built before the caption is set and the tray icon is added.
    resident.buildMenu();
    residentWindow->form().setCaption(T("Bramblequill スモーク"));
    resident.addTray();

    Settings settings(p);
    std::unique_ptr<SettingsWindow> settingsWindow;
    // The settings window is created only when none exists, so after onUnloaded has dropped it,
    // the next P_SET_Click makes a fresh one. An existing window is just shown again.
    auto openSettings = [&] {
        if (!settingsWindow) {
            settingsWindow = p.forms.createSettingsWindow(settings);
            settings.window = settingsWindow.get();
            settings.fill();
            p.system.setWindowPos(settingsWindow->form().hwnd(), -1, 0, 0, 0, 0, 0x18 | SWP_NOMOVE | SWP_NOSIZE);
        }
        settingsWindow->form().show();
    };
    // The window object is dropped inside its own unload event, as a program may do; the
    // backend destroys the window after the event that asked for it.
    settings.onUnloaded = [&] {
        // settings.window is cleared before reset, so no handler keeps a pointer to the freed
        // object.
        settings.window = nullptr;
        settingsWindow.reset();
        logLine("settings window object dropped");
    };
    resident.showSettings = openSettings;
    // Opened at start so that settingsWindow is set for the checks that follow.
    openSettings();
    logLine("settings form " + std::to_string(settingsWindow->form().left()) + "," +
            std::to_string(settingsWindow->form().top()) + " " + std::to_string(settingsWindow->form().width()) +
            " x " + std::to_string(settingsWindow->form().height()));
    check(settingsWindow->List1().count() == 4, "List1 holds 4 items");
    settingsWindow->List1().setListIndex(2);
    check(settingsWindow->List1().item(2) == T("C:\\メモ\\メモ帳.txt"), "List1 item text round trip");

    // The drag offers this program's own exe and the Japanese-named document written above.
    dragFiles = {folder + L"\\bq_win32_smoke.exe", folder + L"\\\u30E1\u30E2\\\u30E1\u30E2\u5E33.txt"};
    createDragSource();

    logLine("failures " + std::to_string(failures));
    logLine("running");
    // Runs the message loop until the program ends. Its code is logged and becomes the exit
    // status.
    int code = backend->run();
    logLine("loop ended " + std::to_string(code));
    return code;
}
