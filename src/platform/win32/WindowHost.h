#pragma once
#include <memory>

#include "platform/Platform.h"
#include "platform/win32/WinCommon.h"

namespace bq::platform::win32 {

// The state behind one top-level window. The window keeps its host alive until
// WM_NCDESTROY, and each message holds it for the length of its handling, so the object
// that the program holds may go away inside one of the window's own events.
class WindowHost : public std::enable_shared_from_this<WindowHost> {
public:
    virtual ~WindowHost() = default;
    HWND window() const { return hwnd_; }

    // Destroys the window now, or once the event that is running returns.
    void destroyWhenIdle();

protected:
    // Registers the class once per process; the class's window procedure feeds handle().
    static void registerClass(TextView name, HICON icon, HBRUSH background);
    bool createWindow(DWORD exStyle, TextView className, TextView title, DWORD style, int x, int y, int width,
                      int height, HMENU menu);

    // One message; unhandled ones go to DefWindowProc.
    virtual LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) = 0;

    // Runs one event of the program: nothing thrown gets out, and a destruction asked for
    // meanwhile happens after the outermost event returns.
    template <typename F>
    void raise(const char* where, F&& event) {
        ++depth_;
        try {
            event();
        } catch (...) {
            reportStrayException(where);
        }
        --depth_;
        if (depth_ == 0 && destroyPending_) {
            destroyPending_ = false;
            if (hwnd_) DestroyWindow(hwnd_);
        }
    }
    bool inEvent() const { return depth_ > 0; }

    HWND hwnd_ = nullptr;

private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    int depth_ = 0;
    bool destroyPending_ = false;
};

// The Form side of a top-level window: caption, place and size in twips, visibility, icon.
class FormWindow : public Form {
public:
    explicit FormWindow(int showCommand) : showCommand_(showCommand) {}
    void attach(HWND hwnd) { hwnd_ = hwnd; }
    void detach() { hwnd_ = nullptr; }
    // The exe's icon (resource 1), or the system's application icon.
    void useBuiltInIcon();

    Handle hwnd() const override { return toHandle(hwnd_); }
    // The caption as the program set it. The window shows it in the code page, which on
    // the NT family would give back another text for bytes that are no character of it.
    Text caption() const override { return caption_; }
    void setCaption(TextView text) override;
    void move(double left, double top) override;
    double left() const override;
    double top() const override;
    double width() const override;
    double height() const override;
    bool visible() const override { return hwnd_ && IsWindowVisible(hwnd_); }
    void show() override;
    void hide() override;
    void setIcon(Picture picture) override;
    Handle iconHandle() const override;

protected:
    virtual void afterShow() {}

    HWND hwnd_ = nullptr;

private:
    RECT outer() const;

    int showCommand_;
    Picture icon_;
    Text caption_;
};

}  // namespace bq::platform::win32
