/*
 * Stands in for the operating system's services: each call is kept in a list a test can read,
 * usually also written as one journal line, and answered from a hook a test has set or from a
 * fixed default. Menu calls find their window through the handles the resident window registers,
 * and drawing calls find their picture box through the device context it registers, adding a line
 * to that box's surface. The Journal search helpers match lines by prefix.
 */
#include "platform/headless/HeadlessSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/headless/HeadlessForms.h"

namespace bq::platform::headless {

// A negative `from` starts at the first line; `rfind(prefix, 0) == 0` is a starts-with test.
int Journal::find(const std::string& prefix, int from) const {
    for (std::size_t i = static_cast<std::size_t>(from < 0 ? 0 : from); i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
}

int Journal::count(const std::string& prefix, int from) const {
    int n = 0;
    // Each search resumes just past the last match, so every matching line at or after `from` is
    // counted once.
    for (int i = find(prefix, from); i >= 0; i = find(prefix, i + 1)) ++n;
    return n;
}

HeadlessSystem::HeadlessSystem(Journal& journal, const CodePage& codePage) : journal_(journal), codePage_(codePage) {}

void HeadlessSystem::endProgram(std::uint32_t code) {
    ended = true;
    exitCode = code;
    journal_.add("endProgram " + std::to_string(code));
}

void HeadlessSystem::doEvents() {
    ++doEventsCount;
    journal_.add("doEvents");
}

// The call is recorded and shown to onMessageBox before an answer is taken; scripted answers are
// used up front first, and an empty queue answers 1.
std::int32_t HeadlessSystem::messageBox(TextView prompt, std::int32_t style, TextView title) {
    messageBoxes.push_back({Text(prompt), style, Text(title)});
    journal_.add("messageBox " + toUtf8(title));
    if (onMessageBox) onMessageBox(messageBoxes.back());
    if (messageBoxAnswers.empty()) return 1;
    std::int32_t a = messageBoxAnswers.front();
    messageBoxAnswers.pop_front();
    return a;
}

Text HeadlessSystem::programOf(TextView commandLine) const {
    // A quoted command line names the text up to the closing quote (or to the end if none); unlike
    // the unquoted form, no ".exe" is added.
    if (!commandLine.empty() && commandLine[0] == u'"') {
        const std::size_t close = commandLine.find(u'"', 1);
        const Text name(commandLine.substr(1, close == TextView::npos ? TextView::npos : close - 1));
        return (!programFiles || programFiles->exists(name)) ? name : Text();
    }
    // Unquoted, each longer prefix ending at a blank is tried in turn, as the system does for
    // unquoted paths with spaces: "C:\Program Files\x /a" tries "C:\Program.exe", then "C:\Program
    // Files\x.exe", then the whole line with ".exe".
    for (std::size_t end = commandLine.find(u' ');; end = commandLine.find(u' ', end + 1)) {
        Text name(commandLine.substr(0, end));
        const std::size_t sep = name.find_last_of(u'\\');
        // ".exe" is added only when no dot follows the last backslash, so a dot in a folder name
        // does not count.
        if (name.find(u'.', sep == Text::npos ? 0 : sep) == Text::npos) name += u".exe";
        // Without programFiles the first candidate is taken.
        if (!programFiles || programFiles->exists(name)) return name;
        if (end == TextView::npos) return {};
    }
}

std::uint32_t HeadlessSystem::startProgram(TextView commandLine, std::int32_t windowStyle) {
    starts.push_back({Text(commandLine), programOf(commandLine), windowStyle});
    journal_.add("startProgram " + toUtf8(commandLine));
    // A command line naming no program answers 0 without consulting startAnswer; otherwise task
    // ids run 100, 101, ... when no answer is scripted.
    if (starts.back().program.empty()) return 0;
    return startAnswer ? startAnswer(starts.back()) : nextTask_++;
}

std::int32_t HeadlessSystem::shellExecute(Handle owner, const Text* verb, TextView file, const Text* parameters,
                                          TextView directory, std::int32_t show) {
    shellOpens.push_back({owner, verb != nullptr, Text(file), parameters != nullptr, Text(directory), show,
                          verb ? *verb : Text(), parameters ? *parameters : Text()});
    // onLookUp hears the file before the journal line is written.
    if (onLookUp) onLookUp(file);
    journal_.add("shellExecute " + (verb ? toUtf8(*verb) + " " : std::string()) + toUtf8(file));
    return shellAnswer ? shellAnswer(shellOpens.back()) : 42;
}

bool HeadlessSystem::notifyIcon(std::uint32_t message, const NotifyRecord& record) {
    notifications.push_back({message, record});
    journal_.add("notifyIcon " + std::to_string(message));
    return notifyAnswer ? notifyAnswer(notifications.back()) : true;
}

void HeadlessSystem::keyEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, std::uint32_t extra) {
    keys.push_back({vk, scan, flags, extra});
    journal_.add("keyEvent " + std::to_string(vk) + " " + std::to_string(flags));
}

bool HeadlessSystem::osVersion(OsVersion& out) {
    ++versionQueries;
    // A failed query leaves the record filled all the same: a caller that reads it
    // without looking at the answer is caught.
    out = os;
    return versionQueryWorks;
}

void HeadlessSystem::setWindowPos(Handle window, std::int32_t insertAfter, std::int32_t x, std::int32_t y,
                                  std::int32_t cx, std::int32_t cy, std::uint32_t flags) {
    journal_.add("setWindowPos " + std::to_string(window) + " " + std::to_string(insertAfter) + " " +
                 std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(cx) + " " + std::to_string(cy) +
                 " " + std::to_string(flags));
}

// Each registered window owns one bar and one popup handle; `isBar` says which matched, and is
// left untouched when no window matches.
HeadlessResidentWindow* HeadlessSystem::windowByMenu(Handle menu, bool& isBar) {
    for (auto& [hwnd, w] : windows_) {
        if (w->menuBar() == menu) {
            isBar = true;
            return w;
        }
        if (w->subMenu() == menu) {
            isBar = false;
            return w;
        }
    }
    return nullptr;
}

Handle HeadlessSystem::getMenu(Handle window) {
    auto it = windows_.find(window);
    return it == windows_.end() ? 0 : it->second->menuBar();
}

Handle HeadlessSystem::getSubMenu(Handle menu, std::int32_t pos) {
    bool bar = false;
    HeadlessResidentWindow* w = windowByMenu(menu, bar);
    // Only position 0 of a bar leads to the popup; any other position or a popup handle answers 0.
    return (w && bar && pos == 0) ? w->subMenu() : 0;
}

std::uint32_t HeadlessSystem::getMenuItemID(Handle menu, std::int32_t pos) {
    bool bar = false;
    HeadlessResidentWindow* w = windowByMenu(menu, bar);
    // An unknown handle or the bar itself answers 0xFFFFFFFFu instead of an item id.
    if (!w || bar) return 0xFFFFFFFFu;
    return w->idAt(pos);
}

bool HeadlessSystem::setMenuItemFace(Handle menu, std::uint32_t id, Handle bitmap, TextView name, TextView text) {
    // Journaled before the look-up, so calls that fail still appear in the journal.
    journal_.add("setMenuItemFace " + std::to_string(id) + " " + toUtf8(name));
    bool bar = false;
    HeadlessResidentWindow* w = windowByMenu(menu, bar);
    // By command, the system looks through the drop-downs of a bar.
    if (!w || !w->setFace(id, bitmap)) return false;
    // Names go on only after the face has been set, and only when the system is set to keep text
    // on picture items.
    if (menuItemsTakeNames) w->setName(id, name, text);
    return true;
}

std::vector<Handle> HeadlessSystem::otherLauncherWindows() {
    std::vector<Handle> windows;
    for (const OtherLauncher& l : otherLaunchers) windows.push_back(l.window);
    return windows;
}

bool HeadlessSystem::askLauncherForMenu(Handle window, bool onlyWhetherTaken) {
    journal_.add("askLauncherForMenu " + std::to_string(window) + (onlyWhetherTaken ? " whether" : " show"));
    // Only requests to show the menu are counted; the journal still records both kinds.
    if (!onlyWhetherTaken) ++menuRequests;
    for (const OtherLauncher& l : otherLaunchers)
        if (l.window == window) return l.takes;
    return false;
}

bool HeadlessSystem::allowToFront(Handle window) {
    // Refused quietly, with no journal line, unless the version record says platform 2 and major
    // version 5 or later.
    if (os.platformId != 2 || os.major < 5) return false;
    journal_.add("allowToFront " + std::to_string(window));
    return true;
}

void HeadlessSystem::bringToFront(Handle window) { journal_.add("bringToFront " + std::to_string(window)); }

Handle HeadlessSystem::extractIcon(TextView path, std::int32_t index) {
    if (onLookUp) onLookUp(path);
    journal_.add("extractIcon " + toUtf8(path) + " " + std::to_string(index));
    return extractAnswer ? extractAnswer(path, index) : 0;
}

Handle HeadlessSystem::shellFileIcon(TextView path, bool small) {
    if (onLookUp) onLookUp(path);
    journal_.add(std::string("shellFileIcon ") + (small ? "small " : "large ") + toUtf8(path));
    return (hasShellIcon && hasShellIcon(path)) ? newHandle() : 0;
}

void HeadlessSystem::setDpi(std::int32_t dpi, bool family9x) {
    // At 120 DPI: 12 twips a pixel, small icon (1920 + 48) / 96 = 20, icon 40; at 144 DPI the +48
    // rounds 24.5 and 48.5 down to 24 and 48.
    twipsX = twipsY = 1440.0 / dpi;
    display.dpiX = display.dpiY = dpi;
    display.smallIcon = family9x ? 16 : (16 * dpi + 48) / 96;
    display.icon = family9x ? 32 : (32 * dpi + 48) / 96;
}

// The icon goes at the standard icon size, as DrawIcon draws it.
void HeadlessSystem::drawIcon(Handle dc, std::int32_t x, std::int32_t y, Handle icon) {
    auto it = surfaces_.find(dc);
    // A device context that no picture box registered draws nothing.
    if (it != surfaces_.end())
        it->second->draw("icon " + std::to_string(icon) + " at " + std::to_string(x) + "," + std::to_string(y) + " " +
                         std::to_string(display.icon) + "x" + std::to_string(display.icon));
}

std::int32_t HeadlessSystem::textWidth(Handle, std::string_view ansi) {
    // At 96 DPI the font is 12 pixels high, so 6 per byte; at 120 DPI it is 15, and integer
    // halving gives 7. Width counts bytes, so a double-byte character is two.
    const auto fontHeight = static_cast<std::int32_t>(std::lround(9.0 * display.dpiY / 72.0));
    return static_cast<std::int32_t>(ansi.size()) * (fontHeight / 2);
}

void HeadlessSystem::destroyIcon(Handle icon) { destroyedIcons.push_back(icon); }

std::uint32_t HeadlessSystem::getObjectType(Handle object) {
    auto it = objectTypes.find(object);
    return it == objectTypes.end() ? 0 : it->second;
}

void HeadlessSystem::textOut(Handle dc, std::int32_t x, std::int32_t y, std::string_view ansi, std::int32_t count) {
    auto it = surfaces_.find(dc);
    if (it == surfaces_.end()) return;
    // A negative count draws empty text; a count past the string is cut to its length, and the
    // bytes are read through the code page.
    std::size_t n = count < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(count), ansi.size());
    it->second->draw("text \"" + toUtf8(codePage_.fromAnsi(ansi.substr(0, n))) + "\" at " + std::to_string(x) + "," +
                     std::to_string(y));
}

Picture HeadlessSystem::createPicture(PictureKind kind, Handle handle, Handle palette, std::int32_t xExtent,
                                      std::int32_t yExtent) {
    // The release hook holds a pointer into this object, so this system must outlive every picture
    // it makes.
    auto* released = &releasedPictures;
    return makePicture(
        kind, handle, [released](const PictureObject& p) { released->push_back(p.handle); }, palette, xExtent,
        yExtent);
}

}  // namespace bq::platform::headless
