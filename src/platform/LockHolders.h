#pragma once
// The lock files a process holds, each counted. The system's lock of a file is taken once
// by a process (Windows refuses a second lock of the same byte even to the same process
// through another handle; a POSIX lock would merge); the settings window, the resident
// side and a save may each ask for it in turn within one step, and the system's lock goes
// only when the last of them lets go.
#include <map>
#include <memory>
#include <utility>

#include "platform/Platform.h"

namespace bq::platform {

template <typename Key>
class LockHolders {
public:
    // A new holder of a lock this process already holds, or nothing when it holds none.
    std::unique_ptr<FileLock> again(const Key& key) {
        if (held_->count(key) == 0) return nullptr;
        return std::make_unique<Holder>(held_, key);
    }

    // The first holder of the system's lock just taken for `key`.
    std::unique_ptr<FileLock> first(const Key& key, std::unique_ptr<FileLock> system) {
        (*held_)[key].system = std::move(system);
        return std::make_unique<Holder>(held_, key);
    }

private:
    struct Holding {
        std::unique_ptr<FileLock> system;
        int count = 0;
    };
    using Held = std::map<Key, Holding>;

    // A holder keeps the table alive: it may outlive the file system that gave it.
    class Holder final : public FileLock {
    public:
        Holder(std::shared_ptr<Held> held, Key key) : held_(std::move(held)), key_(std::move(key)) {
            ++(*held_)[key_].count;
        }
        ~Holder() override {
            auto it = held_->find(key_);
            if (it != held_->end() && --it->second.count == 0) held_->erase(it);
        }
        Holder(const Holder&) = delete;
        Holder& operator=(const Holder&) = delete;

    private:
        std::shared_ptr<Held> held_;
        Key key_;
    };

    std::shared_ptr<Held> held_ = std::make_shared<Held>();
};

}  // namespace bq::platform
