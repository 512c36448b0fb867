#include "platform/headless/SimulatedFileSystem.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "common/ReplaceInSteps.h"

namespace bq::platform::headless {

namespace {

bool isLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Characters the system refuses in a name (a wildcard in a lookup matches rather than
// fails there, but no file is named by it).
bool badNameCharacter(char16_t c) { return c < 0x20 || TextView(u"<>:\"|?*").find(c) != TextView::npos; }

bool refusesWriting(const FileAttributes& a) { return a.readOnly || a.hidden || a.system; }

// True when `path` is `folder` or lies under it, in any letter case.
bool startsWithPath(TextView path, TextView folder) {
    return path.size() >= folder.size() && equalIgnoringCase(path.substr(0, folder.size()), folder) &&
           (path.size() == folder.size() || path[folder.size()] == u'\\');
}

}  // namespace

std::function<bool(FileStep)> failingAt(FileStep step, int nth) {
    auto seen = std::make_shared<int>(0);
    return [step, nth, seen](FileStep s) {
        if (s == FileStep::Create) *seen = 0;
        return s == step && ++*seen == nth;
    };
}

std::optional<Text> SimulatedFileSystem::fullPath(TextView path) const {
    if (path.empty()) return std::nullopt;
    Text p(path);
    for (auto& c : p)
        if (c == u'/') c = u'\\';
    if (p.size() >= 2 && p[0] == u'\\' && p[1] == u'\\') return std::nullopt;  // a network path

    Text drive;  // "C:"
    Text rest;
    if (p.size() >= 2 && p[1] == u':' && isLetter(p[0])) {
        drive = upperAscii(p.substr(0, 2));
        rest = p.substr(2);
        // "C:name" is relative to the drive's current folder: the program's own, if on that drive.
        if (rest.empty() || rest[0] != u'\\') {
            const bool here = upperAscii(currentFolder.substr(0, 2)) == drive;
            rest = (here ? currentFolder.substr(2) : Text()) + u"\\" + rest;
        }
    } else {
        if (currentFolder.size() < 2 || currentFolder[1] != u':') return std::nullopt;
        drive = upperAscii(currentFolder.substr(0, 2));
        rest = p[0] == u'\\' ? p : currentFolder.substr(2) + u"\\" + p;
    }

    std::vector<Text> names;
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find(u'\\', start);
        if (end == Text::npos) end = rest.size();
        Text name = rest.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == u".") continue;
        if (name == u"..") {
            if (!names.empty()) names.pop_back();
            continue;
        }
        for (char16_t c : name)
            if (badNameCharacter(c)) return std::nullopt;
        names.push_back(std::move(name));
    }
    // The system drops the dots and blanks that end the last name: "a.txt." is "a.txt".
    if (!names.empty()) {
        Text& last = names.back();
        while (!last.empty() && (last.back() == u'.' || last.back() == u' ')) last.pop_back();
        if (last.empty()) names.pop_back();
    }

    Text full = drive;
    if (names.empty()) return full + u"\\";
    for (const Text& name : names) full += u"\\" + name;
    return longForm(std::move(full));
}

void SimulatedFileSystem::giveShortName(TextView longPath, TextView shortPath) {
    shortNames_.emplace_back(Text(longPath), Text(shortPath));
}

Text SimulatedFileSystem::longForm(Text path) const {
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& [longName, shortName] : shortNames_) {
            if (startsWithPath(path, shortName) && !startsWithPath(path, longName)) {
                path.replace(0, shortName.size(), longName);
                changed = true;
            }
        }
    }
    return path;
}

std::optional<Text> SimulatedFileSystem::shortPath(TextView path) const {
    heard(path);
    const auto full = fullPath(path);
    if (!full || !find(*full)) return std::nullopt;
    Text out = *full;
    // The longest long name first, so that a short folder inside a short folder is taken
    // whole before its parent.
    auto names = shortNames_;
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& [longName, shortName] : names)
        if (startsWithPath(out, longName)) out.replace(0, longName.size(), shortName);
    return out;
}

std::optional<Text> SimulatedFileSystem::parentOf(const Text& full) {
    const std::size_t at = full.rfind(u'\\');
    if (at == Text::npos || at + 1 == full.size()) return std::nullopt;  // "C:\"
    return at == 2 ? full.substr(0, 3) : full.substr(0, at);
}

bool SimulatedFileSystem::writable(const Text& full) const {
    const auto entry = find(full);
    return !entry || (!entry->folder && !refusesWriting(entry->attributes));
}

bool SimulatedFileSystem::removable(const Text& full) const {
    const auto entry = find(full);
    return entry && !entry->folder && !entry->attributes.readOnly && !onReadOnlyMedium(full);
}

bool SimulatedFileSystem::onReadOnlyMedium(const Text& full) const {
    return std::any_of(readOnlyFolders.begin(), readOnlyFolders.end(), [&](const Text& folder) {
        const auto f = fullPath(folder);
        return f && startsWithPath(full, *f);
    });
}

bool SimulatedFileSystem::moveAsSystem(const Text& from, const Text& to, bool replacing) {
    if (onReadOnlyMedium(from) || onReadOnlyMedium(to)) return false;
    if (!replacing || !replacesAsFat || !find(to) || !find(from)) return moveRecorded(from, to, replacing);
    if (!writable(to) || !removeRecorded(to)) return false;
    replacesAsFat();
    return !fails(FileStep::RenameAfterRemoval) && moveRecorded(from, to, false);
}

bool SimulatedFileSystem::moveRecorded(const Text& from, const Text& to, bool replacing) {
    if (!recordDirectoryChanges) return moveFile(from, to, replacing);
    const auto content = load(from), before = load(to);
    if (!moveFile(from, to, replacing)) return false;
    recorded_.push_back({from, content, std::nullopt});
    recorded_.push_back({to, before, content});
    return true;
}

bool SimulatedFileSystem::removeRecorded(const Text& full) {
    if (!recordDirectoryChanges) return removeFile(full);
    const auto before = load(full);
    if (!removeFile(full)) return false;
    recorded_.push_back({full, before, std::nullopt});
    return true;
}

void SimulatedFileSystem::dropDirectoryChanges(const std::function<bool(std::size_t)>& dropped) {
    // Each name as the last kept change left it; a name none of whose changes is kept as it
    // was before the first.
    std::vector<std::pair<Text, std::optional<Bytes>>> names;
    for (std::size_t i = 0; i < recorded_.size(); ++i) {
        const DirectoryChange& change = recorded_[i];
        auto it = std::find_if(names.begin(), names.end(), [&](const auto& n) { return n.first == change.path; });
        if (it == names.end()) it = names.insert(names.end(), {change.path, change.before});
        if (!dropped(i)) it->second = change.after;
    }
    recorded_.clear();
    for (const auto& [path, content] : names) {
        if (load(path) == content) continue;
        if (find(path)) removeFile(path);
        if (!content) continue;
        auto made = create(path);
        if (!made || !made->append(*content) || !made->close()) continue;
        made->keep();
    }
}

bool SimulatedFileSystem::exists(TextView path) const {
    heard(path);
    if (refusedLookup(path)) return false;
    const auto full = fullPath(path);
    if (!full) return false;
    const auto entry = find(*full);
    return entry && !entry->folder && !entry->attributes.hidden && !entry->attributes.system;
}

Lookup SimulatedFileSystem::lookUp(TextView path) const {
    heard(path);
    if (const auto answer = refusedLookup(path)) return *answer;
    const auto full = fullPath(path);
    if (!full) return Lookup::Failed;
    if (find(*full)) return Lookup::Found;
    const auto parent = parentOf(*full);
    return (parent && find(*parent)) ? Lookup::FileNotFound : Lookup::PathNotFound;
}

std::optional<Bytes> SimulatedFileSystem::readAtMost(TextView path, std::uint64_t maxBytes) const {
    heard(path);
    if (failRead && failRead(path)) return std::nullopt;
    const auto full = fullPath(path);
    if (!full) return std::nullopt;
    const auto entry = find(*full);
    if (!entry || entry->folder || entry->size > maxBytes) return std::nullopt;
    return load(*full);
}

// The moves of the replacement in steps, each failing as a 9x system's would and at the
// step a test names. A move never replaces: 9x has no move that does.
class SimulatedFileSystem::Moves final : public FileMoves {
public:
    explicit Moves(SimulatedFileSystem& owner) : owner_(owner) {}
    bool exists(const Text& path) override { return owner_.find(path).has_value(); }
    bool move(const Text& from, const Text& to) override {
        const FileStep step = to.ends_with(u".old")     ? FileStep::StepAside
                              : from.ends_with(u".old") ? FileStep::Restore
                                                        : FileStep::Replace;
        return !owner_.fails(step) && owner_.find(from) && !owner_.find(to) && owner_.moveAsSystem(from, to, false);
    }
    std::uint64_t written(const Text& path) override {
        const auto entry = owner_.find(path);
        return entry ? entry->written : 0;
    }
    bool remove(const Text& path) override {
        if (path.ends_with(u".old") && owner_.fails(FileStep::RemoveOld)) return false;
        return owner_.removable(path) && owner_.removeRecorded(path);
    }

private:
    SimulatedFileSystem& owner_;
};

// Writes through the store's pending piece, which takes the slot's ".new" once whole, and
// enforces where each step may fail.
class SimulatedFileSystem::Writer final : public FileWriter {
public:
    Writer(SimulatedFileSystem& owner, Text target, int slot, Replacing how, std::unique_ptr<PendingFile> pending)
        : owner_(owner), target_(std::move(target)), slot_(slot), how_(how), pending_(std::move(pending)) {}
    ~Writer() override {
        if (whole_) dropWhole();
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool write(std::string_view bytes) override {
        if (!pending_) return false;
        if (owner_.fails(FileStep::Write) || !pending_->append(bytes)) return drop();
        return true;
    }

    bool commit() override {
        if (!pending_) return false;
        if (owner_.fails(FileStep::Flush) || !pending_->close()) return drop();
        const Text fresh = replacementNew(target_, slot_);
        // Whole and closed: from now on under the name a reader may take.
        if (!owner_.moveAsSystem(replacementPart(target_, slot_), fresh, false)) return drop();
        pending_->keep();
        pending_.reset();
        whole_ = true;
        // Moving over the target is not trusted to refuse a file that became read-only.
        if (!owner_.writable(target_)) return dropWhole();
        // The first file never takes the name of one that appeared meanwhile.
        if (how_ == Replacing::NoFile && owner_.find(target_)) return dropWhole();
        if (owner_.replacesInOneStep) {
            if (owner_.fails(FileStep::Replace) || !owner_.moveAsSystem(fresh, target_, how_ == Replacing::Existing))
                return dropUnlessMissing();
        } else {
            Moves moves(owner_);
            const StepsOutcome done = replaceInSteps(moves, target_, slot_);
            if (done == StepsOutcome::LeftForReader) whole_ = false;  // the pair is the reader's
            if (done != StepsOutcome::Replaced) return dropUnlessMissing();
        }
        whole_ = false;
        return true;
    }

private:
    bool drop() {
        pending_.reset();
        return false;
    }
    // A failed move takes the new file away only where the target is seen standing: with
    // the target missing (its name removed, the rename refused) it is the reader's.
    bool dropUnlessMissing() {
        if (!owner_.find(target_)) whole_ = false;
        return dropWhole();
    }
    // Takes the whole new file away, unless it is now the reader's.
    bool dropWhole() {
        if (whole_) {
            const Text fresh = replacementNew(target_, slot_);
            if (owner_.removable(fresh)) owner_.removeRecorded(fresh);
            whole_ = false;
        }
        return false;
    }

    SimulatedFileSystem& owner_;
    Text target_;
    int slot_;
    Replacing how_;
    std::unique_ptr<PendingFile> pending_;  // the piece, until it is whole or has failed
    bool whole_ = false;                    // the slot's ".new" is this writer's to take away
};

std::unique_ptr<FileWriter> SimulatedFileSystem::replace(TextView path, Replacing how, Writers writers) {
    heard(path);
    const auto target = fullPath(path);
    if (!target || !parentOf(*target) || !writable(*target) || onReadOnlyMedium(*target) || fails(FileStep::Create))
        return nullptr;
    Moves moves(*this);
    const int slot = freeReplacementSlot(moves, *target, writers == Writers::Alone);
    if (slot == 0) return nullptr;
    auto pending = create(replacementPart(*target, slot));
    if (!pending) return nullptr;
    return std::make_unique<Writer>(*this, *target, slot, how, std::move(pending));
}

FinishOutcome SimulatedFileSystem::finishReplacement(TextView path) {
    heard(path);
    const auto target = fullPath(path);
    if (!target) return FinishOutcome::None;
    Moves moves(*this);
    return finishInterrupted(moves, *target);
}

Text SimulatedFileSystem::replacementLeftover(TextView path) {
    heard(path);
    const auto target = fullPath(path);
    if (!target) return {};
    Moves moves(*this);
    return newestLeftover(moves, *target);
}

LockResult SimulatedFileSystem::lock(TextView path, std::uint32_t waitMs) {
    heard(path);
    const auto target = fullPath(path);
    if (!target) return {};
    const Text file = *target + kLockSuffix;
    return held_.hold(foldedCase(file), [&]() -> LockResult {
        const auto parent = parentOf(file);
        const auto folder = parent ? find(*parent) : std::nullopt;
        const auto entry = find(file);
        if (!folder || !folder->folder || (entry && (entry->folder || entry->attributes.readOnly)) ||
            onReadOnlyMedium(file))
            return {};
        const auto start = std::chrono::steady_clock::now();
        while (lockFileOpenElsewhere && lockFileOpenElsewhere(file)) {
            if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(waitMs))
                return {LockOutcome::Busy, nullptr};
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (byteLocksUnsupported) {
            // The lock file is made (opened for writing) before the lock is refused.
            if (!entry) {
                auto made = create(file);
                if (!made) return {};
                made->keep();
            }
            return {LockOutcome::Held, std::make_unique<FileLock>(), false};
        }
        if (lockedElsewhere && lockedElsewhere(file)) return {LockOutcome::Busy, nullptr};
        return acquireLock(file, waitMs);
    });
}

bool SimulatedFileSystem::copy(TextView from, TextView to) {
    heard(from);
    heard(to);
    const auto source = fullPath(from), target = fullPath(to);
    if (!source || !target || equalIgnoringCase(*source, *target)) return false;
    const auto entry = find(*source);
    if (!entry || entry->folder || fails(FileStep::Copy) || find(*target) || onReadOnlyMedium(*target)) return false;
    return copyFile(*source, *target);
}

bool SimulatedFileSystem::writeNew(TextView path, std::string_view bytes) {
    heard(path);
    const auto target = fullPath(path);
    if (!target || find(*target) || onReadOnlyMedium(*target) || fails(FileStep::Copy)) return false;
    const auto made = create(*target);
    if (!made || !made->append(bytes) || !made->close()) return false;
    made->keep();
    return true;
}

bool SimulatedFileSystem::remove(TextView path) {
    heard(path);
    const auto full = fullPath(path);
    return full && removable(*full) && removeRecorded(*full);
}

FileStamp SimulatedFileSystem::stamp(TextView path) const {
    heard(path);
    FileStamp out;
    if (path.size() < 2 || path[1] != u':') return out;  // "*" and "?" leave fullPath nothing
    if (const auto answer = refusedLookup(path)) {
        // As the Windows backend: only "no such file or folder" says Missing.
        if (*answer == Lookup::FileNotFound || *answer == Lookup::PathNotFound) out.state = FileStamp::State::Missing;
        return out;
    }
    const auto full = fullPath(path);
    if (!full) return out;
    const auto entry = find(*full);
    if (!entry) {
        out.state = FileStamp::State::Missing;
        return out;
    }
    out.state = FileStamp::State::Present;
    out.size = entry->size;
    out.written = entry->written;
    out.identity = entry->identity;
    // As the system's attribute bits: read-only 1, hidden 2, system 4, folder 0x10.
    out.attributes = (entry->attributes.readOnly ? 0x1u : 0u) | (entry->attributes.hidden ? 0x2u : 0u) |
                     (entry->attributes.system ? 0x4u : 0u) | (entry->folder ? 0x10u : 0u);
    return out;
}

namespace {
// The drive letter of "X:..." in upper case; 0 for a path without one.
char16_t driveOf(TextView path) { return path.size() >= 2 && path[1] == u':' ? upperAscii(path[0]) : 0; }
}  // namespace

namespace {
// "\\server\share" of a network path, with '\' between the names; empty for any other.
Text shareOf(TextView path) {
    const auto separator = [](char16_t c) { return c == u'\\' || c == u'/'; };
    if (path.size() < 3 || !separator(path[0]) || !separator(path[1])) return Text();
    std::size_t end = 2;
    while (end < path.size() && !separator(path[end])) ++end;  // the server
    if (end == 2 || end >= path.size()) return Text();
    ++end;
    while (end < path.size() && !separator(path[end])) ++end;  // the share
    Text share(path.substr(0, end));
    for (auto& c : share)
        if (c == u'/') c = u'\\';
    return share;
}
}  // namespace

bool SimulatedFileSystem::hangs(TextView path) const {
    if (const char16_t letter = driveOf(path); letter != 0) return hangingDrives.contains(letter);
    const Text share = shareOf(path);
    // A relative path is looked up in the current folder, and hangs where that does.
    if (share.empty()) return !path.empty() && path != currentFolder && !currentFolder.empty() && hangs(currentFolder);
    return std::any_of(hangingShares.begin(), hangingShares.end(), [&](const Text& hanging) {
        return equalIgnoringCase(share, shareOf(hanging));
    });
}

DriveKind SimulatedFileSystem::driveKind(TextView root) const {
    const char16_t letter = driveOf(root);
    if (letter == 0) return DriveKind::NoRoot;
    if (!asideRunning) ++driveKindQuestions[letter];
    if (auto it = driveKinds.find(letter); it != driveKinds.end()) return it->second;
    const auto full = fullPath(Text{letter, u':', u'\\'});
    return (full && find(*full)) ? DriveKind::Fixed : DriveKind::NoRoot;
}

}  // namespace bq::platform::headless
