/*
 * Keeps every file and folder as a Node in one map, keyed by the full path folded to one letter
 * case. Lookups therefore ignore case, while Node::name keeps the case in which the entry was
 * first made. The single counter clock_ gives both write times and identities. Public setup
 * methods throw on a bad path, while the overrides answer with null or false. Pending appends
 * straight into a node made at create time, and erases it when destroyed unless it was kept.
 */
#include "platform/headless/MemoryFileSystem.h"

#include <stdexcept>

namespace bq::platform::headless {

// The new file is an entry of its own from the start, as it is on a disk.
class MemoryFileSystem::Pending final : public PendingFile {
public:
    Pending(MemoryFileSystem& owner, Text temp) : owner_(owner), temp_(std::move(temp)) {}
    ~Pending() override {
        if (!kept()) owner_.nodes_.erase(key(temp_));
    }
    bool append(std::string_view bytes) override {
        auto it = owner_.nodes_.find(key(temp_));
        if (it == owner_.nodes_.end()) return false;
        it->second.content += bytes;
        // Every append takes a new tick, so each write moves the last-write time forward.
        it->second.written = ++owner_.clock_;
        return true;
    }
    // Close fails only when something removed the node while it was being written.
    bool close() override { return owner_.nodes_.count(key(temp_)) != 0; }

private:
    MemoryFileSystem& owner_;
    Text temp_;
};

Text MemoryFileSystem::key(const Text& full) { return foldedCase(full); }

Text MemoryFileSystem::validPath(TextView path) const {
    auto full = fullPath(path);
    if (!full) throw std::invalid_argument("no file can have the path " + toUtf8(path));
    return *full;
}

const MemoryFileSystem::Node* MemoryFileSystem::node(const Text& full) const {
    auto it = nodes_.find(key(full));
    return it == nodes_.end() ? nullptr : &it->second;
}

void MemoryFileSystem::makeFolder(TextView path) {
    const Text full = validPath(path);
    if (const Node* n = node(full)) {
        if (!n->folder) throw std::invalid_argument("a file is in the way of the folder " + toUtf8(full));
        return;
    }
    // The recursion makes the ancestors first: "C:\a\b" makes "C:\", then "C:\a", then "C:\a\b".
    if (auto parent = parentOf(full)) makeFolder(*parent);
    // A folder gets written 0 and an identity tick.
    nodes_[key(full)] = Node{full, true, {}, {}, 0, ++clock_};
}

void MemoryFileSystem::put(TextView path, Bytes bytes, FileAttributes attributes) {
    const Text full = validPath(path);
    const auto parent = parentOf(full);
    if (!parent) throw std::invalid_argument("a root is no file: " + toUtf8(full));
    makeFolder(*parent);
    Node* file = makeFile(full);
    if (!file) throw std::invalid_argument("a folder is in the way of the file " + toUtf8(full));
    file->content = std::move(bytes);
    file->attributes = attributes;
}

bool MemoryFileSystem::setAttributes(TextView path, FileAttributes attributes) {
    const auto full = fullPath(path);
    if (!full) return false;
    auto it = nodes_.find(key(*full));
    if (it == nodes_.end()) return false;
    it->second.attributes = attributes;
    return true;
}

bool MemoryFileSystem::setWritten(TextView path, std::uint64_t ticks) {
    const auto full = fullPath(path);
    if (!full) return false;
    auto it = nodes_.find(key(*full));
    if (it == nodes_.end() || it->second.folder) return false;
    it->second.written = ticks;
    return true;
}

std::vector<Text> MemoryFileSystem::filePaths() const {
    std::vector<Text> out;
    // The map's order is that of the case-folded keys.
    for (const auto& [k, n] : nodes_)
        if (!n.folder) out.push_back(n.name);
    return out;
}

MemoryFileSystem::Node* MemoryFileSystem::makeFile(const Text& full) {
    const auto parent = parentOf(full);
    const Node* folder = parent ? node(*parent) : nullptr;
    if (!folder || !folder->folder) return nullptr;
    // operator[] inserts an empty node when none exists, and an empty name marks it as new. A file
    // already there keeps its identity but loses its content and attributes.
    Node& n = nodes_[key(full)];
    if (n.folder) return nullptr;
    if (n.name.empty()) {
        n.name = full;
        n.identity = ++clock_;
    }
    n.written = ++clock_;
    n.content.clear();
    n.attributes = {};
    return &n;
}

std::optional<SimulatedFileSystem::Entry> MemoryFileSystem::find(const Text& full) const {
    const Node* n = node(full);
    if (!n) return std::nullopt;
    return Entry{n->folder, n->attributes, n->content.size(), n->written, n->identity};
}

std::optional<Bytes> MemoryFileSystem::load(const Text& full) const {
    const Node* n = node(full);
    if (!n) return std::nullopt;
    return n->content;
}

std::unique_ptr<SimulatedFileSystem::PendingFile> MemoryFileSystem::create(const Text& temp) {
    // An existing name is refused, as O_EXCL does on a disk.
    if (node(temp) || !makeFile(temp)) return nullptr;
    return std::make_unique<Pending>(*this, temp);
}

// Memory holds one process: nothing else ever holds the lock (lockedElsewhere plays one).
LockResult MemoryFileSystem::acquireLock(const Text& full, std::uint32_t) {
    LockResult out;
    // A missing lock file is made empty, as opening it on a disk would make it.
    if (!node(full) && !makeFile(full)) return out;
    out.outcome = LockOutcome::Held;
    out.lock = std::make_unique<FileLock>();
    out.byteLocked = true;
    return out;
}

bool MemoryFileSystem::moveFile(const Text& from, const Text& to, bool replacing) {
    auto source = nodes_.find(key(from));
    const auto parent = parentOf(to);
    const Node* folder = parent ? node(*parent) : nullptr;
    // A rename that changes only letter case maps to the same key and is refused.
    if (source == nodes_.end() || !folder || !folder->folder || key(from) == key(to)) return false;
    const Node* old = node(to);
    if (old && (!replacing || old->folder)) return false;
    Node moved = std::move(source->second);
    nodes_.erase(source);
    // old is still valid after the erase, because its key differs from the source's. Replacing
    // keeps the target's letter case: moving "c:\x.new" over "C:\X" leaves the name "C:\X".
    moved.name = old ? old->name : to;
    nodes_[key(to)] = std::move(moved);
    return true;
}

bool MemoryFileSystem::copyFile(const Text& from, const Text& to) {
    const Node* source = node(from);
    if (!source) return false;
    // makeFile empties an existing target, so the copy gets the source's content and attributes
    // but the target's identity.
    Node* target = makeFile(to);
    if (!target) return false;
    target->content = source->content;
    target->attributes = source->attributes;
    return true;
}

bool MemoryFileSystem::removeFile(const Text& full) { return nodes_.erase(key(full)) != 0; }

}  // namespace bq::platform::headless
