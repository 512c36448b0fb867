#pragma once
#include <map>
#include <vector>

#include "platform/headless/SimulatedFileSystem.h"

namespace bq::platform::headless {

// Windows paths served from memory: no disk between a test and the program, and no
// folder to clean up. A drive exists once something is made on it.
class MemoryFileSystem final : public SimulatedFileSystem {
public:
    // A file with these bytes, with the folders it needs, as a user's file is there before
    // the program starts; it replaces a file at that path. Throws std::invalid_argument
    // for a path that names no file.
    void put(TextView path, Bytes bytes, FileAttributes attributes = {});
    // A folder and the folders it needs. Throws as put does.
    void makeFolder(TextView path);
    // False when no file or folder is there.
    bool setAttributes(TextView path, FileAttributes attributes);
    // Gives a file the last-write time `ticks` (on the clock that every write advances), as
    // a file copied in with its time kept has one. False when no file is there.
    bool setWritten(TextView path, std::uint64_t ticks);
    // Every file's full path with its names as they were made, in order of the paths.
    std::vector<Text> filePaths() const;

private:
    class Pending;
    struct Node {
        Text name;  // the full path as made
        bool folder = false;
        Bytes content;
        FileAttributes attributes;
        std::uint64_t written = 0, identity = 0;  // ticks of clock_
    };
    static Text key(const Text& full);
    Text validPath(TextView path) const;
    const Node* node(const Text& full) const;
    // The file at `full`, made empty in the folder that must hold it; null when there is none.
    Node* makeFile(const Text& full);

    std::optional<Entry> find(const Text& full) const override;
    std::optional<Bytes> load(const Text& full) const override;
    std::unique_ptr<PendingFile> create(const Text& temp) override;
    LockResult acquireLock(const Text& full, std::uint32_t waitMs) override;
    bool moveFile(const Text& from, const Text& to, bool replacing) override;
    bool copyFile(const Text& from, const Text& to) override;
    bool removeFile(const Text& full) override;

    std::map<Text, Node> nodes_;  // by the full path in one letter case
    std::uint64_t clock_ = 0;     // a tick for every entry made and every write
};

}  // namespace bq::platform::headless
