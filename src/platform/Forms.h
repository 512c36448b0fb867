#pragma once
// The program's two windows as the forms runtime builds them, and the events they raise.
// A backend creates the window with its controls and calls the events interface from
// its message handling; the program's forms implement the events.
#include <memory>
#include <vector>

#include "platform/Platform.h"

namespace bq::platform {

inline constexpr int kLaunchSlots = 31;  // P_TSK(0..30), Picture1(0..30)

// What a key typed in the open popup does, as the menu's owner tells the system
// (WM_MENUCHAR): nothing, choose the item at `position` (Enter then starts it), or start it.
struct MenuKeyAnswer {
    enum class Act { Ignore, Select, Execute };
    Act act = Act::Ignore;
    std::int32_t position = 0;  // of the item in P_Popup, counted from 0
    bool operator==(const MenuKeyAnswer&) const = default;
};

// ---------------------------------------------------------------------------------------
// The hidden resident form Form00 with its popup menu P_Popup.
class ResidentEvents {
public:
    virtual ~ResidentEvents() = default;
    // The tray icon's callback arrives as a mouse move; x is in the form's scale (pixels).
    virtual void Form_MouseMove(std::int16_t button, std::int16_t shift, float x, float y) = 0;
    virtual void Form_Unload(std::int16_t& cancel) = 0;
    virtual void P_TSK_Click(std::int16_t index) = 0;
    virtual void P_SMALL_Click() = 0;
    virtual void P_SET_Click() = 0;
    virtual void P_END_Click() = 0;
    // The shell (re)created the taskbar; tray icons must be added again.
    virtual void TaskbarCreated() = 0;
    // Another program (the console tool) rewrote the settings file.
    virtual void SettingsFileChanged() = 0;
    // Another start of the launcher (bramblequill.exe /menu) asks for the menu. True when
    // this instance is the launcher and takes the request. `onlyWhetherTaken`: the start
    // only wants to know whether it would, before it hands over the right to the front;
    // nothing opens.
    virtual bool MenuAsked(bool onlyWhetherTaken) = 0;
    // A character typed while P_Popup is open, which no item's text claims as its key;
    // `selected` is the position of the item chosen now, -1 when none is.
    virtual MenuKeyAnswer MenuChar(char16_t typed, std::int32_t selected) = 0;
    // The system's colours, its settings (metrics, fonts) or the display's mode changed.
    virtual void SystemLookChanged() = 0;
};

class ResidentWindow {
public:
    virtual ~ResidentWindow() = default;
    virtual Form& form() = 0;
    virtual MenuItem& P_TSK(int index) = 0;
    virtual PictureBox& Picture1(int index) = 0;
    virtual PictureBox& PicWK() = 0;
    virtual PictureBox& PicNASI() = 0;
    // Pops up P_Popup at the pointer with the given flags. Waits until the menu closes;
    // the chosen item's click event runs before this returns.
    virtual void popupMenu(std::int32_t flags) = 0;
    // Unloads the form: raises Form_Unload, then destroys the window.
    virtual void unload() = 0;
    // Puts a tray callback (the mouse message as x) into the window's message queue, where
    // it arrives as the notification area's own does, after the current event has ended.
    virtual void queueTrayMessage(float x) = 0;
    // The colours P_Popup is drawn in from now on: its background, its separator, its fixed
    // commands, the chosen item, and the ground and text of the faces composed on
    // Picture1 and PicWK. None: the system's own colours, as the menu has always looked.
    virtual void setMenuColours(const std::optional<MenuColours>& colours) = 0;
};

// ---------------------------------------------------------------------------------------
// The settings window Form01.

// What a drag offers: whether it carries the shell's file list (clipboard format 15)
// and, if so, the paths in the list's order.
struct DropData {
    bool hasFiles = false;
    std::vector<Text> files;
};

class SettingsEvents {
public:
    virtual ~SettingsEvents() = default;
    virtual void Form_Resize() = 0;
    // The window is being unloaded (its close box, or Command1); no saving happens here.
    virtual void Form_Unload() = 0;
    virtual void List1_Click() = 0;
    virtual void B_DWN_Click() = 0;
    virtual void B_UP_Click() = 0;
    virtual void Command1_Click() = 0;
    virtual void Command2_Click() = 0;
    virtual void Command3_Click() = 0;
    virtual void Command4_Click() = 0;
    virtual void Command5_Click() = 0;
    virtual void Check1_Click() = 0;
    virtual void List1_OLEDragOver(const DropData& data, std::int32_t& effect) = 0;
    virtual void List1_OLEDragDrop(const DropData& data, std::int32_t effect) = 0;
    virtual void DEF_OLEDragOver(const DropData& data, std::int32_t& effect) = 0;
    virtual void DEF_OLEDragDrop(const DropData& data, std::int32_t effect) = 0;
};

class SettingsWindow {
public:
    virtual ~SettingsWindow() = default;
    virtual Form& form() = 0;
    virtual Label& DEF() = 0;
    virtual Label& STATES() = 0;
    virtual CheckBox& Check1() = 0;
    virtual ListBox& List1() = 0;
    virtual Button& B_DWN() = 0;
    virtual Button& B_UP() = 0;
    virtual Button& Command1() = 0;
    virtual Button& Command2() = 0;
    virtual Button& Command3() = 0;
    virtual Button& Command4() = 0;
    virtual Button& Command5() = 0;
    // Raises Form_Unload, then destroys the window. Safe to call from its own events.
    virtual void unload() = 0;
};

// ---------------------------------------------------------------------------------------
class Forms {
public:
    virtual ~Forms() = default;
    virtual std::unique_ptr<ResidentWindow> createResidentWindow(ResidentEvents& events) = 0;
    // Creates the window hidden, at its designed place, with its designed controls.
    virtual std::unique_ptr<SettingsWindow> createSettingsWindow(SettingsEvents& events) = 0;
};

// What the program is handed: one backend's services. Passed explicitly, never global.
struct Platform {
    System& system;
    FileSystem& files;
    const CodePage& codePage;
    Forms& forms;
    // Where look-ups that may wait are made; none: every look-up is made on the window
    // thread, where it is asked for.
    AsideWork* aside = nullptr;
};

}  // namespace bq::platform
