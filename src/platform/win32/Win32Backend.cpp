#include "platform/win32/Win32Backend.h"

#include "platform/win32/WinCommon.h"


#include "platform/win32/AsideWorkWin32.h"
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

// The common controls and OLE are set up when the settings window is first made: the
// resident side needs neither, which keeps the launcher's start-up short.
class FormsWin32 final : public Forms {
public:
    explicit FormsWin32(ComApartment& apartment) : apartment_(apartment) {}
    std::unique_ptr<ResidentWindow> createResidentWindow(ResidentEvents& events) override {
        return win32::createResidentWindow(events);
    }
    std::unique_ptr<SettingsWindow> createSettingsWindow(SettingsEvents& events) override {
        if (!settingsReady_) {
            initCommonControls(ICC_WIN95_CLASSES);  // the tooltip control among them
            apartment_.startOle();
            settingsReady_ = true;
        }
        return win32::createSettingsWindow(events);
    }

private:
    ComApartment& apartment_;
    bool settingsReady_ = false;
};

class Backend final : public Win32Backend {
public:
    Backend() : system_(apartment_), forms_(apartment_), platform_{system_, files_, codePage_, forms_, &aside_} {}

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
    // First made and last gone: COM spans everything the program does on this thread.
    ComApartment apartment_;
    CodePageWin32 codePage_;
    FileSystemWin32 files_;
    SystemWin32 system_;
    FormsWin32 forms_;
    AsideWorkWin32 aside_;
    Platform platform_;
};

}  // namespace
}  // namespace win32

std::unique_ptr<Win32Backend> Win32Backend::create() {
    win32::FileSystemWin32::failCriticalErrors();
    return std::make_unique<win32::Backend>();
}

}  // namespace bq::platform
