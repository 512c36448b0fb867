#pragma once
#include <filesystem>
#include <map>

#include "platform/headless/SimulatedFileSystem.h"

namespace bq::platform::headless {

// Windows paths served from folders of the host: each drive letter maps onto a host
// folder ("Z:" onto "/" presents the host as Wine does). Letter case of names is kept.
// The host has one attribute of the three: a file without its owner's write bit is
// read-only. It has no hidden or system files.
class HostFileSystem final : public SimulatedFileSystem {
public:
    HostFileSystem() = default;
    void mapDrive(char16_t letter, std::filesystem::path hostFolder);
    // The host path for a Windows path; empty when its drive is not mapped.
    std::filesystem::path hostPath(TextView windowsPath) const;
    // The Windows path for a host path under a mapped drive; empty when none holds it.
    Text windowsPath(const std::filesystem::path& hostPath) const;

private:
    class Pending;
    std::optional<Entry> find(const Text& full) const override;
    std::optional<Bytes> load(const Text& full) const override;
    std::unique_ptr<PendingFile> create(const Text& temp) override;
    // An open file description lock (F_OFD_SETLK) on byte 0, which conflicts with the
    // POSIX locks that Wine takes for a Windows program's LockFile on the same file, and
    // with another file system object's in the same process.
    LockResult acquireLock(const Text& full, std::uint32_t waitMs) override;
    bool moveFile(const Text& from, const Text& to, bool replacing) override;
    bool copyFile(const Text& from, const Text& to) override;
    bool removeFile(const Text& full) override;

    std::map<char16_t, std::filesystem::path> drives_;
};

}  // namespace bq::platform::headless
