// Any file dropped as a shortcut, read on a 9x system, on an NT system and on one that
// does not say which it is: the resolver ends, and its kind and text keep their rules.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "platform/headless/Headless.h"
#include "store/DropResolve.h"

namespace {

using namespace bq;

struct Result {
    std::int16_t kind;
    Text text;
    DropReason reason;
};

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

    Result byFamily[3];
    const std::uint32_t platformIds[3] = {1, 2, 0};
    for (int f = 0; f < 3; ++f) {
        system.os.platformId = platformIds[f];
        const Result r = resolve(kShortcut);
        // A readable shortcut is always registered one way or the other.
        BQ_FUZZ_CHECK(r.kind == kDropTarget || r.kind == kDropTargetPlus || r.kind == kDropCopyShortcut);
        if (r.kind == kDropCopyShortcut) {
            BQ_FUZZ_CHECK(r.text == kShortcut);
            BQ_FUZZ_CHECK(r.reason == DropReason::Network || r.reason == DropReason::Unconfirmed ||
                          r.reason == DropReason::NothingRecognised);
        } else {
            // A target begins with the drive path of its line, unless the line's
            // group separator (code 29) or a NUL came before it and cut it away.
            BQ_FUZZ_CHECK(r.reason == DropReason::Target);
            const bool drivePath = r.text.size() >= 3 && r.text[1] == u':' && r.text[2] == u'\\';
            BQ_FUZZ_CHECK(drivePath || bytes.find('\x1d') != Bytes::npos || bytes.find('\0') != Bytes::npos);
            if (r.kind == kDropTargetPlus) BQ_FUZZ_CHECK(r.text.find(u' ') != Text::npos);
        }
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
