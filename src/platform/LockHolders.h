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
    // A holder of the lock for `key`: a new one of a lock this process already holds, else
    // the first one of the system's lock that `acquire` takes (a LockResult), which is
    // then kept until the last holder goes. What `acquire` answers otherwise is the answer.
    template <typename Acquire>
    LockResult hold(const Key& key, Acquire&& acquire) {
        if (held_->count(key) == 0) {
            // The analyzer loses the lock moved into the map below and calls it leaked.
            LockResult system = acquire();  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks)
            if (system.outcome != LockOutcome::Held) return system;
            (*held_)[key].system = std::move(system.lock);
            (*held_)[key].byteLocked = system.byteLocked;
        }
        LockResult out;
        out.outcome = LockOutcome::Held;
        out.byteLocked = (*held_)[key].byteLocked;
        out.lock = std::make_unique<Holder>(held_, key);
        return out;
    }

private:
    struct Holding {
        std::unique_ptr<FileLock> system;
        bool byteLocked = false;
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
