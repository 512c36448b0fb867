#pragma once
// The whole headless backend in one piece, for tests and the console tool.
#include "platform/Forms.h"
#include "platform/headless/HeadlessAside.h"
#include "platform/headless/HeadlessCodePage.h"
#include "platform/headless/HeadlessForms.h"
#include "platform/headless/HeadlessSystem.h"
#include "platform/headless/HostFileSystem.h"
#include "platform/headless/MemoryFileSystem.h"

namespace bq::platform::headless {

struct HeadlessPlatform {
    HeadlessPlatform() : system(journal, codePage), forms(system), aside(files, journal) {
        system.programFiles = &files;
        system.onLookUp = [this](TextView path) { files.lookedAt(path); };
    }
    HeadlessPlatform(const HeadlessPlatform&) = delete;
    HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;

    Journal journal;
    HeadlessCodePage codePage;
    HostFileSystem files;
    HeadlessSystem system;  // outlives the forms and every picture they hold
    HeadlessForms forms;
    HeadlessAside aside;
    Platform platform() { return Platform{system, files, codePage, forms, &aside}; }
    // Answers as a system of the 9x family does: Windows 98's version record, and no move
    // that replaces a file.
    void answerAs9x() {
        system.os = OsVersion{4, 10, 2222, 1};
        files.replacesInOneStep = false;
    }
};

}  // namespace bq::platform::headless
