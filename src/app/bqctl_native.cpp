// bqctl on Linux: the host's files appear as drive Z:, as under Wine, so the same
// Windows-style paths name the same files on both.
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "app/Bqctl.h"
#include "platform/headless/HeadlessCodePage.h"
#include "platform/headless/HostFileSystem.h"

int main(int argc, char** argv) {
    bq::platform::headless::HostFileSystem files;
    files.mapDrive(u'Z', "/");
    bq::platform::headless::HeadlessCodePage codePage;

    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    bq::ctl::Environment env{
        files,
        codePage,
        [&files](const std::string& arg) -> bq::Text {
            // "C:\..." and "Z:\..." stay as they are; host paths become Z: paths.
            if (arg.size() >= 2 && arg[1] == ':') return bq::fromUtf8(arg);
            return files.windowsPath(arg);
        },
        [](const std::string& arg) { return bq::fromUtf8(arg); },
        [](bq::TextView t) { return bq::toUtf8(t); },
        nullptr,  // no launcher runs on this side
        files.windowsPath(ec ? std::filesystem::current_path() : self.parent_path()),
    };
    std::vector<std::string> args(argv + 1, argv + argc);
    return bq::ctl::run(args, env, std::cout, std::cerr);
}
