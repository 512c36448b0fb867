// Saves the settings file again and again through the settings window on the host's
// real files, switching between two contents, until it is killed. The kill test starts
// it, waits for its first line on stdout and kills it at a random moment.
//
//   bq_save_loop HOST_FOLDER [MAX_SECONDS [nt|9x|fat [FIRST_GENERATION PROGRESS_FILE]]]
//
// HOST_FOLDER becomes drive C:, the program folder is C:\app. It stops by itself after
// MAX_SECONDS (30 by default), should nobody kill it. With "9x" it saves as that family
// must, without a move that replaces the file, every other save pausing between its moves;
// with "fat" its replacing move goes as on a FAT disk, in two directory writes. Its saves
// are numbered from FIRST_GENERATION (0); with PROGRESS_FILE it writes there, in one call
// each, the generation of a save before it begins and after it reported success.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "SaveLoop.h"
#include "platform/headless/Headless.h"
#include "settings/Form01.h"

using namespace bq;

namespace {
void show(Form01& form, SharedValues& shared, const test::saveloop::Settings& s) {
    platform::SettingsWindow& w = form.window();
    shared.launcherTitle = fromUtf8(s.title);
    w.DEF().setEnabled(s.defShown);
    w.DEF().setCaption(fromUtf8(s.def));
    w.Check1().setValue(static_cast<std::int16_t>(s.check));  // no save: listReady is 0
    w.List1().clear();
    for (const auto& e : s.entries) w.List1().addItem(fromUtf8(e));
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bq_save_loop HOST_FOLDER [MAX_SECONDS [nt|9x|fat [FIRST_GENERATION PROGRESS_FILE]]]\n");
        return 2;
    }
    const long long firstGeneration = argc > 4 ? std::atoll(argv[4]) : 0;
    const int progressFile = argc > 5 ? ::open(argv[5], O_WRONLY | O_CREAT | O_TRUNC, 0600) : -1;
    test::saveloop::Progress progress;
    // One write of the whole record: a kill finds it before or after, never half written.
    auto report = [&] {
        if (progressFile >= 0 && ::pwrite(progressFile, &progress, sizeof progress, 0) != sizeof progress) std::exit(3);
    };
    report();
    const auto limit = std::chrono::seconds(argc > 2 ? std::atoi(argv[2]) : 30);
    platform::headless::HeadlessPlatform hp;
    const std::string family = argc > 3 ? argv[3] : "nt";
    if (family == "9x") {
        hp.answerAs9x();
        // Every other save dwells a moment between its two moves, as on a slow disk, so
        // that the kills also land where the file has stepped aside and the new one is not
        // yet in its place: the instant the reader has to finish the save for.
        hp.files.failStep = [replaces = 0L](platform::headless::FileStep step) mutable {
            if (step == platform::headless::FileStep::Replace && ++replaces % 2 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            return false;
        };
    }
    // As FAT replaces a file: the old name goes, then the new file is renamed; the pause
    // between stands for the two directory writes reaching the disk apart.
    if (family == "fat") hp.files.replacesAsFat = [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); };
    hp.files.mapDrive(u'C', argv[1]);
    hp.system.folder = u"C:\\app";
    SharedValues shared;
    shared.iniPath = hp.system.folder + kIniName;
    shared.maxEntries = kMaxEntries;
    Form01 form(hp.platform(), shared, nullptr);
    form.LoadList();  // as the window does when it opens: it saves over what it has read
    shared.listReady = 0;  // show() sets the check box, which is no click to save

    const auto start = std::chrono::steady_clock::now();
    std::puts("saving");
    std::fflush(stdout);
    for (long long g = firstGeneration; std::chrono::steady_clock::now() - start < limit; ++g) {
        show(form, shared, test::saveloop::ofGeneration(g));
        progress.started = g;
        report();
        if (!form.SaveList(0, -1)) {
            std::fprintf(stderr, "save %lld failed\n", g);
            return 1;
        }
        progress.acknowledged = g;
        report();
    }
    return 0;
}
