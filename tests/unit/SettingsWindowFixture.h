#pragma once
// The settings window as the resident side opens it, over the headless controls, with
// the user's hands: clicks, a check box, drops, and a count of tray-menu rebuilds.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "settings/Form01.h"

namespace bq::test {

// The lines of a hand-made shortcut, each ended by CR LF, behind a binary header that
// passes neither test of the reader, as the header of a real link file does not.
inline std::string shortcutBytes(std::initializer_list<std::string> lines) {
    std::string s("L\0\0\0\x01\x14\x02\0", 8);
    s += "\r\n";
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}
// Points into the network: a copy of it is registered.
inline std::string networkShortcut(const std::string& share = "\\\\server\\share") {
    return shortcutBytes({"junk", share + "\\report.xls", "tail"});
}
// On the NT family: target, "$" line, the line appended directly, two passed over, the
// arguments. Resolves to "C:\Tools\ed.exe -n".
inline std::string localShortcutNT() {
    return shortcutBytes({"C:\\Tools\\ed.exe", "%windir%$", "", "x", "y", "-n", "tail"});
}
// On the 9x family: target, then the first line that begins with a blank. Resolves to
// "C:\Tools\ed.exe -n" there; on the NT family nothing confirms it.
inline std::string localShortcut9x() { return shortcutBytes({"C:\\Tools\\ed.exe", "x", " -n", "tail"}); }

class SettingsWindowTestBase : public ::testing::Test {
protected:
    SettingsWindowTestBase() {
        // As the resident side leaves them before it opens the window.
        shared.iniPath = u"C:\\app\\Bramblequill.ini";
        shared.maxEntries = kMaxEntries;
        shared.launcherTitle = u"Bramblequill";
    }

    // Opens the window: constructs it and runs its load handler.
    Form01& open() {
        form = std::make_unique<Form01>(pf.hp.platform(), shared, [this] {
            ++rebuilds;
            if (onRebuild) onRebuild();
        });
        form->Form_Load();
        return *form;
    }
    HeadlessSettingsWindow& w() { return *pf.hp.forms.settings; }
    platform::SettingsEvents& ev() { return w().events(); }

    // A settings file with the default task `def` and the entries, flags "1 0" unless told.
    void writeIni(const std::string& def, const std::vector<std::string>& entries,
                  const std::string& flags = "1 0", const std::string& title = "T") {
        pf.writeIni(iniText(def, entries, flags, title));
    }
    static std::string iniText(const std::string& def, const std::vector<std::string>& entries,
                               const std::string& flags = "1 0", const std::string& title = "T") {
        std::string s = "TITLE = " + title + "\r\nDEFLT = " + flags + "\r\n" + def + "\r\n";
        for (const auto& e : entries) s += e + "\r\n";
        return s;
    }

    std::vector<std::string> items() {
        std::vector<std::string> out;
        for (const auto& t : w().list().items()) out.push_back(toUtf8(t));
        return out;
    }
    std::string status() { return toUtf8(w().STATES().caption()); }
    std::string def() { return toUtf8(w().DEF().caption()); }
    void select(int i) { w().list().setListIndex(i); }

    void dropOnList(const std::vector<std::string>& paths) { ev().List1_OLEDragDrop(files(paths), 1); }
    void dropOnDef(const std::vector<std::string>& paths) { ev().DEF_OLEDragDrop(files(paths), 1); }
    static platform::DropData files(const std::vector<std::string>& paths) {
        platform::DropData d;
        d.hasFiles = true;
        for (const auto& p : paths) d.files.push_back(fromUtf8(p));
        return d;
    }

    // A file at a Windows path on drive C:.
    void put(const std::string& windowsPath, const std::string& bytes) {
        const std::filesystem::path host = pf.hp.files.hostPath(fromUtf8(windowsPath));
        std::filesystem::create_directories(host.parent_path());
        std::ofstream(host, std::ios::binary) << bytes;
    }
    void makeReadOnly(const std::string& relative) {
        std::filesystem::permissions(pf.host(relative), std::filesystem::perms::owner_read);
    }

    ProgramFolder pf;
    SharedValues shared;
    std::unique_ptr<Form01> form;
    int rebuilds = 0;
    std::function<void()> onRebuild;
};

}  // namespace bq::test
