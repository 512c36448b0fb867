#pragma once
// Every launch goes through here: a program followed by arguments is started as that
// program; everything else is handed to the shell's open with the entry's folder.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

#include "platform/Forms.h"
#include "platform/Platform.h"
#include "resident/LauncherDrive.h"

namespace bq {

inline constexpr std::int16_t kLaunched = 0, kLaunchFailed = 2;

struct LaunchPlan {
    enum class Way { Command, Shell } way = Way::Shell;
    Text program;    // Command: the program file, up to and including "EXE"
    Text arguments;  // Command: the rest of the entry, from the blank after "EXE"
    Text folder;     // Shell: the working folder
};

// The decision alone: the last ".EXE " (any letter case) makes a command; otherwise the
// folder is the text before the last "\", or the program folder when there is none.
LaunchPlan planLaunch(TextView entry, TextView programFolder);

// The file that launching `entry` looks up first: the program of a command, else the entry.
Text launchedFile(TextView entry);

// Whether a launch asked to run as administrator can: only the NT family from Vista (6.0)
// on has elevation. Elsewhere, and where the version cannot be read, it starts as usual.
bool elevationExists(bool versionKnown, const platform::OsVersion& os);

// Launches the `registered` entry with `owner` as owner window; result 0 when handed over,
// 2 when not. `elevated`: through the shell's "runas", the same program, arguments and
// folder; what has no "runas" (a document, a folder) is opened as usual, and a refused
// elevation is no failure.
// An entry that a launcher on a removable drive finds on its own drive only is launched
// from there (resident/LauncherDrive.h).
// `drives` answers for the kinds of drives (and holds the files), knowing some already
// when the caller asked before.
void LaunchTask(platform::Handle owner, TextView registered, std::int16_t& result, platform::System& system,
                DriveKinds& drives, bool elevated = false);

// The launches of one window. An entry whose look-up may wait (lookUpWaitsOn: a network
// path, a removable or CD drive) is launched aside, so that the window never waits on a
// drive that does not answer; any other is launched at once, as LaunchTask does.
class Launches {
public:
    explicit Launches(const platform::Platform& platform) : platform_(platform) {}
    Launches(const Launches&) = delete;
    Launches& operator=(const Launches&) = delete;

    // Launches `entry` with `owner` as owner window and tells `outcome` its result
    // (kLaunched, kLaunchFailed) on the window thread: before this returns, or, for a launch
    // that waits aside, once it has answered, while this object lives. The same entry asked
    // for again while its launch waits starts nothing more and tells nothing: the user's
    // second click is the same wish, not a second program. `elevate`: as administrator,
    // where the system has elevation.
    void launch(platform::Handle owner, const Text& entry, std::function<void(std::int16_t)> outcome,
                bool elevate = false);
    // Whether the launch of `entry` waits aside for its answer.
    bool waiting(TextView entry) const { return waiting_.contains(Text(entry)); }

private:
    platform::Platform platform_;
    std::set<Text, std::less<>> waiting_;
    // Launches that answer after this is gone find it expired.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace bq
