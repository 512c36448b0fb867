#include "platform/win32/FileSystemWin32.h"

#include <memory>
#include <string>

#include "common/ReplaceInSteps.h"
#include "platform/LockHolders.h"
#include "platform/win32/LateBound.h"
#include "platform/win32/WinCommon.h"

namespace bq::platform::win32 {

namespace {

constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// A file that must not be replaced: a read-only one, and a hidden or system one, which the
// directory lookup does not show, so the program never read it and would write over a
// file it never saw (a user's hidden settings file, emptied on the next first run).
bool isReadOnly(const std::string& path) {
    DWORD attrs = GetFileAttributesA(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES &&
           (attrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

bool isFolder(const std::string& path) {
    DWORD attrs = GetFileAttributesA(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// Readers of the settings file take no lock while it stands (the launcher, the settings
// window and bqctl read it whole and close it at once). While one holds it open the system
// refuses to move a file over it or it away: a save waits such a moment out, for up to
// two seconds, instead of failing.
template <class Move>
bool movePatiently(Move move) {
    for (int tries = 1;; ++tries) {
        if (move()) return true;
        const DWORD error = GetLastError();
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED && error != ERROR_LOCK_VIOLATION) ||
            tries >= 100)
            return false;
        Sleep(20);
    }
}

// The moves of a replacement in steps, where no move replaces a file (the 9x family).
class AnsiMoves final : public FileMoves {
public:
    bool exists(const Text& path) override { return GetFileAttributesA(ansi(path).c_str()) != INVALID_FILE_ATTRIBUTES; }
    bool move(const Text& from, const Text& to) override {
        const std::string source = ansi(from), target = ansi(to);
        return movePatiently([&] { return MoveFileA(source.c_str(), target.c_str()) != 0; });
    }
    bool remove(const Text& path) override { return DeleteFileA(ansi(path).c_str()) != 0; }
    // The directory lookup's last-write time: every system has it, and a move keeps it.
    std::uint64_t written(const Text& path) override {
        WIN32_FIND_DATAA found{};
        HANDLE search = FindFirstFileA(ansi(path).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return 0;
        FindClose(search);
        return (std::uint64_t{found.ftLastWriteTime.dwHighDateTime} << 32) | found.ftLastWriteTime.dwLowDateTime;
    }
    // One listing of "<target>.*": each name "<target's name>.<n>.part|new|old" gives its
    // slot. A folder that cannot be listed gives every slot.
    std::vector<int> slotsInUse(const Text& target) override {
        const std::string pattern = ansi(target) + ".*";
        // The name is cut from the path before it is converted: a trail byte of the code
        // page may look like a backslash.
        const Text::size_type slash = target.find_last_of(u"\\/:");
        const std::string base = ansi(target.substr(slash == Text::npos ? 0 : slash + 1));
        WIN32_FIND_DATAA found{};
        HANDLE search = FindFirstFileA(pattern.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return {};
            return FileMoves::slotsInUse(target);
        }
        std::vector<bool> inUse(kReplaceSlots + 1, false);
        do {
            const std::string name = found.cFileName;
            const std::string::size_type kindDot = name.rfind('.');
            if (kindDot == std::string::npos || kindDot == 0) continue;
            const std::string kind = name.substr(kindDot + 1);
            if (lstrcmpiA(kind.c_str(), "part") != 0 && lstrcmpiA(kind.c_str(), "new") != 0 &&
                lstrcmpiA(kind.c_str(), "old") != 0)
                continue;
            const std::string::size_type slotDot = name.rfind('.', kindDot - 1);
            if (slotDot == std::string::npos || slotDot + 1 == kindDot || kindDot - slotDot > 3) continue;
            const std::string digits = name.substr(slotDot + 1, kindDot - slotDot - 1);
            if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
            if (lstrcmpiA(name.substr(0, slotDot).c_str(), base.c_str()) != 0) continue;
            const int n = std::stoi(digits);
            if (n >= 1 && n <= kReplaceSlots) inUse[n] = true;
        } while (FindNextFileA(search, &found));
        const DWORD error = GetLastError();
        FindClose(search);
        if (error != ERROR_NO_MORE_FILES) return FileMoves::slotsInUse(target);
        std::vector<int> slots;
        for (int n = 1; n <= kReplaceSlots; ++n)
            if (inUse[n]) slots.push_back(n);
        return slots;
    }
};

// Writes the new content into a file of its own beside the target, which takes the slot's
// ".new" once whole; the target is touched only by the final moves, so a failure anywhere
// before leaves the old file as it was.
class ReplacingWriter final : public FileWriter {
public:
    ReplacingWriter(Text target, int slot, Replacing how, OwnedFile file)
        : target_(std::move(target)), temp_(replacementPart(target_, slot)), slot_(slot), how_(how),
          file_(std::move(file)) {}

    ~ReplacingWriter() override {
        if (!committed_) discard();
    }

    bool write(std::string_view bytes) override {
        if (!file_ || failed_) return false;
        while (!bytes.empty()) {
            DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
            DWORD done = 0;
            if (!WriteFile(file_.get(), bytes.data(), chunk, &done, nullptr) || done == 0) {
                failed_ = true;
                return false;
            }
            bytes.remove_prefix(done);
        }
        return true;
    }

    bool commit() override {
        if (committed_ || !file_ || failed_) return false;
        bool flushed = FlushFileBuffers(file_.get()) != 0;
        file_.reset();  // closed before the move: the system moves no open file
        // MoveFileEx is not trusted to refuse a read-only target everywhere.
        if (!flushed) {
            discard();
            return false;
        }
        // Whole and closed: from now on under the name a reader may take.
        const Text fresh = replacementNew(target_, slot_);
        AnsiMoves moves;
        if (!moves.move(temp_, fresh)) {
            discard();
            return false;
        }
        temp_ = fresh;
        if (isReadOnly(ansi(target_))) {
            discard();
            return false;
        }
        if (how_ == Replacing::NoFile) {
            // The first file: a plain move, which never takes the name of a file that
            // appeared meanwhile.
            committed_ = moves.move(temp_, target_);
        } else if (const auto moveEx = nt().MoveFileExA) {
            const std::string source = ansi(temp_), target = ansi(target_);
            committed_ = movePatiently([&] {
                return moveEx(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
            });
        } else {
            const StepsOutcome done = replaceInSteps(moves, target_, slot_);
            committed_ = done == StepsOutcome::Replaced;
            // The pair of the slot stands for the reader: the new file is its half.
            if (done == StepsOutcome::LeftForReader) {
                failed_ = true;
                return false;
            }
        }
        // A failed move takes the new file away only where the target is seen standing: a
        // replace made as a delete and a rename (FAT, some redirectors) may have removed the
        // old name before it failed, and the new file is then the only copy, the reader's.
        if (!committed_) {
            if (GetFileAttributesA(ansi(target_).c_str()) != INVALID_FILE_ATTRIBUTES)
                discard();
            else
                failed_ = true;
        }
        return committed_;
    }

private:
    void discard() {
        if (failed_ && !file_) return;  // already taken away, or left for the reader
        file_.reset();
        DeleteFileA(ansi(temp_).c_str());
        failed_ = true;
    }

    Text target_;
    Text temp_;
    int slot_;
    Replacing how_;
    OwnedFile file_;
    bool committed_ = false;
    bool failed_ = false;
};

// A lock file's byte 0 locked through one handle. LockFile is the call both families
// have; it does not wait, so the wait polls.
class LockedFile final : public FileLock {
public:
    explicit LockedFile(OwnedFile file) : file_(std::move(file)) {}
    ~LockedFile() override { UnlockFile(file_.get(), 0, 0, 1, 0); }

private:
    OwnedFile file_;
};

// The locks this process holds, by the lock file's path in upper case: LockFile refuses
// a second lock of the same byte through another handle of the same process as well.
LockHolders<std::string>& heldLocks() {
    static LockHolders<std::string> held;
    return held;
}

}  // namespace

bool FileSystemWin32::exists(TextView path) const {
    if (path.empty()) return false;
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA(ansi(path).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return (found.dwFileAttributes & kNotAFile) == 0;
}

void FileSystemWin32::failCriticalErrors() {
    if (nt().SetThreadErrorMode) {
        DWORD previous = 0;
        if (nt().SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous)) {
            SetErrorMode(SetErrorMode(0) & ~static_cast<UINT>(SEM_FAILCRITICALERRORS));
            return;
        }
    }
    SetErrorMode(SetErrorMode(SEM_FAILCRITICALERRORS) | SEM_FAILCRITICALERRORS);
}

Lookup FileSystemWin32::lookUp(TextView path) const {
    if (path.empty()) return Lookup::Failed;
    if (GetFileAttributesA(ansi(path).c_str()) != INVALID_FILE_ATTRIBUTES) return Lookup::Found;
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND: return Lookup::FileNotFound;
    case ERROR_PATH_NOT_FOUND: return Lookup::PathNotFound;
    case ERROR_INVALID_DRIVE: return Lookup::InvalidDrive;
    case ERROR_NOT_READY: return Lookup::NotReady;
    case ERROR_ACCESS_DENIED: return Lookup::AccessDenied;
    case ERROR_SHARING_VIOLATION: return Lookup::SharingViolation;
    case ERROR_DRIVE_LOCKED: return Lookup::DriveLocked;
    default: return Lookup::Failed;
    }
}

std::optional<Bytes> FileSystemWin32::readAtMost(TextView path, std::uint64_t maxBytes) const {
    OwnedFile file(CreateFileA(ansi(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    DWORD high = 0;
    DWORD low = GetFileSize(file.get(), &high);
    if ((low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0 || low > maxBytes) return std::nullopt;
    Bytes content(low, '\0');
    std::size_t at = 0;
    while (at < content.size()) {
        DWORD done = 0;
        if (!ReadFile(file.get(), content.data() + at, static_cast<DWORD>(content.size() - at), &done, nullptr))
            return std::nullopt;
        if (done == 0) break;  // the file shrank meanwhile
        at += done;
    }
    content.resize(at);
    return content;
}

std::unique_ptr<FileWriter> FileSystemWin32::replace(TextView path, Replacing how, Writers writers) {
    const std::string target = ansi(path);
    if (target.empty() || isReadOnly(target) || isFolder(target)) return nullptr;
    AnsiMoves moves;
    const int slot = freeReplacementSlot(moves, Text(path), writers == Writers::Alone);
    if (slot == 0) return nullptr;
    // CREATE_NEW: the name is free now, and a file that stands there after all is never
    // written over.
    OwnedFile file(CreateFileA(ansi(replacementPart(Text(path), slot)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return nullptr;
    return std::make_unique<ReplacingWriter>(Text(path), slot, how, std::move(file));
}

FinishOutcome FileSystemWin32::finishReplacement(TextView path) {
    AnsiMoves moves;
    return finishInterrupted(moves, Text(path));
}

Text FileSystemWin32::replacementLeftover(TextView path) {
    AnsiMoves moves;
    return newestLeftover(moves, Text(path));
}

LockResult FileSystemWin32::lock(TextView path, std::uint32_t waitMs) {
    const std::string file = ansi(Text(path) + kLockSuffix);
    std::string key = file;
    CharUpperBuffA(key.data(), static_cast<DWORD>(key.size()));
    return heldLocks().hold(key, [&]() -> LockResult {
        const DWORD start = GetTickCount();
        // Read and write, no sharing of deletion: a read-only lock file is refused, as the
        // program writes nothing where it cannot replace a file. A program that holds the
        // lock file open without sharing it (a virus scanner looking at it) is waited out
        // as another writer is.
        OwnedFile handle;
        for (;;) {
            handle = OwnedFile(CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
            if (handle) break;
            if (GetLastError() != ERROR_SHARING_VIOLATION) return {};
            if (GetTickCount() - start >= waitMs) return {LockOutcome::Busy, nullptr};
            Sleep(10);
        }
        while (!LockFile(handle.get(), 0, 0, 1, 0)) {
            const DWORD error = GetLastError();
            // A file system without byte locks (some network redirectors): the program
            // writes through names of its own and takes away no other save's files.
            if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION)
                return {LockOutcome::Held, std::make_unique<FileLock>(), false};
            if (error != ERROR_LOCK_VIOLATION && error != ERROR_SHARING_VIOLATION) return {};
            if (GetTickCount() - start >= waitMs) return {LockOutcome::Busy, nullptr};
            Sleep(10);
        }
        return {LockOutcome::Held, std::make_unique<LockedFile>(std::move(handle)), true};
    });
}

bool FileSystemWin32::copy(TextView from, TextView to) {
    return CopyFileA(ansi(from).c_str(), ansi(to).c_str(), TRUE) != 0;
}

bool FileSystemWin32::writeNew(TextView path, std::string_view bytes) {
    const std::string name = ansi(path);
    HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool whole = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0 &&
                       written == bytes.size();
    const bool closed = CloseHandle(file) != 0;
    if (whole && closed) return true;
    DeleteFileA(name.c_str());
    return false;
}

bool FileSystemWin32::remove(TextView path) { return DeleteFileA(ansi(path).c_str()) != 0; }

// On the NT family the wide call finds a name that the code page cannot hold, which is
// where a short name is wanted; the 9x family's names are all in the code page.
std::optional<Text> FileSystemWin32::shortPath(TextView path) const {
    if (const auto shortWide = nt().GetShortPathNameW) {
        const std::wstring longPath = wide(path);
        const std::wstring found =
            filledPath<wchar_t>([&](wchar_t* b, DWORD n) { return shortWide(longPath.c_str(), b, n); });
        if (found.empty()) return std::nullopt;
        return fromWide(found);
    }
    const std::string longPath = ansi(path);
    const std::string found =
        filledPath<char>([&](char* b, DWORD n) { return GetShortPathNameA(longPath.c_str(), b, n); });
    if (found.empty()) return std::nullopt;
    return fromAnsi(found);
}

FileStamp FileSystemWin32::stamp(TextView path) const {
    // One question to the system, looked up at run time: Windows 95 does not have it, and
    // there nothing is ever known.
    using GetAttributes = BOOL(WINAPI*)(LPCSTR, GET_FILEEX_INFO_LEVELS, LPVOID);
    static const auto getAttributes = reinterpret_cast<GetAttributes>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFileAttributesExA")));
    FileStamp out;
    if (!getAttributes || path.empty()) return out;
    // A drive without a medium answers "not ready" instead of asking the user for a disk:
    // the program's error mode says so (failCriticalErrors).
    WIN32_FILE_ATTRIBUTE_DATA found{};
    if (getAttributes(ansi(path).c_str(), GetFileExInfoStandard, &found)) {
        out.state = FileStamp::State::Present;
        out.size = (std::uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
        out.written = (std::uint64_t{found.ftLastWriteTime.dwHighDateTime} << 32) | found.ftLastWriteTime.dwLowDateTime;
        out.identity = (std::uint64_t{found.ftCreationTime.dwHighDateTime} << 32) | found.ftCreationTime.dwLowDateTime;
        out.attributes = found.dwFileAttributes;
    } else {
        // Anything but "no such file or folder" stays Unknown: a drive that is not ready, a
        // network path that cannot be reached, a name the system refuses.
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) out.state = FileStamp::State::Missing;
    }
    return out;
}

DriveKind FileSystemWin32::driveKind(TextView root) const {
    switch (GetDriveTypeA(ansi(root).c_str())) {
    case DRIVE_NO_ROOT_DIR: return DriveKind::NoRoot;
    case DRIVE_REMOVABLE: return DriveKind::Removable;
    case DRIVE_FIXED: return DriveKind::Fixed;
    case DRIVE_REMOTE: return DriveKind::Remote;
    case DRIVE_CDROM: return DriveKind::CdRom;
    case DRIVE_RAMDISK: return DriveKind::RamDisk;
    default: return DriveKind::Unknown;
    }
}

Text FileSystemWin32::workingFolder() const {
    return fromAnsi(filledPath<char>([](char* buf, DWORD size) { return GetCurrentDirectoryA(size, buf); }));
}

}  // namespace bq::platform::win32
