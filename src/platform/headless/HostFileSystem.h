#pragma once
#include <filesystem>
#include <functional>
#include <map>

#include "platform/Platform.h"

namespace bq::platform::headless {

// The steps of writing a file, for tests that make one of them fail. A system that
// replaces in one step has only Replace after Flush; one that cannot (the 9x family) moves
// the old file aside first (StepAside), then the new one in (Replace), and removes the old
// one (RemoveOld); a new file that cannot take the name puts the old one back (Restore).
enum class FileStep { Create, Write, Flush, StepAside, Replace, Restore, RemoveOld };

// A failStep hook that fails only the nth time `step` comes within one save, counted
// from 1 and anew at every Create: the third line's write, say, after two good ones.
std::function<bool(FileStep)> failingAt(FileStep step, int nth);

// Windows paths served from folders of the host: each drive letter maps onto a host
// folder ("Z:" onto "/" presents the host as Wine does). Letter case of names is kept.
class HostFileSystem final : public FileSystem {
public:
    HostFileSystem() = default;
    void mapDrive(char16_t letter, std::filesystem::path hostFolder);
    // The host path for a Windows path; empty when its drive is not mapped.
    std::filesystem::path hostPath(TextView windowsPath) const;
    // The Windows path for a host path under a mapped drive; empty when none holds it.
    Text windowsPath(const std::filesystem::path& hostPath) const;

    // When set, a step for which it answers true fails as the system would fail it.
    std::function<bool(FileStep)> failStep;
    // False answers as the 9x family does: no move replaces a file, so a new content is
    // put in place in steps (common/ReplaceInSteps.h).
    bool replacesInOneStep = true;
    // When set, reading a path for which it answers true fails (a locked file).
    std::function<bool(TextView)> failRead;
    // When set, hears every path the program looks at, opens, writes or removes.
    std::function<void(TextView)> watch;

    bool exists(TextView path) const override;
    std::optional<Bytes> read(TextView path) const override;
    std::unique_ptr<FileWriter> replace(TextView path) override;
    bool copy(TextView from, TextView to) override;
    bool remove(TextView path) override;
    // A path without a drive letter (a network path) is Unknown; a drive mapped nowhere
    // is Missing, as a drive the system does not have.
    FileStamp stamp(TextView path) const override;

    bool fails(FileStep step) const { return failStep && failStep(step); }

private:
    void heard(TextView path) const {
        if (watch) watch(path);
    }
    std::map<char16_t, std::filesystem::path> drives_;
};

}  // namespace bq::platform::headless
