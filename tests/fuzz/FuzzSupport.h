#pragma once
// What the fuzz targets share: the ways fuzz bytes become text, and the rules every
// launch entry must keep whatever it holds. Their files are the headless backend's, kept
// in memory: no disk between the input and the reader, so a run tries many more inputs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "common/Text.h"
#include "platform/Platform.h"
#include "resident/LaunchTask.h"
#include "resident/MenuFace.h"

namespace bq::fuzz {

// The targets, one for each kind of input from outside. Each checks the rules that must
// hold for any input; the fuzz programs call them, and the unit tests replay the corpus
// and every input that once broke a rule through them.
void residentRead(const std::uint8_t* data, std::size_t size);
void settingsWindow(const std::uint8_t* data, std::size_t size);
void dropShortcut(const std::uint8_t* data, std::size_t size);
void menuEntry(const std::uint8_t* data, std::size_t size);

// Under the fuzzer a broken rule stops the run, and libFuzzer keeps the input; the unit
// tests turn it into an exception that names the rule.
struct BrokenRule : std::logic_error {
    using std::logic_error::logic_error;
};
inline bool& brokenRuleThrows() {
    static bool throws = false;
    return throws;
}
[[noreturn]] inline void fail(const char* what) {
    if (brokenRuleThrows()) throw BrokenRule(what);
    std::fprintf(stderr, "broken rule: %s\n", what);
    std::abort();
}
#define BQ_FUZZ_CHECK(cond) \
    do {                    \
        if (!(cond)) ::bq::fuzz::fail(#cond); \
    } while (0)

// Fuzz bytes as text: an even first byte decodes the rest from the code page, as a line
// of a file would be; an odd one takes the rest as UTF-16 code units, as a wide string
// from anywhere else might be (lone surrogates included).
inline Text textFromFuzz(const std::uint8_t* data, std::size_t size, const platform::CodePage& codePage) {
    if (size == 0) return {};
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) == 0) return codePage.fromAnsi(rest);
    Text out;
    for (std::size_t i = 0; i + 1 < rest.size(); i += 2)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(rest[i]) |
                                            (static_cast<unsigned char>(rest[i + 1]) << 8)));
    return out;
}

inline bool startsWith(TextView text, TextView prefix) { return text.substr(0, prefix.size()) == prefix; }

// Everything the menu and the launch decide about one entry, checked against what the
// rules promise for any text at all.
inline void checkEntryRules(TextView entry, const platform::CodePage& codePage) {
    static const Text kFolder = u"C:\\Bramblequill";

    // The display name: never empty for a non-empty entry, and always a piece of the
    // entry (or of the entry without its outer blanks, the fallback).
    const Text name = menuDisplayName(entry);
    if (!entry.empty()) BQ_FUZZ_CHECK(!name.empty());
    BQ_FUZZ_CHECK(TextView(entry).find(name) != TextView::npos);

    // The icon path: the entry itself or its beginning, ending in "EXE" when cut.
    const Text icon = menuIconPath(entry);
    BQ_FUZZ_CHECK(startsWith(entry, icon));
    if (icon.size() != entry.size()) BQ_FUZZ_CHECK(upperAscii(icon).ends_with(u".EXE"));

    // The face: as many bytes as the name takes in the code page, a width that stays a
    // positive 16-bit number.
    const std::int32_t bytes = AnsiByteLength(name, codePage);
    BQ_FUZZ_CHECK(bytes >= 0);
    BQ_FUZZ_CHECK(static_cast<std::size_t>(bytes) == codePage.toAnsi(name).size());
    BQ_FUZZ_CHECK(name.empty() == (bytes == 0));
    const std::int16_t width = menuFaceWidth(bytes);
    BQ_FUZZ_CHECK(width >= 30 && width <= 32767);
    if (bytes <= 5456) BQ_FUZZ_CHECK(width == 6 * bytes + 30);

    // The launch: a command is cut into program and arguments that give the entry back;
    // anything else is opened in a folder that begins the entry, or in the program's.
    const LaunchPlan plan = planLaunch(entry, kFolder);
    if (plan.way == LaunchPlan::Way::Command) {
        BQ_FUZZ_CHECK(plan.program + plan.arguments == entry);
        BQ_FUZZ_CHECK(upperAscii(plan.program).ends_with(u".EXE"));
        BQ_FUZZ_CHECK(startsWith(plan.arguments, u" "));
        // The last ".EXE " cuts, so none is left in the arguments.
        BQ_FUZZ_CHECK(upperAscii(plan.arguments).find(u".EXE ") == Text::npos);
    } else {
        BQ_FUZZ_CHECK(upperAscii(entry).find(u".EXE ") == Text::npos);
        if (entry.find(u'\\') == TextView::npos) {
            BQ_FUZZ_CHECK(plan.folder == kFolder);
        } else {
            BQ_FUZZ_CHECK(startsWith(entry, plan.folder));
            BQ_FUZZ_CHECK(entry[plan.folder.size()] == u'\\');
            BQ_FUZZ_CHECK(TextView(entry).substr(plan.folder.size() + 1).find(u'\\') == TextView::npos);
        }
    }
}

}  // namespace bq::fuzz
