// Any file dropped as a shortcut, read on a 9x system, on an NT system and on one that
// does not say which it is: the resolver gives exactly the kind, text and reason that
// the shortcut's lines call for.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "platform/headless/Headless.h"
#include "store/DropResolve.h"

namespace {

using namespace bq;

struct Result {
    std::int16_t kind;
    Text text;
    DropReason reason;
    bool operator==(const Result&) const = default;
};

bool holds(const Text& line, TextView what) { return line.find(what) != Text::npos; }

// What a shortcut must register as, from its decoded lines. Every line is looked at in
// turn: one holding "\\" makes the drop a copy of the shortcut (network); one that
// begins with a drive path ("X:\") names the target, up to a group separator (code 29),
// and the lines after it give the arguments: on the 9x family the first later line that
// begins with a blank, as it is; on the NT family the target stands only when a later line
// holds "$", and then the line after that one is appended directly, and the fourth after
// it, when it has two characters or more, after a blank. The lines so taken are not looked
// at again; a later target replaces an earlier one. A target ends at its first NUL, and
// with nothing left after the cut the arguments are gone.
Result expectedDrop(const std::vector<Text>& lines, bool family9x, const Text& path) {
    Result r{kDropNothing, {}, DropReason::NothingRecognised};
    std::size_t argumentsAt = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Text& line = lines[i];
        if (holds(line, u"\\\\")) return {kDropCopyShortcut, path, DropReason::Network};
        if (line.size() < 3 || line[1] != u':' || line[2] != u'\\') continue;
        r.text = line.substr(0, line.find(char16_t{29}));
        r.kind = kDropTarget;
        std::size_t last = lines.size();  // the last line taken, or the end when the file ran out
        if (family9x) {
            for (std::size_t k = i + 1; k < lines.size(); ++k) {
                if (!lines[k].empty() && lines[k][0] == u' ') {
                    argumentsAt = r.text.size();
                    r.text += lines[k];
                    r.kind = kDropTargetPlus;
                    last = k;
                    break;
                }
            }
        } else {
            std::size_t dollar = i + 1;
            while (dollar < lines.size() && !holds(lines[dollar], u"$")) ++dollar;
            if (dollar == lines.size()) {
                r.kind = kDropCopyShortcut;
            } else {
                if (dollar + 1 < lines.size()) r.text += lines[dollar + 1];
                if (dollar + 4 < lines.size()) {
                    last = dollar + 4;
                    if (lines[last].size() >= 2) {
                        argumentsAt = r.text.size();
                        r.text += u' ' + lines[last];
                        r.kind = kDropTargetPlus;
                    }
                }
            }
        }
        if (r.kind == kDropCopyShortcut) {
            r.text = path;
            r.reason = DropReason::Unconfirmed;
        } else {
            r.reason = DropReason::Target;
        }
        i = last;
    }
    if (r.kind == kDropNothing) return {kDropCopyShortcut, path, DropReason::NothingRecognised};
    if (r.kind > 0) {
        r.text = Text(upToNul(r.text));
        if (r.kind == kDropTargetPlus && r.text.size() <= argumentsAt) r.kind = kDropTarget;
    }
    return r;
}

}  // namespace

void bq::fuzz::dropShortcut(const std::uint8_t* data, std::size_t size) {
    static const platform::headless::HeadlessCodePage codePage;
    static const Text kShortcut = u"C:\\Users\\me\\Desktop\\ツール.lnk";
    static const Text kPlain = u"C:\\Users\\me\\Desktop\\ツール.lnk.txt";
    const Bytes bytes(reinterpret_cast<const char*>(data), size);
    platform::headless::MemoryFileSystem files;
    files.put(kShortcut, bytes);
    files.put(kPlain, bytes);
    platform::headless::Journal journal;
    platform::headless::HeadlessSystem system(journal, codePage);

    auto resolve = [&](const Text& path) {
        Result r{-99, u"unchanged", DropReason::NotShortcut};
        r.reason = ResolveDroppedFile(path, r.kind, r.text, files, codePage, system);
        return r;
    };

    // Not a shortcut by its name: never read, registered as it is.
    const Result plain = resolve(kPlain);
    BQ_FUZZ_CHECK(plain.kind == kDropNotShortcut && plain.text == kPlain && plain.reason == DropReason::NotShortcut);

    std::vector<Text> lines;
    for (std::string_view line : fuzz::rawLines(bytes)) lines.push_back(codePage.fromAnsi(line));
    Result byFamily[3];
    const std::uint32_t platformIds[3] = {1, 2, 0};
    for (int f = 0; f < 3; ++f) {
        system.os.platformId = platformIds[f];
        const Result r = resolve(kShortcut);
        BQ_FUZZ_CHECK(r == expectedDrop(lines, f == 0, kShortcut));
        if (f == 0) BQ_FUZZ_CHECK(r.reason != DropReason::Unconfirmed);  // 9x confirms every path
        byFamily[f] = r;
    }
    // A system that does not say which family it is takes the NT reading.
    BQ_FUZZ_CHECK(byFamily[2].kind == byFamily[1].kind && byFamily[2].text == byFamily[1].text);

    // A query that fails reads as the NT family too.
    system.versionQueryWorks = false;
    const Result unknown = resolve(kShortcut);
    BQ_FUZZ_CHECK(unknown.kind == byFamily[1].kind && unknown.text == byFamily[1].text);
}

#ifndef BQ_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bq::fuzz::dropShortcut(data, size);
    return 0;
}
#endif
