#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/LockHolders.h"
#include "platform/Platform.h"

namespace bq::platform::headless {

// The steps of writing a file, for tests that make one of them fail. A system that
// replaces in one step has only Replace after Flush; one that cannot (the 9x family) moves
// the old file aside first (StepAside), then the new one in (Replace), and removes the old
// one (RemoveOld); a new file that cannot take the name puts the old one back (Restore).
// Copy is the copying of a file (a shortcut registered through its copy).
// RenameAfterRemoval is the second half of a replacing move made as FAT or a network
// redirector makes it (replacesAsFat): failing it leaves the old name removed and the new
// file under its own name.
enum class FileStep { Create, Write, Flush, StepAside, Replace, Restore, RemoveOld, Copy, RenameAfterRemoval };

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
//   hidden or system files; and a look-up that lookupAnswer refuses finds nothing.
// - lookUp: anything under the name, a folder or a file of any attributes; missing, a
//   file not found where its folder stands, and a path not found otherwise.
// - read: any file, hidden ones too; never a folder; nothing of a file over the bound.
// - replace: the new content goes into a file of a free slot beside the target, made
//   where no file stood, and takes the target's name only at commit, in one replacing move
//   or, without one, in the steps of common/ReplaceInSteps.h; a read-only, hidden or
//   system target is refused at the start and again at commit (it may have become so
//   meanwhile), as is a folder. A writer dropped uncommitted, or failing at any step, takes
//   its file away and leaves the old one (except where the steps leave their pair for
//   the reader, or a last move failed with the target missing: its new file is then the
//   reader's). With Replacing::NoFile the new file takes the name only where none stands.
// - lock: through the lock file beside the path, made when missing; refused when that
//   name is a folder or a read-only file, or its folder is missing or read-only. Taken
//   again at once within the process (one file system object stands for one process).
//   A lock file that another program holds open without sharing is waited for as a lock
//   another process holds; on a file system without byte locks the lock file is made and
//   the lock answers Held with nothing locked.
// - a read-only folder (readOnlyFolders): everything in it may be read, and nothing in it
//   made, written, moved or removed.
// - copy: never replaces: refused when anything stands under the target's name; the copy
//   takes the source's attributes.
// - shortPath: the names given by giveShortName; every other name is its own short name.
// - remove: files only, and not read-only ones.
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
    // When set, it sees every path looked up first (exists, lookUp, stamp); an answer it
    // gives is what the system says of it instead of what the store holds (a locked drive,
    // a file held open, a drive without a medium).
    std::function<std::optional<Lookup>(TextView)> lookupAnswer;
    // When set, hears every path the program looks at, opens, writes or removes.
    std::function<void(TextView)> watch;
    // What the system reports for a drive letter (upper case); a drive not listed is a
    // fixed drive while the store holds its root, and no drive otherwise.
    std::map<char16_t, DriveKind> driveKinds;
    // How often the window thread asked for the kind of each drive (by upper-case letter);
    // work aside asks on its own thread, as it may.
    mutable std::map<char16_t, int> driveKindQuestions;
    // Drives whose look-ups do not answer (a file server that is down): work aside that
    // looks there stays on its way until the drive answers again (HeadlessAside). A look-up
    // there made on the window thread would make the window wait: each is counted in
    // windowWaits, with the path, and answers as the drive would once it gave up.
    std::set<char16_t> hangingDrives;
    // Shares whose look-ups do not answer, as hangingDrives: "\\server\share" (either
    // slash, any letter case), and every path under it hangs.
    std::vector<Text> hangingShares;
    mutable std::vector<Text> windowWaits;
    // Set while aside work runs: its look-ups are no wait of the window's.
    mutable bool asideRunning = false;
    // Whether `path` names something on a drive or share that does not answer.
    bool hangs(TextView path) const;
    // Counts a look-up of `path` that the window thread makes on such a drive.
    void lookedAt(TextView path) const {
        if (!asideRunning && hangs(path)) windowWaits.emplace_back(path);
    }
    // When set, it sees the full path of every lock file taken; one for which it answers
    // true is held by another process for the whole wait.
    std::function<bool(TextView)> lockedElsewhere;
    // When set, it is asked at every try to open a lock file (its full path) and answers
    // true while another program holds that file open without sharing it; the lock tries
    // again every few milliseconds until the wait is over.
    std::function<bool(TextView)> lockFileOpenElsewhere;
    // True answers as a file system without byte locks does (LockFile's ERROR_NOT_SUPPORTED).
    bool byteLocksUnsupported = false;
    // Folders (full paths, any letter case) on a read-only medium, with all below them.
    std::vector<Text> readOnlyFolders;
    // When set, a replacing move goes as FAT (or a redirector that replaces by a delete and
    // a rename) makes it: the old file's name is removed, this is called (the moment a
    // pulled stick or a power cut may keep), then the new file is renamed, a step that
    // failStep may fail (FileStep::RenameAfterRemoval).
    std::function<void()> replacesAsFat;

    // When set, every rename and removal the program makes is recorded, for a test that
    // then drops some of them as a disk that never got them would: FAT on a stick pulled
    // out, the 9x family's lazy writes, directory writes that reached the disk in another
    // order than they were made. A rename is two changes: its old name gone, its new name
    // made. A file made and written is not recorded: it is on the disk once flushed.
    bool recordDirectoryChanges = false;
    // The changes recorded and not yet dropped.
    std::size_t directoryChanges() const { return recorded_.size(); }
    // Undoes the recorded changes for which `dropped` answers true (given each one's
    // number, 0 for the first), keeps the others, and clears the record: each name then
    // stands as the last kept change left it, or as before the first change of it.
    void dropDirectoryChanges(const std::function<bool(std::size_t)>& dropped);

    // The full path ("C:\dir\name", "C:\" for a root) a path names, with the drive letter
    // in upper case and each name as given (a short name given by giveShortName taken back
    // to its long one); nothing for a path that names no file: empty, a network path, or a
    // name with characters no Windows name can hold.
    std::optional<Text> fullPath(TextView path) const;

    // Gives the file or folder at `longPath` (a full Windows path) the short name that
    // ends `shortPath`, as the system gives one to a name that is no 8.3 name. Both forms
    // then name it; shortPath() answers the short one.
    void giveShortName(TextView longPath, TextView shortPath);

    bool exists(TextView path) const final;
    Lookup lookUp(TextView path) const final;
    std::optional<Bytes> readAtMost(TextView path, std::uint64_t maxBytes) const final;
    std::unique_ptr<FileWriter> replace(TextView path, Replacing how = Replacing::Existing,
                                        Writers writers = Writers::Alone) final;
    FinishOutcome finishReplacement(TextView path) final;
    Text replacementLeftover(TextView path) final;
    LockResult lock(TextView path, std::uint32_t waitMs) final;
    bool copy(TextView from, TextView to) final;
    // Fails where copy fails: a name in use, a read-only medium, a failing Copy step.
    bool writeNew(TextView path, std::string_view bytes) final;
    bool remove(TextView path) final;
    std::optional<Text> shortPath(TextView path) const final;
    // A path without a drive letter (a network path) is Unknown; a drive the store does
    // not have is Missing, as on the system.
    FileStamp stamp(TextView path) const final;
    DriveKind driveKind(TextView root) const final;
    Text workingFolder() const final { return currentFolder; }

protected:
    // What the store keeps at a full path.
    struct Entry {
        bool folder = false;
        FileAttributes attributes;
        std::uint64_t size = 0;  // of a file
        std::uint64_t written = 0;   // changes with every write
        std::uint64_t identity = 0;  // changes when another file takes the name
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
    // Makes `temp` an empty file where none stands (null when one does); its folder must
    // exist.
    virtual std::unique_ptr<PendingFile> create(const Text& temp) = 0;
    // Takes the lock of the lock file `full` (made empty when missing) against other
    // processes, waiting up to `waitMs`.
    virtual LockResult acquireLock(const Text& full, std::uint32_t waitMs) = 0;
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
    // The locks this process holds, by the lock file's full path in one letter case.
    LockHolders<Text> held_;
    // The path with every short name that ends one of its parts put back to the long one.
    Text longForm(Text path) const;
    std::vector<std::pair<Text, Text>> shortNames_;  // long path, short path
    bool fails(FileStep step) const { return failStep && failStep(step); }
    // The failure lookupAnswer gives for a path; nothing when it answers nothing or Found.
    std::optional<Lookup> refusedLookup(TextView path) const {
        auto answer = lookupAnswer ? lookupAnswer(path) : std::nullopt;
        return answer == Lookup::Found ? std::nullopt : answer;
    }
    void heard(TextView path) const {
        if (watch) watch(path);
        lookedAt(path);
    }
    // A file there may be written over: none, or a plain file that is not read-only.
    bool writable(const Text& full) const;
    // A file there may be removed: a file that is not read-only, in a folder that is not.
    bool removable(const Text& full) const;
    // The full path lies in a read-only folder.
    bool onReadOnlyMedium(const Text& full) const;
    // A move as the system makes it: refused in a read-only folder; a replacing one as
    // FAT makes it when replacesAsFat is set.
    bool moveAsSystem(const Text& from, const Text& to, bool replacing);
    // The store's moveFile and removeFile, recorded when recordDirectoryChanges is set.
    bool moveRecorded(const Text& from, const Text& to, bool replacing);
    bool removeRecorded(const Text& full);
    struct DirectoryChange {
        Text path;
        std::optional<Bytes> before, after;  // the file's content; nothing for no file
    };
    std::vector<DirectoryChange> recorded_;
};

}  // namespace bq::platform::headless
