#pragma once
// The whole headless backend in one piece, for tests and the console tool.
#include "platform/Forms.h"
#include "platform/headless/HeadlessCodePage.h"
#include "platform/headless/HeadlessForms.h"
#include "platform/headless/HeadlessSystem.h"
#include "platform/headless/HostFileSystem.h"
#include "platform/headless/MemoryFileSystem.h"

namespace bq::platform::headless {

struct HeadlessPlatform {
    HeadlessPlatform() : system(journal, codePage), forms(system) {}
    HeadlessPlatform(const HeadlessPlatform&) = delete;
    HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;

    Journal journal;
    HeadlessCodePage codePage;
    HostFileSystem files;
    HeadlessSystem system;  // outlives the forms and every picture they hold
    HeadlessForms forms;
    Platform platform() { return Platform{system, files, codePage, forms}; }
};

}  // namespace bq::platform::headless
