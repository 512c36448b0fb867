#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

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

// The attributes the Windows backend looks at.
struct FileAttributes {
    bool readOnly = false;
    bool hidden = false;
    bool system = false;
};

// The headless file systems: the Windows backend's file calls as the system answers them,
// over a store that only keeps entries (host folders, or memory). Paths are Windows paths:
// a drive letter in either case, '\' or '/' between names, "." and "..", names found in
// any letter case, and a relative path taken from `currentFolder`.
//
// The rules, as the system's calls behave:
// - exists: the directory lookup with no attribute flags, which shows neither folders nor
//   hidden or system files.
// - read: any file, hidden ones too; never a folder.
// - replace: the new content goes into "<name>.new" beside the target and takes the
//   target's name only at commit, in one replacing move or, without one, in the steps of
//   common/ReplaceInSteps.h; a read-only, hidden or system target is refused at the start
//   and again at commit (it may have become so meanwhile), as is a folder. A writer
//   dropped uncommitted, or failing at any step, takes its file away and leaves the old one.
// - copy: refused onto itself and onto a read-only or hidden target; the copy takes the
//   source's attributes.
// - remove: files only, and not read-only ones.
// - stamp: Present for a file or folder, hidden ones too, with the store's size, change
//   and identity; Missing where nothing is (a drive the store does not have included);
//   Unknown for a path that names no file (a network path, a name no file can have).
class SimulatedFileSystem : public FileSystem {
public:
    // When set, a step for which it answers true fails as the system would fail it.
    std::function<bool(FileStep)> failStep;
    // When set, it sees the path of every read first; one for which it answers true fails
    // (a locked file).
    std::function<bool(TextView)> failRead;
    // False answers as the 9x family does: no move replaces a file, so a new content is
    // put in place in steps.
    bool replacesInOneStep = true;
    // What a relative path starts from ("C:\dir"); empty: relative paths name nothing.
    Text currentFolder;
    // When set, hears every path the program looks at, opens, writes or removes.
    std::function<void(TextView)> watch;

    // The full path ("C:\dir\name", "C:\" for a root) a path names, with the drive letter
    // in upper case and each name as given; nothing for a path that names no file: empty,
    // a network path, or a name with characters no Windows name can hold.
    std::optional<Text> fullPath(TextView path) const;

    bool exists(TextView path) const final;
    std::optional<Bytes> read(TextView path) const final;
    std::unique_ptr<FileWriter> replace(TextView path) final;
    bool copy(TextView from, TextView to) final;
    bool remove(TextView path) final;
    FileStamp stamp(TextView path) const final;

protected:
    // What the store keeps at a full path. `size`, `written` and `identity` tell one state of
    // a file from another: its length, a mark that every write changes, and one that a new
    // file under the same name has anew.
    struct Entry {
        bool folder = false;
        FileAttributes attributes;
        std::uint64_t size = 0, written = 0, identity = 0;
    };

    // A new file being written under its own name until it takes the target's.
    class PendingFile {
    public:
        virtual ~PendingFile() = default;  // derived ones take the file away unless it was kept
        virtual bool append(std::string_view bytes) = 0;
        virtual bool close() = 0;  // written through and closed
        void keep() { kept_ = true; }

    protected:
        bool kept() const { return kept_; }

    private:
        bool kept_ = false;
    };

    // The store. Every path is a full path; the rules above have been checked.
    virtual std::optional<Entry> find(const Text& full) const = 0;
    virtual std::optional<Bytes> load(const Text& full) const = 0;
    // Makes `temp` an empty file; its folder must exist.
    virtual std::unique_ptr<PendingFile> create(const Text& temp) = 0;
    // Renames a file; when `to` exists, replaces it if `replacing`, else fails. A file
    // that replaces another keeps the other's name as it was written.
    virtual bool moveFile(const Text& from, const Text& to, bool replacing) = 0;
    // Copies the content and the attributes; `to` is no folder and its folder must exist.
    virtual bool copyFile(const Text& from, const Text& to) = 0;
    virtual bool removeFile(const Text& full) = 0;

    // The folder that holds a full path; nothing for a root.
    static std::optional<Text> parentOf(const Text& full);

private:
    class Writer;
    class Moves;
    bool fails(FileStep step) const { return failStep && failStep(step); }
    void heard(TextView path) const {
        if (watch) watch(path);
    }
    // A file there may be written over: none, or a plain file that is not read-only.
    bool writable(const Text& full) const;
    // A file there may be removed: a file that is not read-only.
    bool removable(const Text& full) const;
};

}  // namespace bq::platform::headless
