#pragma once
// bqctl: the settings window's registrations from a command line. It opens the same
// settings window on the headless controls and acts on it as a user would, so every
// rule is the window's own.
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/headless/HeadlessForms.h"
#include "platform/headless/HeadlessSystem.h"

namespace bq::ctl {

struct Environment {
    platform::FileSystem& files;         // the real file system
    const platform::CodePage& codePage;  // the system's ANSI code page
    // A path as typed on the command line, as a full Windows path.
    std::function<Text(const std::string& arg)> windowsPath;
    // Text from the command line (UTF-8 on Linux, the console's code page on Windows).
    std::function<Text(const std::string& arg)> argumentText;
    // Text for the console.
    std::function<std::string(TextView)> consoleText;
    // Tells a launcher running from `folder` that its settings file changed.
    std::function<void(const Text& folder)> notifyLauncher;
    Text defaultFolder;  // the folder of the bqctl executable
};

// How long a command waits by default for another program's change of the settings
// file to end (--wait SECONDS).
inline constexpr std::uint32_t kDefaultWaitSeconds = 30;
// The exit status when the settings file stayed locked for the whole wait.
inline constexpr int kExitBusy = 3;

// Runs one command line (without the program name); answers the exit status:
// 0 every action succeeded, 1 one was refused or failed, 2 usage error, 3 (kExitBusy)
// another program held the settings file for the whole wait and nothing was done.
int run(const std::vector<std::string>& args, Environment& env, std::ostream& out, std::ostream& err);

// A JSON string literal for text (UTF-8, escaped).
std::string jsonString(TextView text);

}  // namespace bq::ctl
