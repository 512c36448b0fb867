#pragma once
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

namespace bq::test {

// A forked child that is killed and reaped when it goes out of scope, whichever way the
// test leaves (a failed ASSERT returns at once), so that no child outlives its test.
class KilledAtEnd {
public:
    explicit KilledAtEnd(pid_t pid) : pid_(pid) {}
    KilledAtEnd(const KilledAtEnd&) = delete;
    KilledAtEnd& operator=(const KilledAtEnd&) = delete;
    ~KilledAtEnd() { kill(); }
    pid_t pid() const { return pid_; }
    // Kills and reaps it now; its wait status (0 once already reaped).
    int kill() {
        int status = 0;
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        return status;
    }

private:
    pid_t pid_;
};

}  // namespace bq::test
