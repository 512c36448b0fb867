/*
 * Ties each top-level window to a shared WindowHost, and gives FormWindow the caption, position,
 * visibility and icon of such a window. createWindow passes the host as the creation parameter. At
 * WM_NCCREATE the class procedure stores a heap shared_ptr to it in GWLP_USERDATA, copies that
 * pointer for each message and deletes it at WM_NCDESTROY. Positions cross in twips, converted
 * through the screen's twips-per-pixel ratios.
 */
#include "platform/win32/WindowHost.h"

namespace bq::platform::win32 {

void WindowHost::registerClass(TextView name, HICON icon, HBRUSH background) {
    const std::string className = ansi(name);
    WNDCLASSEXA existing{};
    existing.cbSize = sizeof existing;
    // A class already registered in this module is kept as it is, so the icon and background of
    // later calls are ignored.
    if (GetClassInfoExA(thisModule(), className.c_str(), &existing)) return;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &WindowHost::procedure;
    wc.hInstance = thisModule();
    wc.hIcon = icon;
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = background;
    wc.lpszClassName = className.c_str();
    RegisterClassExA(&wc);
}

bool WindowHost::createWindow(DWORD exStyle, TextView className, TextView title, DWORD style, int x, int y,
                              int width, int height, HMENU menu) {
    // Passing this as the creation parameter lets procedure bind the window at WM_NCCREATE. The
    // host must already be owned by a shared_ptr, because procedure calls shared_from_this on it.
    HWND created = CreateWindowExA(exStyle, ansi(className).c_str(), ansi(title).c_str(), style, x, y, width, height,
                                   nullptr, menu, thisModule(), this);
    return created != nullptr;
}

void WindowHost::destroyWhenIdle() {
    if (!hwnd_) return;
    // Inside an event the window is only hidden; raise destroys it once the outermost event
    // returns.
    if (depth_ > 0) {
        destroyPending_ = true;
        ShowWindow(hwnd_, SW_HIDE);
        return;
    }
    DestroyWindow(hwnd_);
}

LRESULT CALLBACK WindowHost::procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* slot = reinterpret_cast<std::shared_ptr<WindowHost>*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE find no slot and go to DefWindowProc.
    if (!slot && message == WM_NCCREATE) {
        auto* host = static_cast<WindowHost*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        // The window's own reference to its host, given up at WM_NCDESTROY.
        slot = new std::shared_ptr<WindowHost>(host->shared_from_this());
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(slot));
        host->hwnd_ = hwnd;
    }
    if (!slot) return DefWindowProcA(hwnd, message, wParam, lParam);

    // The copy keeps the host alive even if the handler drops the program's reference or
    // WM_NCDESTROY deletes the slot below.
    std::shared_ptr<WindowHost> host = *slot;  // alive until this message is handled
    LRESULT result = 0;
    try {
        result = host->handle(message, wParam, lParam);
    } catch (...) {
        reportStrayException("a window procedure");
        result = DefWindowProcA(hwnd, message, wParam, lParam);
    }
    // Cleanup runs after the handler, so the handler still sees hwnd_. The host itself may be
    // freed when the local copy goes out of scope.
    if (message == WM_NCDESTROY) {
        host->hwnd_ = nullptr;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        delete slot;
    }
    return result;
}

// ---------------------------------------------------------------------------------------

// The tray and the caption show the small icon, loaded at exactly the size the system asks
// for at its scale (16, 20, 24, 28, 32 ... pixels): the system makes it from the exe's image
// that fits best. The standard icon, shrunk by whoever shows it, would be blurred or cut.
void FormWindow::useBuiltInIcon() {
    const int small = GetSystemMetrics(SM_CXSMICON);
    if (small > 0) {
        // LoadImage without LR_SHARED gives an icon that the picture owns and destroys.
        if (HANDLE icon = LoadImageA(thisModule(), MAKEINTRESOURCEA(1), IMAGE_ICON, small, small, LR_DEFAULTCOLOR)) {
            setIcon(makeOwnedPicture(PictureKind::Icon, toHandle(icon)));
            return;
        }
    }
    HICON icon = LoadIconA(thisModule(), MAKEINTRESOURCEA(1));
    if (!icon) icon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    // A shared icon from LoadIcon: the system owns it, the picture must not destroy it.
    setIcon(icon ? makePicture(PictureKind::Icon, toHandle(icon), nullptr) : Picture());
}

void FormWindow::setCaption(TextView text) {
    caption_ = Text(text);
    if (hwnd_) SetWindowTextA(hwnd_, ansi(text).c_str());
}

RECT FormWindow::outer() const {
    RECT r{};
    // With no window the rect stays zero, so left, top, width and height all read 0.
    if (hwnd_) GetWindowRect(hwnd_, &r);
    return r;
}

void FormWindow::move(double left, double top) {
    if (!hwnd_) return;
    // For example, 1500 twips at 15 twips per pixel places the window at pixel 100, with size and
    // z-order unchanged.
    SetWindowPos(hwnd_, nullptr, twipsToPixelsX(left), twipsToPixelsY(top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

double FormWindow::left() const { return outer().left * screenTwipsPerPixelX(); }
double FormWindow::top() const { return outer().top * screenTwipsPerPixelY(); }
double FormWindow::width() const {
    RECT r = outer();
    return (r.right - r.left) * screenTwipsPerPixelX();
}
double FormWindow::height() const {
    RECT r = outer();
    return (r.bottom - r.top) * screenTwipsPerPixelY();
}

void FormWindow::show() {
    if (!hwnd_) return;
    // The show command fixed at construction is used each time, and then the afterShow hook runs.
    ShowWindow(hwnd_, showCommand_);
    afterShow();
}

void FormWindow::hide() {
    if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
}

void FormWindow::setIcon(Picture picture) {
    icon_ = std::move(picture);
    HICON icon = fromHandle<HICON>(iconHandle());
    // The picture is kept even when there is no window yet.
    if (!hwnd_) return;
    // A non-icon picture gives 0 here, which clears both of the window's icons.
    SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageA(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

Handle FormWindow::iconHandle() const {
    return icon_ && icon_->kind == PictureKind::Icon ? icon_->handle : 0;
}

}  // namespace bq::platform::win32
