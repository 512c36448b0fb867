#pragma once
// A program folder on the headless backend: drive C: is a fresh temporary folder, the
// program lives in C:\app, and tests read and write its files as bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>

#include "common/Text.h"
#include "platform/headless/Headless.h"

namespace bq::test {

using namespace platform::headless;

inline std::string sjis(const platform::CodePage& cp, std::u16string_view t) { return cp.toAnsi(t); }

// What a program folder holds when a save added no file of its own: the settings file
// and the writers' lock file beside it.
inline const std::set<std::string> kSettingsAndLock = {"Bramblequill.ini", "Bramblequill.ini.lock"};

class ProgramFolder {
public:
    ProgramFolder() {
        root_ = std::filesystem::temp_directory_path() /
                ("bq-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "app");
        hp.files.mapDrive(u'C', root_);
        hp.system.folder = u"C:\\app";
        hp.system.hasShellIcon = [this](TextView path) {
            auto host = hp.files.hostPath(path);
            std::error_code ec;
            return !host.empty() && std::filesystem::exists(host, ec);
        };
    }
    ~ProgramFolder() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    std::filesystem::path host(const std::string& relative) const { return root_ / relative; }
    void write(const std::string& relative, const std::string& bytes) {
        std::filesystem::create_directories(host(relative).parent_path());
        std::ofstream(host(relative), std::ios::binary) << bytes;
    }
    std::string read(const std::string& relative) const {
        std::ifstream in(host(relative), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    bool exists(const std::string& relative) const { return std::filesystem::exists(host(relative)); }
    // The names of what a folder holds.
    std::set<std::string> names(const std::string& relative) const {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(host(relative))) out.insert(e.path().filename().string());
        return out;
    }
    // The settings file, written as bytes in the code page (the text is given as UTF-8).
    void writeIni(const std::string& utf8) { write("app/Bramblequill.ini", hp.codePage.toAnsi(fromUtf8(utf8))); }
    std::string iniUtf8() const { return toUtf8(hp.codePage.fromAnsi(read("app/Bramblequill.ini"))); }
    std::string iniBytes() const { return read("app/Bramblequill.ini"); }

    HeadlessPlatform hp;

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path root_;
};

}  // namespace bq::test
