// Any launch entry at all, as the menu shows it and the launcher starts it: the display
// name, the icon path, the face width and the launch plan keep their rules.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "platform/headless/HeadlessCodePage.h"

void bq::fuzz::menuEntry(const std::uint8_t* data, std::size_t size) {
    static const bq::platform::headless::HeadlessCodePage codePage;
    bq::fuzz::checkEntryRules(bq::fuzz::textFromFuzz(data, size, codePage), codePage);
}

#ifndef BQ_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bq::fuzz::menuEntry(data, size);
    return 0;
}
#endif
