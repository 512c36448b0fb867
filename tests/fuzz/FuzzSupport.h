#pragma once
// What the fuzz targets share: the ways fuzz bytes become text, and the rules every
// launch entry must keep whatever it holds. Their files are the headless backend's, kept
// in memory: no disk between the input and the reader, so a run tries many more inputs.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <vector>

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

// The width of a menu face for a name: 6 pixels a byte of the name in the code page and
// 30 for the icon, but never past the largest 16-bit width.
inline std::int32_t faceWidth(TextView name, const platform::CodePage& codePage) {
    return static_cast<std::int32_t>(std::min<std::size_t>(6 * codePage.toAnsi(name).size() + 30, 32767));
}

// The raw lines as the program's file readers must see them: cut at CR, a LF right after
// it dropped, a last line without CR kept; no line at all for no bytes.
inline std::vector<std::string_view> rawLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t cr = bytes.find('\r', at);
        if (cr == std::string_view::npos) {
            lines.push_back(bytes.substr(at));
            break;
        }
        lines.push_back(bytes.substr(at, cr - at));
        at = cr + 1;
        if (at < bytes.size() && bytes[at] == '\n') ++at;
    }
    return lines;
}

// Everything the menu and the launch decide about one entry, checked against what the
// rules promise for any text at all.
inline void checkEntryRules(TextView entry, const platform::CodePage& codePage) {
    static const Text kFolder = u"C:\\Bramblequill";

    // The display name: what lies after the last '\' before the first '.', up to the
    // first '.' or "への", whichever comes first; when that is nothing, the whole entry
    // without its outer blanks. Never empty for a non-empty entry.
    const Text name = menuDisplayName(entry);
    if (!entry.empty()) BQ_FUZZ_CHECK(!name.empty());
    const std::size_t dot = std::min(entry.find(u'.'), entry.size());
    const std::size_t nameEnd = std::min(dot, std::min(entry.find(u"への"), entry.size()));
    const std::size_t slash = entry.substr(0, dot).rfind(u'\\');
    const std::size_t nameStart = slash == TextView::npos ? 0 : slash + 1;
    BQ_FUZZ_CHECK(name == (nameEnd > nameStart ? Text(entry.substr(nameStart, nameEnd - nameStart))
                                               : trimBlanks(entry)));

    // The icon path: the entry up to and with its first ".EXE" in any letter case, or
    // the whole entry when it holds none.
    const Text icon = menuIconPath(entry);
    const std::size_t exe = upperAscii(entry).find(u".EXE");
    BQ_FUZZ_CHECK(icon == (exe == Text::npos ? Text(entry) : Text(entry.substr(0, exe + 4))));

    // The face: as many bytes as the name takes in the code page, and its width.
    const std::int32_t bytes = AnsiByteLength(name, codePage);
    BQ_FUZZ_CHECK(bytes >= 0);
    BQ_FUZZ_CHECK(static_cast<std::size_t>(bytes) == codePage.toAnsi(name).size());
    BQ_FUZZ_CHECK(name.empty() == (bytes == 0));
    BQ_FUZZ_CHECK(menuFaceWidth(bytes) == faceWidth(name, codePage));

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
