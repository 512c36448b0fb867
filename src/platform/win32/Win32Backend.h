#pragma once
// The real backend for 32-bit Windows. This header names no Win32 type, so that the
// program's entry point and the test tools can include it anywhere.
#include <memory>

#include "platform/Forms.h"
#include "platform/Platform.h"

namespace bq::platform {

// Window class of the hidden resident window; the test tools find the window by it.
inline constexpr char16_t kResidentWindowClass[] = u"BramblequillResident";
// Window class of the settings window.
inline constexpr char16_t kSettingsWindowClass[] = u"BramblequillSettings";
// Name of the registered window message (RegisterWindowMessage) that tells the resident
// window the settings file was rewritten by another program; wParam and lParam are 0.
inline constexpr char16_t kSettingsChangedMessageName[] = u"Bramblequill.SettingsFileChanged";
// Name of the registered window message by which another start (bramblequill.exe /menu)
// asks the resident window to pop up its menu; it answers 1 when it takes the request.
inline constexpr char16_t kMenuAskedMessageName[] = u"Bramblequill.MenuAsked";

// Control identifiers of the settings window's children (GetDlgItem on the window).
enum SettingsControlId : int {
    kIdLabel1_0 = 101,
    kIdLabel1_1 = 102,
    kIdCheck1 = 103,
    kIdDEF = 104,
    kIdCommand5 = 105,
    kIdList1 = 106,
    kIdB_DWN = 107,
    kIdB_UP = 108,
    kIdCommand4 = 109,
    kIdCommand3 = 110,
    kIdCommand2 = 111,
    kIdCommand1 = 112,
    kIdSTATES = 113,
};

// Command identifiers of the popup menu's items: P_TSK(k) is kIdP_TSK0 + k.
enum ResidentMenuId : unsigned {
    kIdP_TSK0 = 1000,
    kIdP_SMALL = 1100,
    kIdP_SET = 1101,
    kIdP_END = 1102,
};

class Win32Backend {
public:
    // Initialises COM for this thread (OLE and the common controls follow with the first
    // settings window) and builds the services.
    static std::unique_ptr<Win32Backend> create();
    virtual ~Win32Backend();
    virtual Platform& platform() = 0;
    // Runs the message loop until the program ends; answers the exit code.
    virtual int run() = 0;
};

}  // namespace bq::platform
