#pragma once
// Work aside on the headless backend, told step by step by the test: a work returns when
// its drive answers and the test lets the window's queue run (deliver), or within settle
// when its drive answers then. A work whose drive does not answer stays on its way, as a
// thread stuck in the network would, for as long as the drive hangs.
#include <deque>
#include <string>

#include "platform/Platform.h"
#include "platform/headless/HeadlessSystem.h"
#include "platform/headless/SimulatedFileSystem.h"

namespace bq::platform::headless {

class HeadlessAside final : public AsideWork {
public:
    HeadlessAside(const SimulatedFileSystem& files, Journal& journal) : files_(files), journal_(journal) {}

    std::uint32_t start(TextView path, std::function<void()> work, std::function<void()> done) override {
        jobs_.push_back({++next_, Text(path), std::move(work), std::move(done)});
        journal_.add("aside start " + toUtf8(path));
        return next_;
    }
    void settle(const std::vector<std::uint32_t>& works, std::uint32_t) override {
        for (std::uint32_t id : works) {
            for (std::size_t i = 0; i < jobs_.size(); ++i) {
                if (jobs_[i].id != id) continue;
                if (!files_.hangs(jobs_[i].path)) run(i);
                break;
            }
        }
    }

    // The works whose drive answers return, and their answers arrive through the window's
    // queue, in the order the works started. Answers how many arrived.
    int deliver() {
        int n = 0;
        for (std::size_t i = 0; i < jobs_.size();) {
            if (files_.hangs(jobs_[i].path)) {
                ++i;
                continue;
            }
            run(i);
            ++n;
        }
        return n;
    }
    // Works on their way, answered or not.
    std::size_t waiting() const { return jobs_.size(); }

private:
    struct Job {
        std::uint32_t id;
        Text path;
        std::function<void()> work;
        std::function<void()> done;
    };
    // Taken out before it runs: its `done` may start or settle others.
    void run(std::size_t i) {
        Job job = std::move(jobs_[i]);
        jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(i));
        files_.asideRunning = true;
        job.work();
        files_.asideRunning = false;
        journal_.add("aside done " + toUtf8(job.path));
        job.done();
    }

    const SimulatedFileSystem& files_;
    Journal& journal_;
    std::deque<Job> jobs_;
    std::uint32_t next_ = 0;
};

}  // namespace bq::platform::headless
