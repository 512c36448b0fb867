// The headless file systems, on host folders and in memory: each must answer as the
// Windows backend's files do, so every case runs on both.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "KilledAtEnd.h"
#include "TestSupport.h"

namespace bq::test {
namespace {

namespace fs = std::filesystem;
using platform::LockOutcome;
using platform::LockResult;

// One file system with the means to make files behind the program's back, as a user does.
class Store {
public:
    // Stores are owned through the std::unique_ptr that Backend::make returns, so the destructor
    // is virtual and deleting through a Store pointer also destroys the derived store and the
    // folder or memory files it holds.
    virtual ~Store() = default;
    // Both stores return a reference to a member they own, so the reference is only valid while
    // the store lives. FileSystemTest keeps it in `files` and relies on `store` being declared
    // first.
    virtual SimulatedFileSystem& files() = 0;
    // Puts bytes under a name directly, without the replace path, as a user or another program
    // would. The default of plain attributes applies to calls through a Store pointer, because the
    // overrides declare no default of their own.
    virtual void file(TextView path, const Bytes& bytes, FileAttributes attributes = {}) = 0;
    virtual void folder(TextView path) = 0;
    // Sets the attributes as a whole, so passing kPlain clears an earlier read-only flag. The
    // cases use this to undo a flag before cleaning up.
    virtual void setAttributes(TextView path, FileAttributes attributes) = 0;
    // Gives a file a last-write time: a larger `order` is later.
    virtual void setWritten(TextView path, int order) = 0;
    // Both stores sort the list, so tests can compare it with an expected vector that is written
    // in sorted order.
    virtual std::vector<Text> filePaths() = 0;  // in order
    // Whether the store can give a file the hidden or system attribute. canGive uses it to skip
    // the cases the store cannot build.
    virtual bool hasHiddenFiles() const = 0;
};

// Holds files in a real host folder. Windows paths are mapped to host paths by hostPath and mapped
// back by windowsPath. Of the attributes, only read-only is modelled, through the owner's write
// permission.
class HostStore final : public Store {
public:
    SimulatedFileSystem& files() override { return pf_.hp.files; }
    void file(TextView path, const Bytes& bytes, FileAttributes attributes) override {
        const fs::path host = pf_.hp.files.hostPath(path);
        fs::create_directories(host.parent_path());
        if (fs::exists(host)) fs::permissions(host, fs::perms::owner_write, fs::perm_options::add);
        // Opens in binary mode so the bytes are written exactly as given. The temporary stream
        // closes, and so flushes, at the end of the statement, before the attributes are set.
        std::ofstream(host, std::ios::binary) << bytes;
        setAttributes(path, attributes);
    }
    void folder(TextView path) override { fs::create_directories(pf_.hp.files.hostPath(path)); }
    void setAttributes(TextView path, FileAttributes attributes) override {
        // Read-only removes the owner's write permission, and anything else adds it back. Hidden
        // and system have no host form, so they are dropped here.
        fs::permissions(pf_.hp.files.hostPath(path), fs::perms::owner_write,
                        attributes.readOnly ? fs::perm_options::remove : fs::perm_options::add);
    }
    void setWritten(TextView path, int order) override {
        // Sets the time to the clock's epoch plus 1000 + order hours. For example, orders 1 and 2
        // become 1001 and 1002 hours, an hour apart. The memory store adds the same 1000, so a
        // larger order is later on both stores.
        fs::last_write_time(pf_.hp.files.hostPath(path), fs::file_time_type() + std::chrono::hours(1000 + order));
    }
    std::vector<Text> filePaths() override {
        std::vector<Text> out;
        // Walks the whole program folder and keeps regular files only. Folders never appear in the
        // list, the same as in the memory store's list.
        for (const auto& e : fs::recursive_directory_iterator(pf_.host("")))
            if (e.is_regular_file()) out.push_back(pf_.hp.files.windowsPath(e.path()));
        std::sort(out.begin(), out.end());
        return out;
    }
    // The host cannot mark files hidden or system, so cases that need those attributes run on the
    // memory store only.
    bool hasHiddenFiles() const override { return false; }

private:
    ProgramFolder pf_;
};

// Passes every call straight to a MemoryFileSystem, which can also hold hidden and system files.
class MemoryStore final : public Store {
public:
    SimulatedFileSystem& files() override { return files_; }
    void file(TextView path, const Bytes& bytes, FileAttributes attributes) override {
        files_.put(path, bytes, attributes);
    }
    void folder(TextView path) override { files_.makeFolder(path); }
    void setAttributes(TextView path, FileAttributes attributes) override {
        // ASSERT_TRUE in a void function stops only this call, and it marks the test as failed if
        // the file to change does not exist.
        ASSERT_TRUE(files_.setAttributes(path, attributes));
    }
    // Adds the same 1000 offset as HostStore::setWritten, so both stores order the same cases the
    // same way.
    void setWritten(TextView path, int order) override { ASSERT_TRUE(files_.setWritten(path, 1000 + order)); }
    std::vector<Text> filePaths() override {
        auto out = files_.filePaths();
        // The memory system's own listing order is not relied on. The copy is sorted to match the
        // host store and the expected vectors.
        std::sort(out.begin(), out.end());
        return out;
    }
    // The memory store can hold hidden and system files, so canGive never skips a case on this
    // backend.
    bool hasHiddenFiles() const override { return true; }

private:
    MemoryFileSystem files_;
};

// One parameter of the suite. The name appears in test names and in messages, and make builds a
// fresh store for each test.
struct Backend {
    const char* name;
    // A plain function pointer. The lambdas passed to INSTANTIATE_TEST_SUITE_P capture nothing, so
    // they convert to this type.
    std::unique_ptr<Store> (*make)();
};
// Lets googletest print the parameter by its name when a parameterized test fails.
std::ostream& operator<<(std::ostream& os, const Backend& b) { return os << b.name; }

class FileSystemTest : public ::testing::TestWithParam<Backend> {
protected:
    // Members are initialized in declaration order, so `store` exists before `files` is bound to
    // its file system. Every test then starts with C:\app as an existing folder.
    FileSystemTest() : store(GetParam().make()), files(store->files()) {
        store->folder(u"C:\\app");
    }
    // Attributes the host cannot give a file are tried in memory only.
    bool canGive(const FileAttributes& a) const { return store->hasHiddenFiles() || !(a.hidden || a.system); }
    // When a read fails, this returns the marker "(unreadable)" instead of an empty optional. A
    // mismatch then shows a readable value, and the marker never equals a real expected content.
    Bytes content(TextView path) { return files.read(path).value_or("(unreadable)"); }
    bool write(TextView path, const Bytes& bytes) {
        auto w = files.replace(path);
        // Runs the whole replace path: open a writer, write, commit. Short-circuiting means a null
        // writer is never dereferenced, and the result is false as soon as any step fails.
        return w && w->write(bytes) && w->commit();
    }

    std::unique_ptr<Store> store;
    SimulatedFileSystem& files;
};

// Each constant sets at most one flag, so attributeName and the per-attribute cases each test one
// attribute at a time.
constexpr FileAttributes kPlain{}, kReadOnly{true, false, false}, kHidden{false, true, false},
    kSystem{false, false, true};

const char* attributeName(const FileAttributes& a) {
    // Gives the case label for SCOPED_TRACE. If more than one flag were set, the first flag in
    // this order would name it.
    return a.readOnly ? "read-only" : a.hidden ? "hidden" : a.system ? "system" : "plain";
}

TEST(FullPath, FollowsTheSystemsRulesForNames) {
    MemoryFileSystem files;
    // Expected results with no current folder set. Names are normalized: the drive letter is
    // upper-cased, slashes become backslashes, doubled separators merge, "." and ".." resolve,
    // ".." above the root stays at the root, and trailing dots and spaces go. Relative names, UNC
    // names, wildcards and reserved characters give no full path.
    struct Case {
        const char* path;
        const char* full;  // "" for none
    } cases[] = {
        {"c:\\Dir\\File.txt", "C:\\Dir\\File.txt"},
        {"C:/Dir/sub//File.txt", "C:\\Dir\\sub\\File.txt"},
        {"C:\\Dir\\.\\sub\\..\\File.txt", "C:\\Dir\\File.txt"},
        {"C:\\..\\..\\File.txt", "C:\\File.txt"},
        {"C:\\Dir\\File.txt. . ", "C:\\Dir\\File.txt"},
        {"C:\\Dir\\", "C:\\Dir"},
        {"C:\\", "C:\\"},
        {"C:", "C:\\"},
        {"d:x.txt", "D:\\x.txt"},
        {"C:\\メモ\\メモ帳.txt", "C:\\メモ\\メモ帳.txt"},
        {"", ""},
        {"File.txt", ""},  // no current folder
        {"\\File.txt", ""},
        {"\\\\server\\share\\File.txt", ""},
        {"C:\\Dir\\*.txt", ""},
        {"C:\\Dir\\a?.txt", ""},
        {"C:\\Dir\\a<b", ""},
        {"C:\\Dir\\a\"b", ""},
        {"C:\\Dir\\a|b", ""},
        {"C:\\Dir\\a:b", ""},
        {"C:\\Dir\\a\tb", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto full = files.fullPath(fromUtf8(c.path));
        // A refused path gives no value, which is compared here as "" to match the empty expected
        // string.
        EXPECT_EQ(full ? toUtf8(*full) : "", c.full);
    }

    // With a current folder set, a name relative to a folder resolves against it. "\File.txt" goes
    // to the root of the current drive. "c:File.txt" names the current folder's drive, so it
    // resolves into that folder. "D:File.txt" has no current folder on D, so it resolves to D's
    // root.
    files.currentFolder = u"C:\\Work\\Here";
    for (const auto& [path, full] : {std::pair{"File.txt", "C:\\Work\\Here\\File.txt"},
                                     std::pair{"..\\File.txt", "C:\\Work\\File.txt"},
                                     std::pair{"\\File.txt", "C:\\File.txt"},
                                     std::pair{"c:File.txt", "C:\\Work\\Here\\File.txt"},
                                     std::pair{"D:File.txt", "D:\\File.txt"}}) {
        SCOPED_TRACE(path);
        // value_or(u"") turns a refused path into an empty string, which no case expects.
        EXPECT_EQ(toUtf8(files.fullPath(fromUtf8(path)).value_or(u"")), full);
    }
}

TEST_P(FileSystemTest, FindsANameInAnyLetterCase) {
    // Full-width letters test case folding beyond ASCII. The trailing dot in the third lookup is
    // stripped, as in FullPath.
    store->file(u"C:\\app\\Ｄｏｃｓ\\Memo.TXT", "memo");
    for (const Text path : {u"c:\\APP\\ｄｏｃｓ\\memo.txt", u"C:/app/Ｄｏｃｓ/Memo.TXT", u"C:\\app\\Ｄｏｃｓ\\memo.txt."}) {
        SCOPED_TRACE(toUtf8(path));
        EXPECT_TRUE(files.exists(path));
        EXPECT_EQ(content(path), "memo");
    }
    EXPECT_FALSE(files.exists(u"D:\\app\\Ｄｏｃｓ\\Memo.TXT"));
    // The same name on another drive, or in another folder, is not found.
    EXPECT_FALSE(files.exists(u"C:\\app\\Memo.TXT"));

    files.currentFolder = u"C:\\APP";
    // A relative name is resolved against a current folder given in another case.
    EXPECT_EQ(content(u"ｄｏｃｓ\\memo.txt"), "memo");
}

TEST_P(FileSystemTest, TheLookupShowsNeitherFoldersNorHiddenOrSystemFilesButAReadFindsThem) {
    const struct {
        FileAttributes attributes;
        bool shown;
    } cases[] = {{kPlain, true}, {kReadOnly, true}, {kHidden, false}, {kSystem, false}};
    for (const auto& c : cases) {
        if (!canGive(c.attributes)) continue;
        SCOPED_TRACE(attributeName(c.attributes));
        store->file(u"C:\\app\\f.ini", "bytes", c.attributes);
        EXPECT_EQ(files.exists(u"C:\\app\\f.ini"), c.shown);
        // Hidden and system files are not shown by exists(), but read() still returns their bytes.
        EXPECT_EQ(files.read(u"C:\\app\\f.ini"), std::optional<Bytes>("bytes"));
        store->setAttributes(u"C:\\app\\f.ini", kPlain);
    }
    // A folder is neither shown nor read as a file, and neither is a name that does not exist.
    EXPECT_FALSE(files.exists(u"C:\\app"));
    EXPECT_FALSE(files.read(u"C:\\app"));
    EXPECT_FALSE(files.exists(u"C:\\app\\none.ini"));
    EXPECT_FALSE(files.read(u"C:\\app\\none.ini"));
}

TEST_P(FileSystemTest, AReplaceWritesBesideTheFileAndTakesItsNameOnlyAtCommit) {
    store->file(u"C:\\app\\Bramblequill.ini", "old");
    auto writer = files.replace(u"c:\\APP\\bramblequill.INI");
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write("new "));
    ASSERT_TRUE(writer->write("content"));
    EXPECT_EQ(content(u"C:\\app\\Bramblequill.ini"), "old");
    // Before commit, the content is written to a piece in slot 1 under its own name, and the old
    // file still holds "old".
    EXPECT_EQ(content(u"C:\\app\\Bramblequill.ini.1.part"), "new content") << "a piece under a name of its own";
    // Before commit there is no ".1.new" in slot 1, only the ".part" piece.
    EXPECT_FALSE(files.nameInUse(u"C:\\app\\Bramblequill.ini.1.new")) << "no reader takes a piece";
    ASSERT_TRUE(writer->commit());
    EXPECT_EQ(content(u"C:\\app\\Bramblequill.ini"), "new content");
    EXPECT_EQ(store->filePaths(), std::vector<Text>{u"C:\\app\\Bramblequill.ini"}) << "the name keeps its case";
    // After a successful commit the writer refuses any further write or commit.
    EXPECT_FALSE(writer->write("more"));
    EXPECT_FALSE(writer->commit());

    EXPECT_TRUE(write(u"C:\\app\\New.ini", "made"));
    EXPECT_EQ(content(u"C:\\app\\new.ini"), "made");
    EXPECT_EQ(store->filePaths(), (std::vector<Text>{u"C:\\app\\Bramblequill.ini", u"C:\\app\\New.ini"}));
}

TEST_P(FileSystemTest, AReplaceThatDoesNotCompleteLeavesTheOldFileAndNoOther) {
    const struct {
        const char* name;
        std::optional<FileStep> failing;
        bool readOnlyMeanwhile;
        bool commit;
    } cases[] = {
        {"dropped uncommitted", std::nullopt, false, false},
        {"target made read-only meanwhile", std::nullopt, true, true},
        {"create fails", FileStep::Create, false, true},
        {"write fails", FileStep::Write, false, true},
        {"flush fails", FileStep::Flush, false, true},
        {"replace fails", FileStep::Replace, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->file(u"C:\\app\\f.ini", "old");
        // Builds the failure hook from the case's step. Cases with no failing step clear the hook
        // so nothing fails.
        files.failStep = c.failing ? failingAt(*c.failing, 1) : nullptr;
        {
            auto w = files.replace(u"C:\\app\\f.ini");
            if (c.failing == FileStep::Create) {
                // A failed create gives no writer at all, so nothing of this replace stands.
                EXPECT_FALSE(w);
            } else {
                ASSERT_TRUE(w);
                // write() returns false only in the case that fails the Write step.
                EXPECT_EQ(w->write("new"), c.failing != FileStep::Write);
                // The target is made read-only between the write and the commit, so the commit
                // cannot take the name.
                if (c.readOnlyMeanwhile) store->setAttributes(u"C:\\app\\f.ini", kReadOnly);
                if (c.commit) {
                    EXPECT_FALSE(w->commit());
                    EXPECT_FALSE(w->write("more")) << "a failed writer stays failed";
                    // A failed commit removes its piece at once, while the writer object still
                    // exists.
                    EXPECT_EQ(store->filePaths(), std::vector<Text>{u"C:\\app\\f.ini"}) << "its file goes at once";
                }
            }
        }
        files.failStep = nullptr;
        store->setAttributes(u"C:\\app\\f.ini", kPlain);
        EXPECT_EQ(content(u"C:\\app\\f.ini"), "old");
        EXPECT_EQ(store->filePaths(), std::vector<Text>{u"C:\\app\\f.ini"});
    }
}

// The last move of a commit that fails takes its new file away only where the file is seen
// standing: a replace made as a delete and a rename (FAT, some network redirectors) that
// removed the old name and then failed leaves the new file the only copy, for the reader.
// And the first file never takes the name of one that appeared meanwhile.
TEST_P(FileSystemTest, AFailedLastMoveKeepsItsNewFileUnlessTheFileIsSeenStanding) {
    for (const bool oneStep : {true, false}) {
        SCOPED_TRACE(oneStep ? "one replacing move" : "in steps");
        // Each case runs once with a single replacing move and once with the replace done in
        // separate steps.
        files.replacesInOneStep = oneStep;
        const struct {
            const char* name;
            bool fileBefore;
            platform::Replacing how;
            std::optional<FileStep> failing;
            bool asFat;
            // Models another writer racing this one: its file takes the name during the Flush
            // step, after the new content is written but before commit.
            bool appears;  // a file of another writer takes the name while the new one is written
            bool committed;
            const char* afterwards;  // what f.ini then holds, or "missing"
            // Files expected beside f.ini afterwards, besides f.ini itself.
            std::vector<const char16_t*> beside;
        } cases[] = {
            {"the move refused, the file standing", true, platform::Replacing::Existing, FileStep::Replace, false,
             false, false, "old", {}},
            {"the old name removed, then the rename refused", true, platform::Replacing::Existing,
             FileStep::RenameAfterRemoval, true, false, false, "missing", {u"C:\\app\\f.ini.1.new"}},
            {"a first file, the name free", false, platform::Replacing::NoFile, std::nullopt, false, false, true,
             "new", {}},
            {"a first file, another writer's file there meanwhile", false, platform::Replacing::NoFile, std::nullopt,
             false, true, false, "theirs", {}},
        };
        for (const auto& c : cases) {
            // The steps of 9x never replace: no delete-and-rename there to fail.
            if (c.asFat && !oneStep) continue;
            SCOPED_TRACE(c.name);
            // Removes every file the previous case left, so each case starts from an empty folder.
            for (const Text& path : store->filePaths()) files.remove(path);
            if (c.fileBefore) store->file(u"C:\\app\\f.ini", "old");
            files.replacesAsFat = c.asFat ? std::function<void()>([] {}) : nullptr;
            auto failing = c.failing ? failingAt(*c.failing, 1) : nullptr;
            files.failStep = [&](FileStep step) {
                if (step == FileStep::Flush && c.appears) store->file(u"C:\\app\\f.ini", "theirs");
                return failing && failing(step);
            };
            {
                // With Replacing::NoFile the commit must not take a name that is already in use.
                // In the "appears" case the commit fails and the other writer's "theirs" is left
                // standing.
                auto w = files.replace(u"C:\\app\\f.ini", c.how);
                ASSERT_TRUE(w);
                ASSERT_TRUE(w->write("new"));
                EXPECT_EQ(w->commit(), c.committed);
            }
            files.failStep = nullptr;
            files.replacesAsFat = nullptr;
            // "missing" is a marker for no file under the name, not an expected content.
            const bool missing = std::string(c.afterwards) == "missing";
            EXPECT_EQ(files.nameInUse(u"C:\\app\\f.ini"), !missing);
            if (!missing) EXPECT_EQ(content(u"C:\\app\\f.ini"), c.afterwards);
            std::vector<Text> standing;
            if (!missing) standing.push_back(u"C:\\app\\f.ini");
            for (const char16_t* path : c.beside) standing.push_back(path);
            std::sort(standing.begin(), standing.end());
            EXPECT_EQ(store->filePaths(), standing);
            if (missing) {
                // After a FAT-like failure, only ".1.new" holds the new content. finishReplacement
                // moves it under the name.
                EXPECT_EQ(files.finishReplacement(u"C:\\app\\f.ini"), FinishOutcome::Finished);
                EXPECT_EQ(content(u"C:\\app\\f.ini"), "new") << "the reader brings the new content back";
            }
        }
    }
}

TEST_P(FileSystemTest, WithoutAReplacingMoveTheOldFileStepsAsideAndAlwaysAWholeFileStands) {
    files.replacesInOneStep = false;
    const struct {
        const char* name;
        std::vector<FileStep> failing;
        bool committed;
        const char* file;  // what stands under the name; "" for nothing
        const char* old;   // what stands under the slot's ".old"; "" for nothing
        const char* read;  // what a reader then finds
        const char* left;  // what stands under the slot's ".new"; "" for nothing
    } cases[] = {
        {"nothing fails", {}, true, "new", "", "new", ""},
        {"step aside fails", {FileStep::StepAside}, false, "old", "", "old", ""},
        {"replace fails: the old file comes back", {FileStep::Replace}, false, "old", "", "old", ""},
        // Both halves stand, as after a crash between the two moves: the reader finishes
        // the replacement with the new file.
        {"replace and restore fail", {FileStep::Replace, FileStep::Restore}, false, "", "old", "new", "new"},
        {"remove old fails", {FileStep::RemoveOld}, true, "new", "old", "new", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->file(u"C:\\app\\f.ini", "old");
        const std::vector<FileStep> failing = c.failing;
        // The hook fails every step listed in the case and no other step. With an empty list,
        // nothing fails.
        files.failStep = [failing](FileStep s) { return std::find(failing.begin(), failing.end(), s) != failing.end(); };
        {
            auto w = files.replace(u"C:\\app\\f.ini");
            ASSERT_TRUE(w);
            ASSERT_TRUE(w->write("new"));
            EXPECT_EQ(w->commit(), c.committed);
        }
        files.failStep = nullptr;
        std::vector<Text> standing;
        // A non-empty expectation, tested by its first character, means a file should stand under
        // that name.
        if (*c.file) {
            standing.push_back(u"C:\\app\\f.ini");
            EXPECT_EQ(content(u"C:\\app\\f.ini"), c.file);
        }
        if (*c.left) {
            // Names are pushed in sorted order (f.ini, then .1.new, then .1.old), which matches
            // the sorted listing, so no sort is needed.
            standing.push_back(u"C:\\app\\f.ini.1.new");
            EXPECT_EQ(content(u"C:\\app\\f.ini.1.new"), c.left);
        }
        if (*c.old) {
            standing.push_back(u"C:\\app\\f.ini.1.old");
            EXPECT_EQ(content(u"C:\\app\\f.ini.1.old"), c.old);
        }
        EXPECT_EQ(store->filePaths(), standing);
        // If the file stands, finishing does nothing. Otherwise a leftover is moved in. For
        // example, "replace and restore fail" leaves no f.ini and "new" in .1.new, so the result
        // is Finished and the reader finds "new".
        EXPECT_EQ(files.finishReplacement(u"C:\\app\\f.ini"),
                  *c.file ? FinishOutcome::None : FinishOutcome::Finished);
        EXPECT_EQ(content(u"C:\\app\\f.ini"), c.read);

        // The next save cleans up whatever was left.
        EXPECT_TRUE(write(u"C:\\app\\f.ini", "next"));
        EXPECT_EQ(store->filePaths(), std::vector<Text>{u"C:\\app\\f.ini"});
        EXPECT_EQ(content(u"C:\\app\\f.ini"), "next");
    }
}

TEST_P(FileSystemTest, AReplaceIsRefusedWhereTheSystemRefusesIt) {
    struct Case {
        const char* name;
        FileAttributes attributes;
        const char16_t* path;
    } cases[] = {
        {"read-only file", kReadOnly, u"C:\\app\\f.ini"},
        {"hidden file", kHidden, u"C:\\app\\f.ini"},
        {"system file", kSystem, u"C:\\app\\f.ini"},
    };
    for (const auto& c : cases) {
        if (!canGive(c.attributes)) continue;
        SCOPED_TRACE(c.name);
        // The file is made under the case's attribute so that replace is refused because of that
        // attribute alone.
        store->file(c.path, "theirs", c.attributes);
        EXPECT_FALSE(files.replace(u"C:\\app\\f.ini"));
        // The attribute is cleared before cleaning up, because a read-only file cannot be removed
        // (see ARemoveTakesAnyFileButAReadOnlyOne).
        store->setAttributes(c.path, kPlain);
        EXPECT_EQ(content(c.path), "theirs");
        EXPECT_EQ(store->filePaths(), std::vector<Text>{c.path});
        EXPECT_TRUE(files.remove(c.path));
    }
    // Each of these is refused before any file is made: a folder, a root, a missing folder, a
    // wildcard name, and a relative name with no current folder.
    for (const Text path : {u"C:\\app", u"C:\\", u"C:\\no such folder\\f.ini", u"C:\\app\\a*.ini", u"f.ini"}) {
        SCOPED_TRACE(toUtf8(path));
        EXPECT_FALSE(files.replace(path));
    }
    // No piece or leftover remains from any of the refused replaces.
    EXPECT_TRUE(store->filePaths().empty());
}

TEST_P(FileSystemTest, AReplacementWritesInASlotOfItsOwnAndNeverTouchesAnotherFile) {
    for (const bool oneStep : {true, false}) {
        SCOPED_TRACE(oneStep ? "one replacing move" : "in steps");
        files.replacesInOneStep = oneStep;
        struct Case {
            const char* name;
            std::vector<std::pair<const char16_t*, FileAttributes>> beside;  // each holding "theirs"
            std::vector<const char16_t*> afterwards;                         // what stands beside then
            bool fileStands = true;                                          // f.ini before the save
            // Defaults: f.ini stands before the save, and the save succeeds.
            bool written = true;
        } cases[] = {
            // Names of the user's own: never written, moved or removed.
            {"the user's .new and .old", {{u"C:\\app\\f.ini.new", kPlain}, {u"C:\\app\\f.ini.old", kReadOnly}},
             {u"C:\\app\\f.ini.new", u"C:\\app\\f.ini.old"}},
            // What cut-off replacements left in a slot goes when a save comes to it...
            {"a lone new file of a slot", {{u"C:\\app\\f.ini.1.new", kPlain}}, {}},
            {"a lone old file of a slot", {{u"C:\\app\\f.ini.1.old", kPlain}}, {}},
            // ...and so does a slot's pair beside a file that stands: older than the file.
            {"a slot's pair beside the file", {{u"C:\\app\\f.ini.1.new", kPlain}, {u"C:\\app\\f.ini.1.old", kPlain}},
             {}},
            // A lone file that cannot go is passed over: the next slot is taken.
            {"a lone file that cannot go", {{u"C:\\app\\f.ini.1.new", kReadOnly}}, {u"C:\\app\\f.ini.1.new"}},
            // With the file missing, whatever a slot holds may be the newest content: the
            // reader's to put in place. The next slot is taken, and nothing goes.
            {"a slot's pair, the file missing",
             {{u"C:\\app\\f.ini.1.new", kPlain}, {u"C:\\app\\f.ini.1.old", kPlain}},
             {u"C:\\app\\f.ini.1.new", u"C:\\app\\f.ini.1.old"}, false},
            {"a lone new file, the file missing", {{u"C:\\app\\f.ini.1.new", kPlain}}, {u"C:\\app\\f.ini.1.new"},
             false},
            {"a lone old file, the file missing", {{u"C:\\app\\f.ini.1.old", kPlain}}, {u"C:\\app\\f.ini.1.old"},
             false},
            {"halves of two slots, the file missing",
             {{u"C:\\app\\f.ini.1.old", kPlain}, {u"C:\\app\\f.ini.2.new", kPlain}},
             {u"C:\\app\\f.ini.1.old", u"C:\\app\\f.ini.2.new"}, false},
            // A piece goes beside the file. Without the file it may be the only copy there
            // is (directory writes that reached the disk out of order): it stays.
            {"a piece of a slot", {{u"C:\\app\\f.ini.1.part", kPlain}}, {}},
            {"a piece of a slot, the file missing", {{u"C:\\app\\f.ini.1.part", kPlain}},
             {u"C:\\app\\f.ini.1.part"}, false},
            // Every leftover of every slot goes beside the file, not only those before the
            // first free slot: a stale one would stay for ever, and one with a later clock
            // would win over a newer content were the file ever missing.
            {"leftovers past a free slot",
             {{u"C:\\app\\f.ini.2.part", kPlain}, {u"C:\\app\\f.ini.3.new", kPlain},
              {u"C:\\app\\f.ini.5.old", kPlain}, {u"C:\\app\\f.ini.98.new", kPlain},
              {u"C:\\app\\f.ini.98.old", kPlain}, {u"C:\\app\\f.ini.99.part", kPlain}},
             {}},
            // A stale pair that cannot be defused would be found before this save's own
            // pair, were it cut off: no save then.
            {"a stale pair whose new file cannot go",
             {{u"C:\\app\\f.ini.1.new", kReadOnly}, {u"C:\\app\\f.ini.1.old", kPlain}},
             {u"C:\\app\\f.ini.1.new", u"C:\\app\\f.ini.1.old"}, true, false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            if (c.fileStands)
                store->file(u"C:\\app\\f.ini", "old");
            else
                files.remove(u"C:\\app\\f.ini");
            for (const auto& [path, attributes] : c.beside) store->file(path, "theirs", attributes);
            EXPECT_EQ(write(u"C:\\app\\f.ini", "new"), c.written);
            // If the save is refused, f.ini keeps "old".
            EXPECT_EQ(content(u"C:\\app\\f.ini"), c.written ? "new" : "old");
            // f.ini always stands afterwards. In the "file missing" cases, the save itself creates
            // it.
            std::vector<Text> standing{u"C:\\app\\f.ini"};
            for (const char16_t* path : c.afterwards) {
                standing.push_back(path);
                EXPECT_EQ(content(path), "theirs");
            }
            std::sort(standing.begin(), standing.end());
            EXPECT_EQ(store->filePaths(), standing);
            for (const auto& [path, attributes] : c.beside) {
                if (!files.nameInUse(path)) continue;
                // A read-only leftover is made plain first, because a remove refuses read-only
                // files.
                store->setAttributes(path, kPlain);
                files.remove(path);
            }
        }
    }
    // With every slot taken by the pair of a cut-off save there is nowhere to write.
    files.remove(u"C:\\app\\f.ini");
    // With f.ini missing, no slot's pair may be cleared, and every slot up to kReplaceSlots is
    // taken, so replace gives no writer.
    for (int n = 1; n <= kReplaceSlots; ++n) {
        store->file(replacementNew(u"C:\\app\\f.ini", n), "x");
        store->file(replacementOld(u"C:\\app\\f.ini", n), "x");
    }
    EXPECT_FALSE(files.replace(u"C:\\app\\f.ini"));
}

TEST_P(FileSystemTest, TheNewestLeftoverOfAnySlotTakesTheNameOfAMissingFile) {
    struct File {
        const char16_t* path;
        int written;  // a larger one is later
    };
    struct Case {
        const char* name;
        std::vector<File> beside;  // each holding its own path
        const char16_t* taken;     // the one that takes the name; null for none
    } cases[] = {
        {"nothing", {}, nullptr},
        {"the user's .new and .old", {{u"C:\\app\\f.ini.new", 1}, {u"C:\\app\\f.ini.old", 2}}, nullptr},
        {"a piece", {{u"C:\\app\\f.ini.1.part", 1}}, nullptr},
        // A replacing move cut off on FAT: the old name went, the new file never came.
        {"a lone new file", {{u"C:\\app\\f.ini.1.new", 1}}, u"C:\\app\\f.ini.1.new"},
        // The 9x family's lazy writes kept only the old file's step aside.
        {"a lone old file", {{u"C:\\app\\f.ini.4.old", 1}}, u"C:\\app\\f.ini.4.old"},
        {"a slot's pair", {{u"C:\\app\\f.ini.3.old", 1}, {u"C:\\app\\f.ini.3.new", 2}}, u"C:\\app\\f.ini.3.new"},
        {"a slot's pair of one time", {{u"C:\\app\\f.ini.3.old", 1}, {u"C:\\app\\f.ini.3.new", 1}},
         u"C:\\app\\f.ini.3.new"},
        {"halves of two slots, the old one later", {{u"C:\\app\\f.ini.1.new", 1}, {u"C:\\app\\f.ini.2.old", 2}},
         u"C:\\app\\f.ini.2.old"},
        {"halves of two slots, the new one later", {{u"C:\\app\\f.ini.1.old", 1}, {u"C:\\app\\f.ini.2.new", 2}},
         u"C:\\app\\f.ini.2.new"},
        // FAT keeps the time to two seconds: of one time, a new file is the later.
        {"halves of two slots of one time", {{u"C:\\app\\f.ini.1.old", 1}, {u"C:\\app\\f.ini.2.new", 1}},
         u"C:\\app\\f.ini.2.new"},
        {"two new files, the first slot's later", {{u"C:\\app\\f.ini.1.new", 2}, {u"C:\\app\\f.ini.2.new", 1}},
         u"C:\\app\\f.ini.1.new"},
        {"a pair, and a later lone new file of another slot",
         {{u"C:\\app\\f.ini.1.old", 1}, {u"C:\\app\\f.ini.1.new", 2}, {u"C:\\app\\f.ini.2.new", 3}},
         u"C:\\app\\f.ini.2.new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Text& path : store->filePaths()) files.remove(path);
        for (const File& f : c.beside) {
            store->file(f.path, toUtf8(f.path));
            // Sets the last-write time from the case's order, so the cases with equal orders model
            // FAT's coarse clock.
            store->setWritten(f.path, f.written);
        }
        // Named first without a move, as a reader on a read-only medium takes it.
        EXPECT_EQ(files.replacementLeftover(u"C:\\app\\f.ini"), c.taken ? Text(c.taken) : Text());
        EXPECT_EQ(store->filePaths().size(), c.beside.size()) << "nothing moved by naming it";
        EXPECT_EQ(files.finishReplacement(u"C:\\app\\f.ini"), c.taken ? FinishOutcome::Finished : FinishOutcome::None);
        std::vector<Text> left;
        for (const File& f : c.beside) {
            const Text path(f.path);
            // The old half of the pair whose new half took the name goes with it.
            const bool oldHalf = c.taken && Text(c.taken).ends_with(u".new") && path.ends_with(u".old") &&
                                 path.substr(0, path.size() - 4) == Text(c.taken).substr(0, Text(c.taken).size() - 4);
            // Everything else stays: the user's .new and .old, pieces, and halves of other slots.
            if (!(c.taken && path == c.taken) && !oldHalf) left.push_back(path);
        }
        if (c.taken) {
            EXPECT_EQ(content(u"C:\\app\\f.ini"), toUtf8(c.taken));
            left.push_back(u"C:\\app\\f.ini");
        } else {
            EXPECT_FALSE(files.exists(u"C:\\app\\f.ini"));
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(store->filePaths(), left);
    }
    // A file under the name is never replaced by anything beside it.
    for (const Text& path : store->filePaths()) files.remove(path);
    // An existing f.ini is never replaced, even when slot leftovers stand beside it.
    store->file(u"C:\\app\\f.ini", "mine");
    store->file(u"C:\\app\\f.ini.1.new", "new");
    store->file(u"C:\\app\\f.ini.2.old", "old");
    EXPECT_EQ(files.replacementLeftover(u"C:\\app\\f.ini"), Text());
    EXPECT_EQ(files.finishReplacement(u"C:\\app\\f.ini"), FinishOutcome::None);
    EXPECT_EQ(content(u"C:\\app\\f.ini"), "mine");
    // A leftover that cannot take the name.
    files.remove(u"C:\\app\\f.ini");
    // With f.ini removed, the .1.new and .2.old beside it could take the name. Failing both
    // Replace and Restore makes finishing report Failed.
    files.failStep = [](FileStep s) { return s == FileStep::Replace || s == FileStep::Restore; };
    EXPECT_EQ(files.finishReplacement(u"C:\\app\\f.ini"), FinishOutcome::Failed);
    files.failStep = nullptr;
}

TEST_P(FileSystemTest, ALockIsTakenAgainWithinTheProcessAndRefusedWhereItsFileCannotBeHad) {
    {
        LockResult first = files.lock(u"C:\\app\\f.ini", 0);
        ASSERT_EQ(first.outcome, LockOutcome::Held);
        // The same name in another letter case is the same lock, and the process already holds it.
        LockResult again = files.lock(u"c:\\APP\\F.INI", 0);
        EXPECT_EQ(again.outcome, LockOutcome::Held) << "the process holds it already";
        EXPECT_TRUE(first.byteLocked && again.byteLocked) << "a byte of the lock file, for every holder";
        // The lock lives in an empty file under the name with ".lock" added.
        EXPECT_EQ(content(u"C:\\app\\f.ini.lock"), "") << "an empty lock file";
    }
    // Once both results are out of scope, the lock file is still there.
    EXPECT_TRUE(files.exists(u"C:\\app\\f.ini.lock")) << "kept for the next one";

    // The hook reports a byte lock held by another process on f.ini's lock file only, so the g.ini
    // lock is unaffected.
    files.lockedElsewhere = [](TextView path) { return path == u"C:\\app\\f.ini.lock"; };
    EXPECT_EQ(files.lock(u"C:\\app\\f.ini", 10).outcome, LockOutcome::Busy);
    EXPECT_EQ(files.lock(u"C:\\app\\g.ini", 10).outcome, LockOutcome::Held);
    files.lockedElsewhere = nullptr;

    // A lock fails when its file cannot be opened: a read-only lock file, a folder under the lock
    // file's name, a missing folder, or a UNC path.
    store->setAttributes(u"C:\\app\\f.ini.lock", kReadOnly);
    EXPECT_EQ(files.lock(u"C:\\app\\f.ini", 0).outcome, LockOutcome::Failed);
    store->folder(u"C:\\app\\h.ini.lock");
    EXPECT_EQ(files.lock(u"C:\\app\\h.ini", 0).outcome, LockOutcome::Failed);
    EXPECT_EQ(files.lock(u"C:\\gone\\f.ini", 0).outcome, LockOutcome::Failed);
    EXPECT_EQ(files.lock(u"\\\\server\\share\\f.ini", 0).outcome, LockOutcome::Failed);
}

TEST_P(FileSystemTest, ALockMeetsWhatTheSystemAnswersForReasonsOtherThanAnotherWriter) {
    {
        SCOPED_TRACE("a lock file held open without sharing for a moment");
        int tries = 0;
        // The hook answers "open elsewhere" three times and then stops. The lock retries within
        // its 1000 ms wait, so the hook is called four times: three refusals and the call that
        // succeeds.
        files.lockFileOpenElsewhere = [&tries](TextView path) {
            return path == u"C:\\app\\f.ini.lock" && ++tries <= 3;
        };
        EXPECT_EQ(files.lock(u"C:\\app\\f.ini", 1000).outcome, LockOutcome::Held) << "waited out";
        EXPECT_EQ(tries, 4);
    }
    {
        SCOPED_TRACE("a lock file held open without sharing for the whole wait");
        files.lockFileOpenElsewhere = [](TextView path) { return path == u"C:\\app\\g.ini.lock"; };
        const auto start = std::chrono::steady_clock::now();
        // Being shut out for the whole wait is reported as Busy, the same as another writer
        // holding the lock.
        EXPECT_EQ(files.lock(u"C:\\app\\g.ini", 100).outcome, LockOutcome::Busy) << "as another writer";
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100)) << "it waited";
        files.lockFileOpenElsewhere = nullptr;
    }
    {
        SCOPED_TRACE("no byte locks");
        files.byteLocksUnsupported = true;
        files.lockedElsewhere = [](TextView) { return true; };  // no byte lock is ever asked for
        LockResult held = files.lock(u"C:\\app\\h.ini", 0);
        EXPECT_EQ(held.outcome, LockOutcome::Held);
        EXPECT_FALSE(held.byteLocked) << "other writers may be under way";
        EXPECT_FALSE(files.lock(u"C:\\app\\h.ini", 0).byteLocked) << "nor for a second holder";
        EXPECT_TRUE(files.exists(u"C:\\app\\h.ini.lock")) << "the lock file is made all the same";
        EXPECT_TRUE(write(u"C:\\app\\h.ini", "written"));
        EXPECT_EQ(content(u"C:\\app\\h.ini"), "written");
        // Both hooks are reset, so the read-only-folder block below starts from a normal state.
        files.lockedElsewhere = nullptr;
        files.byteLocksUnsupported = false;
    }
    {
        SCOPED_TRACE("a read-only folder");
        store->folder(u"C:\\cd");
        store->file(u"C:\\cd\\f.ini.1.old", "old");
        store->file(u"C:\\cd\\f.ini.1.new", "new");
        store->file(u"C:\\cd\\k.ini", "k");
        const auto before = store->filePaths();
        // The folder is given in another letter case. It still matches C:\cd.
        files.readOnlyFolders = {u"c:\\CD"};
        EXPECT_EQ(files.lock(u"C:\\cd\\f.ini", 0).outcome, LockOutcome::Failed) << "no lock file can be made";
        // The folder has no f.ini, so the newer half of the slot's pair is named, and the reader
        // reads it where it lies.
        EXPECT_EQ(files.replacementLeftover(u"C:\\cd\\f.ini"), u"C:\\cd\\f.ini.1.new");
        EXPECT_EQ(content(u"C:\\cd\\f.ini.1.new"), "new") << "read where it lies";
        EXPECT_EQ(files.finishReplacement(u"C:\\cd\\f.ini"), FinishOutcome::Failed) << "nothing moves";
        EXPECT_FALSE(files.replace(u"C:\\cd\\k.ini"));
        EXPECT_FALSE(files.remove(u"C:\\cd\\k.ini"));
        EXPECT_FALSE(files.copy(u"C:\\cd\\k.ini", u"C:\\cd\\k2.ini"));
        EXPECT_TRUE(files.copy(u"C:\\cd\\k.ini", u"C:\\app\\k.ini")) << "out of it";
        EXPECT_EQ(content(u"C:\\cd\\k.ini"), "k");
        files.readOnlyFolders.clear();
        files.remove(u"C:\\app\\k.ini");
        EXPECT_EQ(store->filePaths(), before);
    }
}

// Two processes, as two file system objects over the same host folder, and one process
// that dies holding the lock.
TEST(HostLock, ExcludesOtherProcessesUntilTheLastHolderLetsGoOrTheHolderDies) {
    ProgramFolder pf;
    // A second HostFileSystem over the same host folder, mapped as drive C, stands for another
    // process.
    HostFileSystem other;
    other.mapDrive(u'C', pf.host(""));
    const Text ini = u"C:\\app\\Bramblequill.ini";
    {
        LockResult mine = pf.hp.files.lock(ini, 0);
        ASSERT_EQ(mine.outcome, LockOutcome::Held);
        LockResult inner = pf.hp.files.lock(ini, 0);
        ASSERT_EQ(inner.outcome, LockOutcome::Held);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(other.lock(ini, 100).outcome, LockOutcome::Busy);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100)) << "it waited";
        // Releasing the inner holder does not release the lock while `mine` still holds it.
        inner.lock.reset();
        EXPECT_EQ(other.lock(ini, 0).outcome, LockOutcome::Busy) << "held until the last holder goes";
    }
    {
        // Once `mine` goes out of scope, the other process can take the lock, and this process is
        // then refused.
        LockResult theirs = other.lock(ini, 0);
        ASSERT_EQ(theirs.outcome, LockOutcome::Held);
        EXPECT_EQ(pf.hp.files.lock(ini, 0).outcome, LockOutcome::Busy);
    }

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HostFileSystem files;
        files.mapDrive(u'C', pf.host(""));
        LockResult held = files.lock(ini, 0);
        const char c = held.outcome == LockOutcome::Held ? 'y' : 'n';
        // _exit leaves the child without running the parent's exit handlers or flushing its copied
        // stdio buffers. The child exits with status 2 if it cannot report, and otherwise waits in
        // pause until it is killed.
        if (::write(ready[1], &c, 1) != 1) ::_exit(2);
        ::pause();
        ::_exit(0);
    }
    KilledAtEnd holder(child);
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    // 'y' means the child holds the lock, so this process must be refused while the child lives.
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(pf.hp.files.lock(ini, 0).outcome, LockOutcome::Busy);
    holder.kill();
    // After the child is killed, the system releases its lock. A wait of up to 2000 ms gives the
    // system time to do so.
    EXPECT_EQ(pf.hp.files.lock(ini, 2000).outcome, LockOutcome::Held) << "the system let go of the dead holder's";
}

TEST_P(FileSystemTest, ACopyTakesTheContentAndTheAttributesAndRefusesWhatTheSystemRefuses) {
    store->file(u"C:\\app\\a.lnk", "shortcut", kReadOnly);
    ASSERT_TRUE(files.copy(u"C:\\app\\a.lnk", u"C:\\app\\b.lnk"));
    EXPECT_EQ(content(u"C:\\app\\b.lnk"), "shortcut");
    // The copy carries the read-only attribute, so removing it fails.
    EXPECT_FALSE(files.remove(u"C:\\app\\b.lnk")) << "the copy is read-only as its source is";
    store->setAttributes(u"C:\\app\\a.lnk", kPlain);
    // Copying onto a read-only destination is refused.
    EXPECT_FALSE(files.copy(u"C:\\app\\a.lnk", u"C:\\app\\b.lnk")) << "onto a read-only file";
    store->setAttributes(u"C:\\app\\b.lnk", kPlain);
    store->file(u"C:\\app\\a.lnk", "changed");
    // A copy never overwrites an existing file, even a plain one, so b.lnk keeps "shortcut".
    EXPECT_FALSE(files.copy(u"C:\\app\\a.lnk", u"C:\\app\\b.lnk")) << "a copy never replaces, a plain file neither";
    EXPECT_EQ(content(u"C:\\app\\b.lnk"), "shortcut");
    EXPECT_TRUE(files.nameInUse(u"C:\\app\\B.LNK"));
    // nameInUse is true for a folder too, not only for a file.
    EXPECT_TRUE(files.nameInUse(u"C:\\app"));
    EXPECT_FALSE(files.nameInUse(u"C:\\app\\c.lnk"));
    EXPECT_EQ(files.readAtMost(u"C:\\app\\b.lnk", 8), std::optional<Bytes>("shortcut"));
    // "shortcut" is 8 bytes, so a bound of 8 returns it, while a bound of 7 returns nothing rather
    // than a truncated prefix.
    EXPECT_EQ(files.readAtMost(u"C:\\app\\b.lnk", 7), std::nullopt) << "nothing of a file over the bound";
    // Only the memory store can make a file hidden, so this case runs there only.
    if (store->hasHiddenFiles()) {
        store->setAttributes(u"C:\\app\\b.lnk", kHidden);
        EXPECT_FALSE(files.copy(u"C:\\app\\a.lnk", u"C:\\app\\b.lnk")) << "onto a hidden file";
        store->setAttributes(u"C:\\app\\b.lnk", kPlain);
    }

    // The destination names the source in another letter case, so it is the same file and the copy
    // is refused.
    EXPECT_FALSE(files.copy(u"C:\\app\\a.lnk", u"c:\\APP\\A.LNK")) << "onto itself";
    EXPECT_FALSE(files.copy(u"C:\\app\\none.lnk", u"C:\\app\\c.lnk"));
    EXPECT_FALSE(files.copy(u"C:\\app", u"C:\\app\\c.lnk"));
    EXPECT_FALSE(files.copy(u"C:\\app\\a.lnk", u"C:\\app"));
    EXPECT_FALSE(files.copy(u"C:\\app\\a.lnk", u"C:\\no such folder\\c.lnk"));
    EXPECT_EQ(content(u"C:\\app\\a.lnk"), "changed");
    EXPECT_EQ(store->filePaths(), (std::vector<Text>{u"C:\\app\\a.lnk", u"C:\\app\\b.lnk"}));
}

TEST_P(FileSystemTest, ANewFileFromBytesIsMadeOnlyWhereNothingStandsAndIsNeverLeftHalfMade) {
    store->file(u"C:\\app\\a.lnk", "old");
    store->folder(u"C:\\cd");
    ASSERT_TRUE(files.writeNew(u"C:\\app\\new.lnk", "shortcut"));
    EXPECT_EQ(content(u"C:\\app\\new.lnk"), "shortcut");
    // Only C:\cd is read-only. The earlier writeNew into C:\app succeeded.
    files.readOnlyFolders = {u"C:\\cd"};
    const struct {
        const char16_t* path;
        bool failCopy;
        const char* why;
    } refused[] = {
        {u"C:\\app\\A.LNK", false, "a file stands there"},
        {u"C:\\app", false, "a folder stands there"},
        {u"C:\\cd\\b.lnk", false, "a read-only folder"},
        {u"C:\\no such folder\\b.lnk", false, "no folder"},
        {u"C:\\app\\b.lnk", true, "the system fails it"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.why);
        files.failStep = r.failCopy ? std::function<bool(FileStep)>([](FileStep s) { return s == FileStep::Copy; })
                                    : nullptr;
        EXPECT_FALSE(files.writeNew(r.path, "other"));
    }
    files.failStep = nullptr;
    files.readOnlyFolders.clear();
    EXPECT_EQ(content(u"C:\\app\\a.lnk"), "old");
    EXPECT_EQ(store->filePaths(), (std::vector<Text>{u"C:\\app\\a.lnk", u"C:\\app\\new.lnk"}));
}

TEST_P(FileSystemTest, ARemoveTakesAnyFileButAReadOnlyOne) {
    const struct {
        FileAttributes attributes;
        bool removed;
    } cases[] = {{kPlain, true}, {kReadOnly, false}, {kHidden, true}, {kSystem, true}};
    for (const auto& c : cases) {
        if (!canGive(c.attributes)) continue;
        SCOPED_TRACE(attributeName(c.attributes));
        store->file(u"C:\\app\\f.lnk", "x", c.attributes);
        // The name is given in another letter case and still finds the file. Only the read-only
        // case refuses.
        EXPECT_EQ(files.remove(u"C:\\APP\\F.LNK"), c.removed);
        EXPECT_EQ(store->filePaths().empty(), c.removed);
        if (!c.removed) store->setAttributes(u"C:\\app\\f.lnk", kPlain);
        files.remove(u"C:\\app\\f.lnk");
    }
    // A folder cannot be removed as a file, and a missing name cannot be removed.
    EXPECT_FALSE(files.remove(u"C:\\app"));
    EXPECT_FALSE(files.remove(u"C:\\app\\none.lnk"));
}

TEST_P(FileSystemTest, TheReadHookSeesEveryReadFirstAndCanFailIt) {
    store->file(u"C:\\app\\locked.ini", "x");
    store->file(u"C:\\app\\open.ini", "y");
    std::vector<Text> seen;
    // The hook records every path it sees and fails only the read of locked.ini.
    files.failRead = [&seen](TextView path) {
        seen.emplace_back(path);
        return path == u"C:\\app\\locked.ini";
    };
    EXPECT_FALSE(files.read(u"C:\\app\\locked.ini"));
    EXPECT_TRUE(files.exists(u"C:\\app\\locked.ini")) << "a locked file is still there";
    EXPECT_EQ(files.read(u"C:\\app\\open.ini"), std::optional<Bytes>("y"));
    EXPECT_FALSE(files.read(u"no drive"));
    // Even "no drive", which cannot resolve to a full path, reaches the hook, so the hook sees
    // each read before the path is resolved.
    EXPECT_EQ(seen, (std::vector<Text>{u"C:\\app\\locked.ini", u"C:\\app\\open.ini", u"no drive"}));
}

// Every TEST_P test runs once per backend, and the backend's name is used as the test-name suffix.
INSTANTIATE_TEST_SUITE_P(
    Backends, FileSystemTest,
    ::testing::Values(Backend{"Host", [] { return std::unique_ptr<Store>(std::make_unique<HostStore>()); }},
                      Backend{"Memory", [] { return std::unique_ptr<Store>(std::make_unique<MemoryStore>()); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryFileSystem, RefusesToMakeWhatNoDiskHolds) {
    MemoryFileSystem files;
    files.put(u"C:\\a\\f.txt", "x");
    // The memory store throws rather than build a layout that no disk could hold: a file over a
    // folder, a folder over a file, a wildcard name, or a file at a root.
    EXPECT_THROW(files.put(u"C:\\a", "x"), std::invalid_argument) << "a folder is there";
    EXPECT_THROW(files.makeFolder(u"C:\\a\\f.txt"), std::invalid_argument) << "a file is there";
    EXPECT_THROW(files.put(u"C:\\a\\f*.txt", "x"), std::invalid_argument);
    EXPECT_THROW(files.put(u"C:\\", "x"), std::invalid_argument);
    EXPECT_FALSE(files.setAttributes(u"C:\\a\\none.txt", kHidden));
    EXPECT_EQ(files.filePaths(), std::vector<Text>{u"C:\\a\\f.txt"});
}

}  // namespace
}  // namespace bq::test
