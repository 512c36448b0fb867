#include "platform/win32/AsideWorkWin32.h"

#include <exception>

#include "platform/win32/FileSystemWin32.h"
#include "platform/win32/LateBound.h"

namespace bq::platform::win32 {

namespace {
constexpr char kAsideWindowClass[] = "BramblequillAside";
constexpr UINT kWorkReturned = WM_APP + 0x27;  // lParam: the work's number
}  // namespace

// Shared by the window thread and the work's thread; the last of them to let go frees it.
// The thread touches `work` only, the window thread `done` only.
struct AsideWorkWin32::Job {
    std::function<void()> work;
    std::function<void()> done;
    HANDLE returned = nullptr;  // set once `work` has returned
    HWND window = nullptr;
    std::uint32_t id = 0;
    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    ~Job() {
        if (returned) CloseHandle(returned);
    }
};

namespace {
// Does the job's work and tells that it has returned: by its event, for settle, and by a
// message to the window, whose handler runs its `done`.
void workAndTell(AsideWorkWin32::Job& job) {
    try {
        job.work();
    } catch (const std::exception&) {
        // A work that fails has still returned: what it found stays as it was.
    }
    job.work = nullptr;
    if (job.returned) SetEvent(job.returned);
    if (job.window) PostMessageA(job.window, kWorkReturned, 0, static_cast<LPARAM>(job.id));
}

DWORD WINAPI runJob(LPVOID parameter) {
    std::unique_ptr<std::shared_ptr<AsideWorkWin32::Job>> held(static_cast<std::shared_ptr<AsideWorkWin32::Job>*>(parameter));
    // Its look-ups fail at once on a drive without its disk, as the window thread's do.
    FileSystemWin32::failCriticalErrors();
    // The shell's icon look-ups and opens may load handlers that are COM objects.
    const Ole32* api = ole32();
    const bool com = api && SUCCEEDED(api->CoInitialize(nullptr));
    workAndTell(**held);
    ErrorModeScope::asideThreadGoes();
    if (com) api->CoUninitialize();
    return 0;
}
}  // namespace

AsideWorkWin32::~AsideWorkWin32() {
    // Works still on their way keep their own hold on their job; their messages find no
    // window any more and are dropped.
    if (window_) DestroyWindow(window_);
}

bool AsideWorkWin32::makeWindow() {
    if (window_) return true;
    WNDCLASSA wc{};
    wc.lpfnWndProc = &AsideWorkWin32::procedure;
    wc.hInstance = thisModule();
    wc.lpszClassName = kAsideWindowClass;
    WNDCLASSA existing{};
    if (!GetClassInfoA(thisModule(), kAsideWindowClass, &existing)) RegisterClassA(&wc);
    // A hidden top-level window: the message-only kind is not there on Windows 95.
    window_ = CreateWindowExA(0, kAsideWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, thisModule(), nullptr);
    if (window_) SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return window_ != nullptr;
}

LRESULT CALLBACK AsideWorkWin32::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kWorkReturned) {
        auto* self = reinterpret_cast<AsideWorkWin32*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (self) {
            try {
                self->finish(static_cast<std::uint32_t>(lParam));
            } catch (const std::exception&) {
            }
        }
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

std::uint32_t AsideWorkWin32::start(TextView, std::function<void()> work, std::function<void()> done) {
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    job->done = std::move(done);
    job->id = ++next_;
    job->window = makeWindow() ? window_ : nullptr;
    job->returned = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    jobs_[job->id] = job;
    auto* held = new std::shared_ptr<Job>(job);
    DWORD threadId = 0;
    ErrorModeScope::asideThreadComes();  // before it can look at anything
    HANDLE thread = job->returned ? CreateThread(nullptr, 0, &runJob, held, 0, &threadId) : nullptr;
    if (thread) {
        CloseHandle(thread);  // never waited for: the event tells its end
    } else {
        ErrorModeScope::asideThreadGoes();
        // No thread to be had: the work is done here, as it was before there were any.
        delete held;
        workAndTell(*job);
        if (!job->returned && !job->window) {
            // Nothing could tell its end later: its answer is delivered now.
            finish(job->id);
        }
    }
    return job->id;
}

void AsideWorkWin32::settle(const std::vector<std::uint32_t>& works, std::uint32_t waitMs) {
    const DWORD began = GetTickCount();
    for (std::uint32_t id : works) {
        auto it = jobs_.find(id);
        if (it == jobs_.end()) continue;
        const DWORD spent = GetTickCount() - began;
        const DWORD left = spent >= waitMs ? 0 : waitMs - spent;
        const std::shared_ptr<Job> job = it->second;
        if (job->returned && WaitForSingleObject(job->returned, left) == WAIT_OBJECT_0) finish(id);
    }
}

void AsideWorkWin32::finish(std::uint32_t id) {
    auto it = jobs_.find(id);
    if (it == jobs_.end()) return;
    const std::shared_ptr<Job> job = it->second;
    jobs_.erase(it);
    // Taken out first: `done` may start other works, or settle them.
    std::function<void()> done = std::move(job->done);
    job->done = nullptr;
    if (done) done();
}

}  // namespace bq::platform::win32
