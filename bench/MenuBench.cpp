// What the core costs to turn a full settings file (31 entries) into the launch menu:
// reading it on the resident side and, for every entry, the display name, the icon
// path, the byte length and width of its face, and its launch plan. Against that, the
// cost of reading the file's bytes alone, which any launcher pays. The ratio of the two
// is printed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "common/Shared.h"
#include "platform/headless/HeadlessCodePage.h"
#include "platform/headless/HostFileSystem.h"
#include "resident/LaunchTask.h"
#include "resident/MenuFace.h"
#include "store/SettingsFile.h"

namespace {

using namespace bq;

// A settings file as the settings window writes it: a default task and 30 entries,
// Japanese names and ASCII ones, programs with arguments, documents, folders, shortcuts.
std::string fullSettingsFile(const platform::CodePage& cp) {
    const char* shapes[] = {
        "C:\\Program Files\\道具箱\\編集%d.exe -n C:\\メモ\\%d.txt",
        "D:\\Docs\\Report%d.2001.txt",
        "C:\\Games\\Game%d",
        "C:\\Users\\me\\Desktop\\ビューアへのショートカット%d.lnk",
        "C:\\Tools\\tool%d.EXE /q /x%d",
        "E:\\写真\\%d\\",
    };
    std::string text = "TITLE = ランチャー\r\nDEFLT = 1 1\r\nC:\\Windows\\notepad.exe\r\n";
    for (int i = 0; i < 30; ++i) {
        char line[200];
        std::snprintf(line, sizeof line, shapes[i % 6], i, i);
        text += std::string(line) + "\r\n";
    }
    return cp.toAnsi(fromUtf8(text));
}

struct Fixture {
    Fixture() {
        folder = std::filesystem::temp_directory_path() / ("bq-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "app");
        std::ofstream(folder / "app" / "Bramblequill.ini", std::ios::binary) << fullSettingsFile(codePage);
        files.mapDrive(u'C', folder);
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path folder;
    platform::headless::HeadlessCodePage codePage;
    platform::headless::HostFileSystem files;
    const Text ini = u"C:\\app\\Bramblequill.ini";
    const Text programFolder = u"C:\\app";
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Everything the menu and a launch decide about one entry.
void planEntry(const Text& entry, const Fixture& f) {
    const Text name = menuDisplayName(entry);
    const Text icon = menuIconPath(entry);
    const std::int32_t bytes = AnsiByteLength(name, f.codePage);
    const std::int16_t width = menuFaceWidth(bytes);
    const LaunchPlan plan = planLaunch(entry, f.programFolder);
    benchmark::DoNotOptimize(icon.data());
    benchmark::DoNotOptimize(width);
    benchmark::DoNotOptimize(plan.folder.data());
}

void BM_ReadFileBytes(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto bytes = f.files.read(f.ini);
        benchmark::DoNotOptimize(bytes->data());
    }
}
BENCHMARK(BM_ReadFileBytes);

void BM_ReadAndPlanMenu(benchmark::State& state) {
    Fixture& f = fixture();
    std::size_t entries = 0;
    for (auto _ : state) {
        const ResidentSettings s = readForResident(f.ini, f.files, f.codePage);
        for (const Text& entry : s.entries) planEntry(entry, f);
        entries = s.entries.size();
    }
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_ReadAndPlanMenu);

// The same work on bytes already in memory: the core's own share, without the system.
void BM_PlanMenuFromBytes(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string bytes = *f.files.read(f.ini);
    for (auto _ : state) {
        const std::vector<Text> lines = settingsLines(bytes, f.codePage);
        for (std::size_t k = 2; k < lines.size(); ++k)
            if (!lines[k].empty()) planEntry(lines[k], f);
    }
}
BENCHMARK(BM_PlanMenuFromBytes);

// Shows the usual table, then the ratio of reading and planning to reading alone.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}  // plain text, for logs and files
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean")
                times[run.run_name.function_name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }
    struct Times {
        double real, cpu;
    };
    std::map<std::string, Times> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // CPU time (the process's, system calls included) is the figure that other
    // programs on the machine disturb least; the wall-clock ratio is shown beside it.
    const auto base = reporter.times.find("BM_ReadFileBytes");
    const auto full = reporter.times.find("BM_ReadAndPlanMenu");
    if (base != reporter.times.end() && full != reporter.times.end() && base->second.cpu > 0 && base->second.real > 0)
        std::printf("ratio ReadAndPlanMenu / ReadFileBytes: %.2f (CPU time), %.2f (wall clock)\n",
                    full->second.cpu / base->second.cpu, full->second.real / base->second.real);
    return 0;
}
