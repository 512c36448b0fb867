#include "resident/LaunchTask.h"

#include "common/FindText.h"
#include "resident/LauncherDrive.h"

namespace bq {

LaunchPlan planLaunch(TextView entry, TextView programFolder) {
    const std::int32_t sep = findLast(entry, u"\\");
    const std::int32_t exe = findLast(upperAscii(entry), u".EXE ");
    LaunchPlan plan;
    if (exe != 0) {
        plan.way = LaunchPlan::Way::Command;
        plan.program = leftChars(entry, static_cast<std::size_t>(exe) + 3);
        plan.arguments = Text(entry.substr(static_cast<std::size_t>(exe) + 3));
    } else {
        plan.way = LaunchPlan::Way::Shell;
        plan.folder = sep != 0 ? leftChars(entry, static_cast<std::size_t>(sep) - 1) : Text(programFolder);
    }
    return plan;
}

Text launchedFile(TextView entry) {
    LaunchPlan plan = planLaunch(entry, TextView());
    return plan.way == LaunchPlan::Way::Command ? plan.program : Text(entry);
}

bool elevationExists(bool versionKnown, const platform::OsVersion& os) {
    constexpr std::uint32_t kNtFamily = 2, kVista = 6;
    return versionKnown && os.platformId == kNtFamily && os.major >= kVista;
}

namespace {
// Only "file not found" and "no application associated" count as failure; a refused
// elevation is the user's own answer.
std::int16_t shellOutcome(std::int32_t answer) {
    if (answer == platform::kShellCancelled) return kLaunched;
    return (answer == 2 || answer == 31) ? kLaunchFailed : kLaunched;
}
}  // namespace

void LaunchTask(platform::Handle owner, TextView registered, std::int16_t& result, platform::System& system,
                DriveKinds& drives, bool elevated) {
    static const Text runas = u"runas";
    const platform::FileSystem& files = drives.files();
    const Text programFolder = system.programFolder();
    LaunchPlan plan = planLaunch(registered, programFolder);
    const Text entry = followLauncherDrive(
        registered, plan.way == LaunchPlan::Way::Command ? TextView(plan.program) : registered, programFolder, drives);
    if (entry != registered) plan = planLaunch(entry, programFolder);
    if (plan.way == LaunchPlan::Way::Command) {
        if (!files.exists(plan.program)) {
            result = kLaunchFailed;
            return;
        }
        if (elevated) {
            // The arguments without the blank that parted them from the program.
            const Text arguments = plan.arguments.empty() ? Text() : plan.arguments.substr(1);
            result = shellOutcome(system.shellExecute(owner, &runas, plan.program, &arguments, Text(), 1));
            return;
        }
        // The program that passed the existence test is the one started: quoted, a path
        // with blanks cannot start another program (C:\Program.exe) in its place.
        const Text commandLine = u"\"" + plan.program + u"\"" + plan.arguments;
        result = system.startProgram(commandLine, 1) == 0 ? kLaunchFailed : kLaunched;
        return;
    }
    // What the shell has no "runas" for (a document, a folder) is opened as usual.
    std::int32_t answer = 31;
    if (elevated) answer = system.shellExecute(owner, &runas, entry, nullptr, plan.folder, 1);
    if (answer == 31) answer = system.shellExecute(owner, nullptr, entry, nullptr, plan.folder, 1);
    result = shellOutcome(answer);
}

void Launches::launch(platform::Handle owner, const Text& entry, std::function<void(std::int16_t)> outcome,
                      bool elevate) {
    if (elevate) {
        platform::OsVersion os;
        const bool known = platform_.system.osVersion(os);
        elevate = elevationExists(known, os);
    }
    // One launch asks each drive's kind once: whether its look-up may wait, then whether
    // the launcher's own drive stands in for it.
    DriveKinds drives(platform_.files);
    const Text file = launchedFile(entry);
    const std::optional<Text> waitsOn =
        platform_.aside ? lookUpWaitsOn(file, platform_.system.programFolder(), drives) : std::nullopt;
    if (!waitsOn) {
        std::int16_t result = kLaunched;
        LaunchTask(owner, entry, result, platform_.system, drives, elevate);
        outcome(result);
        return;
    }
    if (!waiting_.insert(entry).second) return;
    auto result = std::make_shared<std::int16_t>(kLaunched);
    platform::System* system = &platform_.system;
    system->programFolder();  // known from here on: the work only reads it
    // The work takes its own copy of the kinds known so far.
    auto work = [owner, entry, result, system, drives, elevate]() mutable {
        LaunchTask(owner, entry, *result, *system, drives, elevate);
    };
    auto done = [this, alive = std::weak_ptr<bool>(alive_), entry, result, outcome = std::move(outcome)] {
        if (alive.expired()) return;
        waiting_.erase(entry);
        outcome(*result);
    };
    // Named by the entry, unless it waits on the launcher's drive instead.
    const std::uint32_t started =
        platform_.aside->start(*waitsOn == file ? TextView(entry) : TextView(*waitsOn), std::move(work), std::move(done));
    // A drive that answers at once launches as a local one does, box and all.
    platform_.aside->settle({started}, kAsideWaitMs);
}

}  // namespace bq
