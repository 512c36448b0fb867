#include "platform/headless/HostFileSystem.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "common/ReplaceInSteps.h"

namespace bq::platform::headless {

namespace fs = std::filesystem;

namespace {
char16_t upperDrive(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool isReadOnly(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return false;
    // The owner's write bit stands for the inverse of the read-only attribute.
    return (st.st_mode & S_IWUSR) == 0;
}

// The moves of the stepwise replacement on the host, each failing as a 9x system's would
// and at the step a test names. A move never replaces: 9x has no move that does.
class HostMoves final : public FileMoves {
public:
    explicit HostMoves(const HostFileSystem& owner) : owner_(owner) {}
    bool exists(const Text& path) override {
        std::error_code ec;
        return fs::exists(owner_.hostPath(path), ec);
    }
    bool move(const Text& from, const Text& to) override {
        const FileStep step = endsWith(to, kOldSuffix) ? FileStep::StepAside
                              : endsWith(from, kOldSuffix) ? FileStep::Restore
                                                           : FileStep::Replace;
        if (owner_.fails(step)) return false;
        const fs::path source = owner_.hostPath(from), target = owner_.hostPath(to);
        return ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
    }
    bool remove(const Text& path) override {
        if (owner_.fails(FileStep::RemoveOld)) return false;
        return ::unlink(owner_.hostPath(path).c_str()) == 0;
    }

private:
    static bool endsWith(const Text& text, TextView suffix) {
        return text.size() >= suffix.size() && TextView(text).substr(text.size() - suffix.size()) == suffix;
    }
    const HostFileSystem& owner_;
};

class HostFileWriter final : public FileWriter {
public:
    HostFileWriter(Text target, Text temp, int fd, const HostFileSystem& owner)
        : windowsTarget_(std::move(target)), windowsTemp_(std::move(temp)), target_(owner.hostPath(windowsTarget_)),
          temp_(owner.hostPath(windowsTemp_)), fd_(fd), owner_(owner) {}
    ~HostFileWriter() override {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_) ::unlink(temp_.c_str());
    }
    bool write(std::string_view bytes) override {
        if (failed_ || fd_ < 0) return false;
        if (owner_.fails(FileStep::Write)) return fail();
        const char* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            ssize_t n = ::write(fd_, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail();
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        return true;
    }
    bool commit() override {
        if (failed_ || fd_ < 0) return false;
        if (owner_.fails(FileStep::Flush) || ::fsync(fd_) != 0) return fail();
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) return fail();
        if (isReadOnly(target_)) return fail();
        if (!owner_.replacesInOneStep) {
            HostMoves moves(owner_);
            if (!replaceInSteps(moves, windowsTarget_, windowsTemp_)) return fail();
        } else if (owner_.fails(FileStep::Replace) || ::rename(temp_.c_str(), target_.c_str()) != 0) {
            return fail();
        }
        committed_ = true;
        return true;
    }

private:
    bool fail() {
        failed_ = true;
        return false;
    }
    Text windowsTarget_, windowsTemp_;
    fs::path target_, temp_;
    int fd_;
    const HostFileSystem& owner_;
    bool failed_ = false;
    bool committed_ = false;
};
}  // namespace

std::function<bool(FileStep)> failingAt(FileStep step, int nth) {
    auto seen = std::make_shared<int>(0);
    return [step, nth, seen](FileStep s) {
        if (s == FileStep::Create) *seen = 0;
        return s == step && ++*seen == nth;
    };
}

void HostFileSystem::mapDrive(char16_t letter, fs::path hostFolder) { drives_[upperDrive(letter)] = std::move(hostFolder); }

fs::path HostFileSystem::hostPath(TextView windowsPath) const {
    if (windowsPath.size() < 2 || windowsPath[1] != u':') return {};
    auto it = drives_.find(upperDrive(windowsPath[0]));
    if (it == drives_.end()) return {};
    // Windows finds names in any letter case: take each part as it is when it exists,
    // else the entry of the folder that differs from it only in case.
    fs::path out = it->second;
    std::string rest = toUtf8(windowsPath.substr(2));
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find('\\', start);
        if (end == std::string::npos) end = rest.size();
        std::string part = rest.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        std::error_code ec;
        fs::path exact = out / part;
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
    std::string h = fs::absolute(host).lexically_normal().string();
    for (const auto& [letter, folder] : drives_) {
        std::string root = fs::absolute(folder).lexically_normal().string();
        if (!root.empty() && root.back() == '/') root.pop_back();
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

bool HostFileSystem::exists(TextView path) const {
    heard(path);
    fs::path p = hostPath(path);
    if (p.empty()) return false;
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

std::optional<Bytes> HostFileSystem::read(TextView path) const {
    heard(path);
    fs::path p = hostPath(path);
    if (p.empty() || (failRead && failRead(path))) return std::nullopt;
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    Bytes content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return content;
}

std::unique_ptr<FileWriter> HostFileSystem::replace(TextView path) {
    heard(path);
    fs::path target = hostPath(path);
    if (target.empty() || isReadOnly(target) || fails(FileStep::Create)) return nullptr;
    const Text temp = Text(path) + kNewSuffix;
    int fd = ::open(hostPath(temp).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    return std::make_unique<HostFileWriter>(Text(path), temp, fd, *this);
}

bool HostFileSystem::copy(TextView from, TextView to) {
    heard(from);
    heard(to);
    fs::path src = hostPath(from), dst = hostPath(to);
    if (src.empty() || dst.empty()) return false;
    std::error_code ec;
    if (fs::equivalent(src, dst, ec)) return false;  // copying a file onto itself would empty it
    if (isReadOnly(dst)) return false;
    return fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec) && !ec;
}

bool HostFileSystem::remove(TextView path) {
    heard(path);
    fs::path p = hostPath(path);
    if (p.empty()) return false;
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return false;
    return fs::remove(p, ec);
}

FileStamp HostFileSystem::stamp(TextView path) const {
    heard(path);
    FileStamp out;
    if (path.size() < 2 || path[1] != u':' || path.find_first_of(u"*?") != TextView::npos) return out;
    const fs::path p = hostPath(path);
    struct stat st {};
    if (p.empty() || ::stat(p.c_str(), &st) != 0) {
        if (p.empty() || errno == ENOENT || errno == ENOTDIR) out.state = FileStamp::State::Missing;
        return out;
    }
    out.state = FileStamp::State::Present;
    out.size = static_cast<std::uint64_t>(st.st_size);
    out.written = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u + static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
    out.identity = static_cast<std::uint64_t>(st.st_ino);
    out.attributes = S_ISDIR(st.st_mode) ? 0x10u : 0u;  // FILE_ATTRIBUTE_DIRECTORY
    return out;
}

}  // namespace bq::platform::headless
