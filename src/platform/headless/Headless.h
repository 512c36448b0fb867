#pragma once
// The whole headless backend in one piece, for tests and the console tool.
#include "platform/Forms.h"
#include "platform/headless/HeadlessCodePage.h"
#include "platform/headless/HeadlessForms.h"
#include "platform/headless/HeadlessSystem.h"
#include "platform/headless/HostFileSystem.h"

namespace bq::platform::headless {

struct HeadlessPlatform {
    explicit HeadlessPlatform(unsigned codePageId = 932) : codePage(codePageId), system(journal, codePage), forms(system) {
        system.programFiles = &files;
    }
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
