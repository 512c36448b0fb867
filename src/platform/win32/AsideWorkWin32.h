#pragma once
#include <map>
#include <memory>

#include "platform/Platform.h"
#include "platform/win32/WinCommon.h"

namespace bq::platform::win32 {

// Each work on a thread of its own (CreateThread, which every Windows has); its end is
// told by an event, for settle, and by a message posted to a hidden window of this thread,
// whose handler runs the work's `done`. A thread is never waited for beyond settle's time
// and never ended from here: one stuck in the network is simply left, and ends with the
// process.
class AsideWorkWin32 final : public AsideWork {
public:
    AsideWorkWin32() = default;
    ~AsideWorkWin32() override;
    AsideWorkWin32(const AsideWorkWin32&) = delete;
    AsideWorkWin32& operator=(const AsideWorkWin32&) = delete;

    std::uint32_t start(TextView path, std::function<void()> work, std::function<void()> done) override;
    void settle(const std::vector<std::uint32_t>& works, std::uint32_t waitMs) override;

    struct Job;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool makeWindow();
    // Runs the `done` of a work that has returned, once.
    void finish(std::uint32_t id);

    HWND window_ = nullptr;
    std::map<std::uint32_t, std::shared_ptr<Job>> jobs_;
    std::uint32_t next_ = 0;
};

}  // namespace bq::platform::win32
