// Any file as Bramblequill.ini in the settings window: LoadList fills the controls,
// composing in every mode takes any index, and a file written back by SaveList(0, -1)
// reads as the same controls and is then written again byte for byte.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "common/Shared.h"
#include "platform/headless/Headless.h"
#include "settings/Form01.h"
#include "store/SettingsFile.h"

namespace {

using namespace bq;

struct Controls {
    Text title, def;
    bool defEnabled, defVisible, checkEnabled, checkVisible;
    std::int16_t check;
    std::vector<Text> items;
    bool operator==(const Controls&) const = default;
};

Controls controlsOf(platform::SettingsWindow& w, const SharedValues& shared) {
    Controls c{shared.launcherTitle, w.DEF().caption(), w.DEF().enabled(), w.DEF().visible(),
               w.Check1().enabled(), w.Check1().visible(), w.Check1().value(), {}};
    for (std::int32_t i = 0; i < w.List1().count(); ++i) c.items.push_back(w.List1().item(i));
    return c;
}

bool holdsUndecodedBytes(const Text& text) {
    for (char16_t c : text)
        if (c >= 0xDC80 && c <= 0xDCFF) return true;
    return false;
}

}  // namespace

void bq::fuzz::settingsWindow(const std::uint8_t* data, std::size_t size) {
    static const platform::headless::HeadlessCodePage codePage;
    static const Text kIni = u"C:\\app\\Bramblequill.ini";
    platform::headless::MemoryFileSystem files;
    files.put(kIni, Bytes(reinterpret_cast<const char*>(data), size));

    platform::headless::Journal journal;
    platform::headless::HeadlessSystem system(journal, codePage);
    platform::headless::HeadlessForms forms(system);
    SharedValues shared;
    shared.iniPath = kIni;
    shared.maxEntries = kMaxEntries;
    int menuBuilds = 0;
    Form01 form(platform::Platform{system, files, codePage, forms}, shared, [&menuBuilds] { ++menuBuilds; });
    platform::SettingsWindow& w = form.window();

    w.List1().clear();
    BQ_FUZZ_CHECK(form.LoadList() == ReadOutcome::Read);
    BQ_FUZZ_CHECK(form.listReady() == 1);
    BQ_FUZZ_CHECK(*files.read(kIni) == Bytes(reinterpret_cast<const char*>(data), size));  // reading never writes
    const Controls loaded = controlsOf(w, shared);
    BQ_FUZZ_CHECK(loaded.defEnabled == loaded.defVisible && loaded.defEnabled == loaded.checkEnabled);
    BQ_FUZZ_CHECK(loaded.check >= 0 && loaded.check <= 9);
    BQ_FUZZ_CHECK(trimBlanks(loaded.def) == loaded.def);
    for (const Text& item : loaded.items) BQ_FUZZ_CHECK(!item.empty());

    // Composing takes every mode and index, in the list or not, without throwing. It
    // gives the three header lines as the controls stand, then the entries: mode 0 leaves
    // out the one at the index, 1 exchanges index and index + 1, 2 exchanges index - 1 and
    // index (a place outside the list reads as an empty entry), any other mode none.
    const auto n = static_cast<std::int16_t>(loaded.items.size());
    auto item = [&](std::int32_t i) { return i >= 0 && i < n ? loaded.items[static_cast<std::size_t>(i)] : Text(); };
    const Text flags = Text(u"DEFLT = ") + (loaded.defEnabled ? u"1" : u"0") + (loaded.check == 1 ? u" 1" : u" 0");
    for (std::int16_t mode : {0, 1, 2, 3, -1}) {
        for (std::int16_t index : {std::int16_t{-1}, std::int16_t{0}, std::int16_t(n - 1), n, std::int16_t{32767},
                                   std::int16_t{-32768}}) {
            std::vector<Text> lines;
            try {
                lines = composeSettings(w, shared, mode, index);
            } catch (...) {
                fuzz::fail("composing threw");
            }
            std::vector<Text> expected = {u"TITLE = " + loaded.title, flags, loaded.def};
            for (std::int32_t i = 0; i < n; ++i) {
                if (mode == 0 && i != index) expected.push_back(item(i));
                if (mode == 1) expected.push_back(item(i == index ? i + 1 : i == index + 1 ? i - 1 : i));
                if (mode == 2) expected.push_back(item(i == index - 1 ? i + 1 : i == index ? i - 1 : i));
            }
            BQ_FUZZ_CHECK(lines == expected);
        }
    }

    // Written back and read again: the same controls, but for a start-up digit other
    // than 1, which the writer stores as 0; and from then on a write changes nothing.
    // Line 1 is cut at character 9, which may part an undefined pair of bytes: a title
    // that begins with such bytes may read otherwise, and only the other controls are
    // held to this then.
    BQ_FUZZ_CHECK(form.SaveList(0, -1));
    BQ_FUZZ_CHECK(menuBuilds == 1);
    const Bytes written = *files.read(kIni);
    w.List1().clear();
    BQ_FUZZ_CHECK(form.LoadList() == ReadOutcome::Read);
    Controls expected = loaded;
    expected.check = loaded.check == 1 ? 1 : 0;
    const Controls reread = controlsOf(w, shared);
    const bool plainTitle = !holdsUndecodedBytes(loaded.title);
    if (!plainTitle) expected.title = reread.title;
    BQ_FUZZ_CHECK(reread == expected);

    BQ_FUZZ_CHECK(form.SaveList(0, -1));
    if (plainTitle) BQ_FUZZ_CHECK(*files.read(kIni) == written);
}

#ifndef BQ_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bq::fuzz::settingsWindow(data, size);
    return 0;
}
#endif
