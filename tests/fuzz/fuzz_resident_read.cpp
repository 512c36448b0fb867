// Any file as Bramblequill.ini on the resident side: read it, and build the whole launch
// menu from it on the headless resident form.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "common/Shared.h"
#include "platform/headless/Headless.h"
#include "resident/TrayMenu.h"
#include "store/SettingsFile.h"

namespace {

using namespace bq;

class NoEvents final : public platform::ResidentEvents {
public:
    void Form_MouseMove(std::int16_t, std::int16_t, float, float) override {}
    void Form_Unload(std::int16_t&) override {}
    void P_TSK_Click(std::int16_t) override {}
    void P_SMALL_Click() override {}
    void P_SET_Click() override {}
    void P_END_Click() override {}
    void TaskbarCreated() override {}
    void SettingsFileChanged() override {}
    bool MenuAsked(bool) override { return false; }
    platform::MenuKeyAnswer MenuChar(char16_t, std::int32_t) override { return {}; }
    void SystemLookChanged() override {}
};

}  // namespace

void bq::fuzz::residentRead(const std::uint8_t* data, std::size_t size) {
    static const platform::headless::HeadlessCodePage codePage;
    static const Text kIni = u"C:\\app\\Bramblequill.ini";
    const Bytes bytes(reinterpret_cast<const char*>(data), size);
    platform::headless::MemoryFileSystem files;
    files.put(kIni, bytes);

    const ResidentSettings read = readForResident(kIni, files, codePage);
    BQ_FUZZ_CHECK(read.outcome == ReadOutcome::Read);
    BQ_FUZZ_CHECK(read.autoLaunch >= 0 && read.autoLaunch <= 9);

    // Every line after the flags line that holds something before its first NUL, in
    // order and exactly as decoded.
    std::vector<Text> expected;
    const auto lines = fuzz::rawLines(bytes);
    for (std::size_t k = 2; k < lines.size(); ++k)
        if (!lines[k].empty() && lines[k][0] != '\0') expected.push_back(codePage.fromAnsi(lines[k]));
    BQ_FUZZ_CHECK(read.entries == expected);
    for (const Text& entry : read.entries) {
        BQ_FUZZ_CHECK(entry.find(u'\r') == Text::npos);
        fuzz::checkEntryRules(entry, codePage);
    }

    // The menu: the first 31 entries fill the slots in order, the rest is left out.
    platform::headless::Journal journal;
    platform::headless::HeadlessSystem system(journal, codePage);
    platform::headless::HeadlessForms forms(system);
    NoEvents events;
    const std::unique_ptr<platform::ResidentWindow> window = forms.createResidentWindow(events);
    SharedValues shared;
    shared.iniPath = kIni;
    shared.maxEntries = kMaxEntries;
    MenuFaces faces;
    BuildTrayMenu(*window, shared, platform::Platform{system, files, codePage, forms}, faces);

    BQ_FUZZ_CHECK(shared.launcherTitle == (read.title.empty() ? Text(kAppTitle) : read.title));
    BQ_FUZZ_CHECK(shared.autoLaunch == read.autoLaunch);
    const std::size_t shown = std::min<std::size_t>(read.entries.size(), platform::kLaunchSlots);
    for (int k = 0; k < platform::kLaunchSlots; ++k) {
        const auto slot = static_cast<std::size_t>(k);
        BQ_FUZZ_CHECK(window->P_TSK(k).visible() == (slot < shown));
        // A shown slot's face is as wide as its entry's name needs; an empty slot keeps
        // the narrow width it is reset to.
        const double width = window->Picture1(k).width();
        if (slot < shown) {
            BQ_FUZZ_CHECK(window->P_TSK(k).tag() == read.entries[slot]);
            BQ_FUZZ_CHECK(width == fuzz::faceWidth(menuDisplayName(read.entries[slot]), codePage));
        } else {
            BQ_FUZZ_CHECK(width == 20);
        }
    }
}

#ifndef BQ_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bq::fuzz::residentRead(data, size);
    return 0;
}
#endif
