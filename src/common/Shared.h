#pragma once
#include <cstdint>

#include "common/Text.h"

namespace bq {

// The values that the resident side and the settings window share for one run.
struct SharedValues {
    Text iniPath;                 // program folder + "\Bramblequill.ini"
    std::int16_t maxEntries = 0;  // 30 once started: list limit and highest menu slot
    Text launcherTitle;           // title from line 1 of the settings file
    std::int16_t autoLaunch = 0;  // character 11 of line 2, read by the resident side
    // The settings window's guard that keeps loading from writing the file. Like the
    // window's other variables it lives for the run: closing the window keeps it.
    std::int16_t listReady = 0;
};

inline constexpr std::int16_t kMaxEntries = 30;
inline constexpr char16_t kIniName[] = u"\\Bramblequill.ini";
inline constexpr char16_t kIconName[] = u"\\Bramblequill.ICO";
inline constexpr char16_t kHelpName[] = u"\\Bramblequill.hlp";
// The guide the release puts beside the exe (scripts/package.py names it alike). WinHelp
// files open on no system from Vista on, so the help button opens this one instead when
// no help file stands there.
inline constexpr char16_t kGuideName[] = u"\\はじめにお読みください.txt";
inline constexpr char16_t kAppTitle[] = u"Bramblequill";

}  // namespace bq
