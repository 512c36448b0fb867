// The launcher's own menu rebuild: the resident form with its real window, menu and
// picture boxes, rebuilt RUNS times from the settings file beside this program, two ways
// in turn: cold, with no face kept from an earlier build, as at start-up; and right after
// a move in the settings window (the file's first two entries swapped), with the faces kept.
// Usage: menubench OUT RUNS
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/win32/Win32Backend.h"
#include "resident/Form00.h"
#include "timing.h"

namespace {

std::string readAll(const std::wstring& path) {
    std::string bytes;
    if (FILE* f = _wfopen(path.c_str(), L"rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
        std::fclose(f);
    }
    return bytes;
}

void writeAll(const std::wstring& path, const std::string& bytes) {
    if (FILE* f = _wfopen(path.c_str(), L"wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// The settings file with the lines of the default task and the first entry swapped.
std::string swapFirstEntries(const std::string& file) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < file.size();) {
        std::size_t end = file.find("\r\n", at);
        if (end == std::string::npos) end = file.size();
        lines.push_back(file.substr(at, end - at));
        at = end + 2;
    }
    if (lines.size() > 3) std::swap(lines[2], lines[3]);
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    const int runs = _wtoi(argv[2]);
    auto backend = bq::platform::Win32Backend::create();
    if (!backend) return 1;
    bq::platform::Platform& platform = backend->platform();
    bq::Form00 form00(platform);
    bq::SharedValues& shared = form00.shared();
    shared.iniPath = platform.system.programFolder() + bq::kIniName;
    shared.maxEntries = bq::kMaxEntries;
    const std::wstring ini(shared.iniPath.begin(), shared.iniPath.end());

    // The two ways take turns, so that both see the machine alike.
    std::vector<double> cold, move;
    form00.BuildTrayMenu();
    for (int r = 0; r <= runs; ++r) {  // the first round warms the shell's caches
        bq::MenuFaces none;
        double t0 = nowMicroseconds();
        bq::BuildTrayMenu(form00.window(), shared, platform, none);
        if (r > 0) cold.push_back(nowMicroseconds() - t0);

        writeAll(ini, swapFirstEntries(readAll(ini)));
        t0 = nowMicroseconds();
        form00.BuildTrayMenu();
        if (r > 0) move.push_back(nowMicroseconds() - t0);
    }
    int shown = 0;
    for (int k = 0; k < bq::platform::kLaunchSlots; ++k) shown += form00.window().P_TSK(k).visible() ? 1 : 0;
    writeResult(argv[1], "{\"items\":" + std::to_string(shown) + ",\"cold_us\":" + jsonList(cold) +
                             ",\"move_us\":" + jsonList(move) + "}");
    return 0;
}
