#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "platform/Platform.h"

namespace bq::platform::headless {

// The steps of writing a file, for tests that make one of them fail. A system that
// replaces in one step has only Replace after Flush; one that cannot (the 9x family) moves
// the old file aside first (StepAside), then the new one in (Replace), and removes the old
// one (RemoveOld); a new file that cannot take the name puts the old one back (Restore).
// Copy is the copying of a file (a shortcut registered through its copy).
enum class FileStep { Create, Write, Flush, StepAside, Replace, Restore, RemoveOld, Copy };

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
    // Gives the file or folder at `longPath` (a full Windows path) the short name that
    // ends `shortPath`, as the system gives one to a name that is no 8.3 name. Both forms
    // then name it; shortPath() answers the short one.
    void giveShortName(TextView longPath, TextView shortPath);

    bool exists(TextView path) const override;
    bool nameInUse(TextView path) const override;
    std::optional<Bytes> readAtMost(TextView path, std::uint64_t maxBytes) const override;
    std::unique_ptr<FileWriter> replace(TextView path) override;
    bool copy(TextView from, TextView to) override;
    bool remove(TextView path) override;
    std::optional<Text> shortPath(TextView path) const override;

    bool fails(FileStep step) const { return failStep && failStep(step); }

private:
    // The path with every short name that ends one of its parts put back to the long one.
    Text longForm(TextView windowsPath) const;
    std::map<char16_t, std::filesystem::path> drives_;
    std::vector<std::pair<Text, Text>> shortNames_;  // long path, short path
};

}  // namespace bq::platform::headless
