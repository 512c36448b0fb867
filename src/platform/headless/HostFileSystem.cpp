/*
 * Serves the simulated file system's storage operations from host folders. Each Windows path is
 * turned into a host path through the drive map, and each name is matched ignoring letter case;
 * the overrides then act on that path with POSIX calls. A new file is written through a Pending
 * object that holds a descriptor opened with O_EXCL. Closing it runs fsync, and destroying it
 * unlinks the file unless it was kept. A lock is an open file description lock on byte 0, and the
 * HostLock holding it owns its descriptor. windowsPath goes the other way, matching a host path
 * against the prefixes of the mapped folders.
 */
#include "platform/headless/HostFileSystem.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <fstream>
#include <iterator>

namespace bq::platform::headless {

namespace fs = std::filesystem;

// A file written beside its target under a name of its own.
class HostFileSystem::Pending final : public PendingFile {
public:
    Pending(fs::path temp, int fd) : temp_(std::move(temp)), fd_(fd) {}
    ~Pending() override {
        if (fd_ >= 0) ::close(fd_);
        // Any piece that was never kept, whether failed or abandoned, leaves no file behind.
        if (!kept()) ::unlink(temp_.c_str());
    }
    bool append(std::string_view bytes) override {
        const char* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            // write may take fewer bytes than asked, so the loop goes on from where it stopped:
            // with 10 bytes and a first return of 4, the next call gets the other 6.
            ssize_t n = ::write(fd_, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        return true;
    }
    bool close() override {
        // fsync runs first so the bytes are on disk before a later rename makes the file visible.
        // fd_ is set to -1 before close so the destructor never closes it a second time, even when
        // close fails.
        if (::fsync(fd_) != 0) return false;
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    fs::path temp_;
    int fd_;
};

void HostFileSystem::mapDrive(char16_t letter, fs::path hostFolder) {
    // fullPath upper-cases the drive, so the key is upper-cased too; 'z' and 'Z' then name one
    // mapping.
    drives_[upperAscii(Text(1, letter))[0]] = std::move(hostFolder);
}

fs::path HostFileSystem::hostPath(TextView windowsPath) const {
    const auto full = fullPath(windowsPath);
    if (!full) return {};
    auto it = drives_.find((*full)[0]);
    if (it == drives_.end()) return {};
    // Windows finds names in any letter case: take each part as it is when it exists,
    // else the entry of the folder that differs from it only in case.
    fs::path out = it->second;
    // substr(3) skips "C:\"; for the root itself rest is empty, and the result is the mapped
    // folder.
    std::string rest = toUtf8(TextView(*full).substr(3));
    std::size_t start = 0;
    while (start < rest.size()) {
        std::size_t end = rest.find('\\', start);
        if (end == std::string::npos) end = rest.size();
        std::string part = rest.substr(start, end - start);
        start = end + 1;
        std::error_code ec;
        fs::path exact = out / part;
        // A part that matches no entry stays as written, so a file about to be made takes the
        // program's letter case. Among entries that differ only in case, the first one the
        // iterator yields wins.
        if (!fs::exists(exact, ec) && fs::is_directory(out, ec)) {
            for (const auto& e : fs::directory_iterator(out, ec)) {
                if (equalIgnoringCase(fromUtf8(e.path().filename().string()), fromUtf8(part))) {
                    exact = e.path();
                    break;
                }
            }
        }
        out = exact;
    }
    return out;
}

Text HostFileSystem::windowsPath(const fs::path& host) const {
    // lexically_normal puts "a/../b" and relative paths into the form the roots are in; symbolic
    // links are not resolved.
    std::string h = fs::absolute(host).lexically_normal().string();
    for (const auto& [letter, folder] : drives_) {
        std::string root = fs::absolute(folder).lexically_normal().string();
        // A mapping onto "/" becomes "", so every absolute path matches it: "/home/a" gives
        // "Z:\home\a".
        if (!root.empty() && root.back() == '/') root.pop_back();
        // The "/" after the root keeps "/data2" from counting as lying under "/data".
        if (h == root || h.rfind(root + "/", 0) == 0) {
            std::string rest = h.substr(root.size());
            for (auto& c : rest)
                if (c == '/') c = '\\';
            if (rest.empty()) rest.assign(1, '\\');
            return Text(1, letter) + u":" + fromUtf8(rest);
        }
    }
    return {};
}

std::optional<HostFileSystem::Entry> HostFileSystem::find(const Text& full) const {
    const fs::path p = hostPath(full);
    struct stat st {};
    if (p.empty() || ::stat(p.c_str(), &st) != 0) return std::nullopt;
    Entry e;
    e.folder = S_ISDIR(st.st_mode);
    // The owner's write bit stands for the inverse of the read-only attribute.
    e.attributes.readOnly = (st.st_mode & S_IWUSR) == 0;
    e.size = static_cast<std::uint64_t>(st.st_size);
    // Nanoseconds since the epoch: 2 s and 5 ns give 2000000005.
    e.written = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u + static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
    e.identity = static_cast<std::uint64_t>(st.st_ino);  // a file put in its place has another
    return e;
}

std::optional<Bytes> HostFileSystem::load(const Text& full) const {
    std::ifstream in(hostPath(full), std::ios::binary);
    if (!in) return std::nullopt;
    Bytes content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // bad() is set only by a read error; reaching the end sets eof, which is not a failure.
    if (in.bad()) return std::nullopt;
    return content;
}

std::unique_ptr<HostFileSystem::PendingFile> HostFileSystem::create(const Text& temp) {
    fs::path path = hostPath(temp);
    if (path.empty()) return nullptr;
    // O_EXCL makes the call fail when the name already exists, so a piece never writes into a file
    // that is there.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    return std::make_unique<Pending>(std::move(path), fd);
}

namespace {
// Closing the one descriptor of an open file description lock lets it go.
class HostLock final : public FileLock {
public:
    explicit HostLock(int fd) : fd_(fd) {}
    ~HostLock() override { ::close(fd_); }

private:
    int fd_;
};
}  // namespace

LockResult HostFileSystem::acquireLock(const Text& full, std::uint32_t waitMs) {
    LockResult out;
    const fs::path path = hostPath(full);
    if (path.empty()) return out;
    // O_CREAT makes the lock file when it is missing. A write lock (F_WRLCK) needs a descriptor
    // open for writing.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return out;
    struct flock byte {};
    byte.l_type = F_WRLCK;
    byte.l_whence = SEEK_SET;
    byte.l_start = 0;
    byte.l_len = 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // F_OFD_SETLK does not block, so the loop polls every 5 ms until waitMs is spent; with
        // waitMs 0 there is one try before Busy.
        if (::fcntl(fd, F_OFD_SETLK, &byte) == 0) {
            out.outcome = LockOutcome::Held;
            out.lock = std::make_unique<HostLock>(fd);
            out.byteLocked = true;
            return out;
        }
        // Any other error leaves the outcome neither Held nor Busy.
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            out.outcome = LockOutcome::Busy;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fd);
    return out;
}

bool HostFileSystem::moveFile(const Text& from, const Text& to, bool replacing) {
    const fs::path source = hostPath(from), target = hostPath(to);
    if (source.empty() || target.empty()) return false;
    // RENAME_NOREPLACE makes the rename fail when the target exists.
    return ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), replacing ? 0 : RENAME_NOREPLACE) == 0;
}

bool HostFileSystem::copyFile(const Text& from, const Text& to) {
    const fs::path src = hostPath(from), dst = hostPath(to);
    if (src.empty() || dst.empty()) return false;
    std::error_code ec;
    if (fs::equivalent(src, dst, ec)) return false;  // two names of one file: the copy would empty it
    // With copy_options::none the copy fails when dst already exists.
    return fs::copy_file(src, dst, fs::copy_options::none, ec) && !ec;
}

bool HostFileSystem::removeFile(const Text& full) {
    std::error_code ec;
    return fs::remove(hostPath(full), ec);
}

}  // namespace bq::platform::headless
