#pragma once
#include <optional>

#include "platform/Platform.h"
#include "platform/win32/LateBound.h"
#include "platform/win32/WinCommon.h"

namespace bq::platform::win32 {

// Passes each pending message once through translation and dispatch, with the settings
// window's keyboard navigation. Shared by the message loop and DoEvents.
void pumpOne(const MSG& msg);

class SystemWin32 final : public System {
public:
    // `apartment` is ended before the program ends.
    explicit SystemWin32(ComApartment& apartment);

    Text programFolder() const override;
    Text tempFolder() const override;
    AppVersion appVersion() const override;
    bool previousInstance() override;
    void endProgram(std::uint32_t exitCode) override;
    void doEvents() override;
    std::int32_t messageBox(TextView prompt, std::int32_t style, TextView title) override;
    double twipsPerPixelX() const override;
    double twipsPerPixelY() const override;
    ScreenMetrics screen() const override;
    SystemTheme theme() override;

    std::uint32_t startProgram(TextView commandLine, std::int32_t windowStyle) override;
    std::int32_t shellExecute(Handle owner, const Text* verb, TextView file, const Text* parameters,
                              TextView directory, std::int32_t show) override;
    bool controlAndShiftHeld() override;

    bool notifyIcon(std::uint32_t message, const NotifyRecord& record) override;
    void keyEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, std::uint32_t extra) override;
    bool osVersion(OsVersion& out) override;
    void setWindowPos(Handle window, std::int32_t insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx,
                      std::int32_t cy, std::uint32_t flags) override;

    Handle getMenu(Handle window) override;
    Handle getSubMenu(Handle menu, std::int32_t pos) override;
    std::uint32_t getMenuItemID(Handle menu, std::int32_t pos) override;
    bool setMenuItemFace(Handle menu, std::uint32_t id, Handle bitmap, TextView name, TextView text) override;
    std::vector<Handle> otherLauncherWindows() override;
    bool askLauncherForMenu(Handle window, bool onlyWhetherTaken) override;
    bool allowToFront(Handle window) override;
    void bringToFront(Handle window) override;

    Handle extractIcon(TextView path, std::int32_t index) override;
    Handle shellFileIcon(TextView path, bool small) override;
    void drawIcon(Handle dc, std::int32_t x, std::int32_t y, Handle icon) override;
    void destroyIcon(Handle icon) override;
    std::uint32_t getObjectType(Handle object) override;
    void textOut(Handle dc, std::int32_t x, std::int32_t y, std::string_view ansi, std::int32_t count) override;
    std::int32_t textWidth(Handle dc, std::string_view ansi) override;
    Picture createPicture(PictureKind kind, Handle handle, Handle palette, std::int32_t xExtent,
                          std::int32_t yExtent) override;

private:
    ComApartment& apartment_;
    // Held for the life of the process: its existence is what a second start sees.
    OwnedKernelHandle instanceMutex_;
    std::optional<bool> previousInstance_;
    // The exe does not move while it runs: its folder is looked up once.
    mutable std::optional<Text> programFolder_;
};

}  // namespace bq::platform::win32
