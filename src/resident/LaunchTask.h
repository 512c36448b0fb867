#pragma once
// Every launch goes through here: a program followed by arguments is started as that
// program; everything else is handed to the shell's open with the entry's folder.
#include <cstdint>

#include "platform/Platform.h"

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

// Launches the `registered` entry with `owner` as owner window; result 0 when handed over,
// 2 when not.
// An entry that a launcher on a removable drive finds on its own drive only is launched
// from there (resident/LauncherDrive.h).
void LaunchTask(platform::Handle owner, TextView registered, std::int16_t& result, platform::System& system,
                const platform::FileSystem& files);

}  // namespace bq
