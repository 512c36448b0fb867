#include "platform/win32/Win32Backend.h"

#include "platform/win32/WinCommon.h"


#include "platform/win32/CodePageWin32.h"
#include "platform/win32/FileSystemWin32.h"
#include "platform/win32/LateBound.h"
#include "platform/win32/ResidentWindowWin32.h"
#include "platform/win32/SettingsWindowWin32.h"
#include "platform/win32/SystemWin32.h"

namespace bq::platform {

Win32Backend::~Win32Backend() = default;

namespace win32 {
namespace {

// OLE for the drop targets, from the first settings window on, for the life of the
// backend on this thread.
class OleSession {
public:
    OleSession() : api_(ole32()), ok_(api_ && SUCCEEDED(api_->OleInitialize(nullptr))) {}
    ~OleSession() {
        if (ok_) api_->OleUninitialize();
    }
    OleSession(const OleSession&) = delete;
    OleSession& operator=(const OleSession&) = delete;

private:
    const Ole32* api_;
    bool ok_;
};

// The resident side needs neither OLE nor the common controls: they are set up when the
// settings window is first made, which keeps the launcher's start-up as short as a bare
// tray program's.
class FormsWin32 final : public Forms {
public:
    std::unique_ptr<ResidentWindow> createResidentWindow(ResidentEvents& events) override {
        return win32::createResidentWindow(events);
    }
    std::unique_ptr<SettingsWindow> createSettingsWindow(SettingsEvents& events) override {
        if (!ole_) {
            initCommonControls(ICC_WIN95_CLASSES);  // the tooltip control among them
            ole_ = std::make_unique<OleSession>();
        }
        return win32::createSettingsWindow(events);
    }

private:
    std::unique_ptr<OleSession> ole_;
};

class Backend final : public Win32Backend {
public:
    Backend() : system_(codePage_), platform_{system_, files_, codePage_, forms_} {}

    Platform& platform() override { return platform_; }

    int run() override {
        MSG msg;
        for (;;) {
            BOOL got = GetMessageA(&msg, nullptr, 0, 0);
            if (got == 0) return static_cast<int>(msg.wParam);
            if (got == -1) return -1;
            pumpOne(msg);
        }
    }

private:
    CodePageWin32 codePage_;
    FileSystemWin32 files_;
    SystemWin32 system_;
    FormsWin32 forms_;
    Platform platform_;
};

}  // namespace
}  // namespace win32

std::unique_ptr<Win32Backend> Win32Backend::create() { return std::make_unique<win32::Backend>(); }

}  // namespace bq::platform
