#include "platform/win32/WindowHost.h"

namespace bq::platform::win32 {

void WindowHost::registerClass(const wchar_t* name, HICON icon, HBRUSH background) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(thisModule(), name, &existing)) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &WindowHost::procedure;
    wc.hInstance = thisModule();
    wc.hIcon = icon;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

bool WindowHost::createWindow(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, int x,
                              int y, int width, int height, HMENU menu) {
    HWND created = CreateWindowExW(exStyle, className, title, style, x, y, width, height, nullptr, menu,
                                   thisModule(), this);
    return created != nullptr;
}

void WindowHost::destroyWhenIdle() {
    if (!hwnd_) return;
    if (depth_ > 0) {
        destroyPending_ = true;
        ShowWindow(hwnd_, SW_HIDE);
        return;
    }
    DestroyWindow(hwnd_);
}

LRESULT CALLBACK WindowHost::procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* slot = reinterpret_cast<std::shared_ptr<WindowHost>*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!slot && message == WM_NCCREATE) {
        auto* host = static_cast<WindowHost*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        // The window's own reference to its host, given up at WM_NCDESTROY.
        slot = new std::shared_ptr<WindowHost>(host->shared_from_this());
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(slot));
        host->hwnd_ = hwnd;
    }
    if (!slot) return DefWindowProcW(hwnd, message, wParam, lParam);

    std::shared_ptr<WindowHost> host = *slot;  // alive until this message is handled
    LRESULT result = 0;
    try {
        result = host->handle(message, wParam, lParam);
    } catch (...) {
        reportStrayException("a window procedure");
        result = DefWindowProcW(hwnd, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        host->hwnd_ = nullptr;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        delete slot;
    }
    return result;
}

// ---------------------------------------------------------------------------------------

void FormWindow::useBuiltInIcon() {
    HICON icon = LoadIconW(thisModule(), MAKEINTRESOURCEW(1));
    if (!icon) icon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    // A shared icon from LoadIcon: the system owns it, the picture must not destroy it.
    setIcon(icon ? makePicture(PictureKind::Icon, toHandle(icon), nullptr) : Picture());
}

Text FormWindow::caption() const {
    if (!hwnd_) return caption_;
    int n = GetWindowTextLengthW(hwnd_);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    n = GetWindowTextW(hwnd_, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return fromWide(text);
}

void FormWindow::setCaption(TextView text) {
    caption_ = Text(text);
    if (hwnd_) SetWindowTextW(hwnd_, wide(text).c_str());
}

RECT FormWindow::outer() const {
    RECT r{};
    if (hwnd_) GetWindowRect(hwnd_, &r);
    return r;
}

void FormWindow::move(double left, double top) {
    if (!hwnd_) return;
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
    ShowWindow(hwnd_, showCommand_);
    afterShow();
}

void FormWindow::hide() {
    if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
}

void FormWindow::setIcon(Picture picture) {
    icon_ = std::move(picture);
    HICON icon = fromHandle<HICON>(iconHandle());
    if (!hwnd_) return;
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

Handle FormWindow::iconHandle() const {
    return icon_ && icon_->kind == PictureKind::Icon ? icon_->handle : 0;
}

}  // namespace bq::platform::win32
