#include "platform/win32/ResidentWindowWin32.h"

#include <array>
#include <string>

#include "platform/win32/Fonts.h"
#include "platform/win32/MenuItemNames.h"
#include "platform/win32/SurfaceBox.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/WindowHost.h"

namespace bq::platform::win32 {

namespace {

// The form as designed, in twips; the form itself measures in pixels.
constexpr double kFormWidth = 1575, kFormHeight = 465;
constexpr double kSlotBoxWidth = 750, kSlotBoxHeight = 300;
constexpr double kWorkBoxSize = 615;
constexpr double kFontPoints = 9;

constexpr const char16_t* kFixedCaptions[] = {
    u" \u5168\uFF73\uFF68\uFF9D\uFF84\uFF9E\uFF73\u3092\u6700\u5C0F\u5316",  // " 全ｳｨﾝﾄﾞｳを最小化"
    u" \u8A2D\u5B9A",                                                      // " 設定"
    u" \u7D42\u4E86",                                                      // " 終了"
};
constexpr UINT kFixedIds[] = {kIdP_SMALL, kIdP_SET, kIdP_END};

std::string slotCaption(int index) { return "P_TSK" + ansi(decimal(index)); }

// The menu bar with its one drop-down P_Popup. The bar belongs to the window once the
// window is made with it; the window destroys it.
struct MenuHandles {
    HMENU bar = nullptr;
    HMENU popup = nullptr;
};

MenuHandles buildMenu() {
    MenuHandles m;
    m.bar = CreateMenu();
    m.popup = CreatePopupMenu();
    for (int k = 0; k < kLaunchSlots; ++k)
        AppendMenuA(m.popup, MF_STRING, kIdP_TSK0 + k, slotCaption(k).c_str());
    AppendMenuA(m.popup, MF_SEPARATOR, 0, nullptr);
    for (std::size_t i = 0; i < std::size(kFixedIds); ++i)
        AppendMenuA(m.popup, MF_STRING, kFixedIds[i], ansi(kFixedCaptions[i]).c_str());
    AppendMenuA(m.bar, MF_POPUP, reinterpret_cast<UINT_PTR>(m.popup), "Popup");
    return m;
}

// One launch item P_TSK(k). Hidden, it is out of the popup; shown again, it goes back
// in at the place that the visible items before it give, with its design caption.
class MenuSlot final : public MenuItem {
public:
    MenuSlot() = default;
    void init(const HMENU* popup, const std::array<MenuSlot, kLaunchSlots>* all, int index) {
        popup_ = popup;
        all_ = all;
        index_ = index;
    }

    bool visible() const override { return visible_; }
    void setVisible(bool visible) override {
        if (visible == visible_) return;
        visible_ = visible;
        UINT id = kIdP_TSK0 + static_cast<UINT>(index_);
        if (!visible) {
            RemoveMenu(*popup_, id, MF_BYCOMMAND);
            return;
        }
        UINT position = 0;
        for (int k = 0; k < index_; ++k) position += (*all_)[k].visible_ ? 1 : 0;
        InsertMenuA(*popup_, position, MF_BYPOSITION | MF_STRING, id, slotCaption(index_).c_str());
    }
    Text tag() const override { return tag_; }
    void setTag(TextView tag) override { tag_ = Text(tag); }

private:
    const HMENU* popup_ = nullptr;
    const std::array<MenuSlot, kLaunchSlots>* all_ = nullptr;
    int index_ = 0;
    bool visible_ = true;
    Text tag_;
};

class ResidentHost final : public WindowHost {
public:
    explicit ResidentHost(ResidentEvents& events) : form_(SW_SHOWNOACTIVATE), events_(&events) {}

    bool create();
    void forgetEvents() { events_ = nullptr; }

    FormWindow form_;
    std::array<MenuSlot, kLaunchSlots> slots_;
    std::array<std::unique_ptr<SurfaceBox>, kLaunchSlots> pictures_;
    std::unique_ptr<SurfaceBox> workBox_;
    std::unique_ptr<SurfaceBox> placeholderBox_;

    void popupMenu(std::int32_t flags);
    void setMenuColours(const std::optional<MenuColours>& colours);
    void unload();
    void queueTrayMessage(float x) {
        if (hwnd_) PostMessageA(hwnd_, WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<int>(x), 0));
    }

private:
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onMouseMove(WPARAM wParam, LPARAM lParam);
    void onCommand(UINT id);
    LRESULT onMenuChar(WORD typed);
    void onClose() { unload(); }
    void onDestroy();
    void createBoxes();

    template <typename F>
    void fire(const char* where, F&& call) {
        raise(where, [&] {
            if (events_) call(*events_);
        });
    }

    ResidentEvents* events_;
    HMENU popup_ = nullptr;
    std::shared_ptr<LazyFormFont> font_;
    UINT taskbarCreated_ = RegisterWindowMessageA("TaskbarCreated");
    UINT settingsChanged_ = RegisterWindowMessageA(ansi(kSettingsChangedMessageName).c_str());
    UINT menuAsked_ = RegisterWindowMessageA(ansi(kMenuAskedMessageName).c_str());
    bool unloading_ = false;
};

bool ResidentHost::create() {
    registerClass(kResidentWindowClass, nullptr, GetSysColorBrush(COLOR_BTNFACE));
    MenuHandles menu = buildMenu();
    popup_ = menu.popup;
    for (int k = 0; k < kLaunchSlots; ++k) slots_[k].init(&popup_, &slots_, k);

    // A fixed tool window: no taskbar button, no minimize or maximize box; hidden.
    if (!createWindow(WS_EX_TOOLWINDOW, kResidentWindowClass, u"Bramblequill", WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
                      CW_USEDEFAULT, CW_USEDEFAULT, twipsToPixelsX(kFormWidth), twipsToPixelsY(kFormHeight),
                      menu.bar)) {
        DestroyMenu(menu.bar);  // also destroys the drop-down inside it
        popup_ = nullptr;
        return false;
    }
    form_.attach(hwnd_);
    form_.setCaption(u"Bramblequill");
    form_.useBuiltInIcon();
    createBoxes();
    return true;
}

void ResidentHost::createBoxes() {
    font_ = std::make_shared<LazyFormFont>(kFontPoints, false);
    const double tppX = screenTwipsPerPixelX(), tppY = screenTwipsPerPixelY();
    // Form00 measures in pixels; the slot boxes draw in pixels, the other two in twips.
    const BoxUnits slotUnits{1.0, 1.0};
    const BoxUnits twipUnits{1.0, tppX};
    for (auto& box : pictures_)
        box = std::make_unique<SurfaceBox>(font_, slotUnits, kSlotBoxWidth / tppX, kSlotBoxHeight / tppY);
    workBox_ = std::make_unique<SurfaceBox>(font_, twipUnits, kWorkBoxSize / tppX, kWorkBoxSize / tppY);
    placeholderBox_ = std::make_unique<SurfaceBox>(font_, twipUnits, kWorkBoxSize / tppX, kWorkBoxSize / tppY);

    // The placeholder picture is stored with the exe when it has one.
    if (HBITMAP stored = LoadBitmapA(thisModule(), "PICNASI"))
        placeholderBox_->setPicture(makeOwnedPicture(PictureKind::Bitmap, toHandle(stored)));
}

LRESULT ResidentHost::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MOUSEMOVE: onMouseMove(wParam, lParam); return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) == 0 && lParam == 0) onCommand(LOWORD(wParam));
        return 0;
    case WM_CLOSE: onClose(); return 0;
    case WM_MEASUREITEM:
        if (wParam == 0 && measureNamedMenuItem(popup_, *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) return TRUE;
        break;
    case WM_DRAWITEM:
        if (wParam == 0 && drawNamedMenuItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
        break;
    case WM_MENUCHAR:
        if (reinterpret_cast<HMENU>(lParam) == popup_ && popup_) return onMenuChar(LOWORD(wParam));
        break;
    case WM_DISPLAYCHANGE: screenModeChanged(); [[fallthrough]];
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        fire("SystemLookChanged", [](ResidentEvents& e) { e.SystemLookChanged(); });
        break;  // passed on: the system's own handling follows
    case WM_DESTROY: onDestroy(); return 0;
    default: break;
    }
    if (message == taskbarCreated_ && message != 0) {
        fire("TaskbarCreated", [](ResidentEvents& e) { e.TaskbarCreated(); });
        return 0;
    }
    if (message == settingsChanged_ && message != 0) {
        fire("SettingsFileChanged", [](ResidentEvents& e) { e.SettingsFileChanged(); });
        return 0;
    }
    if (message == menuAsked_ && message != 0) {
        bool taken = false;
        fire("MenuAsked", [&](ResidentEvents& e) { taken = e.MenuAsked(wParam == 1); });
        return taken ? 1 : 0;
    }
    return DefWindowProcA(hwnd_, message, wParam, lParam);
}

// The tray icon's callback comes as WM_MOUSEMOVE with the mouse message in the low word
// of lParam, which the form reports as X in pixels.
void ResidentHost::onMouseMove(WPARAM wParam, LPARAM lParam) {
    std::int16_t button = ((wParam & MK_LBUTTON) ? 1 : 0) | ((wParam & MK_RBUTTON) ? 2 : 0) |
                          ((wParam & MK_MBUTTON) ? 4 : 0);
    std::int16_t shift = ((wParam & MK_SHIFT) ? 1 : 0) | ((wParam & MK_CONTROL) ? 2 : 0) |
                         ((GetKeyState(VK_MENU) < 0) ? 4 : 0);
    float x = static_cast<float>(static_cast<std::int16_t>(LOWORD(lParam)));
    float y = static_cast<float>(static_cast<std::int16_t>(HIWORD(lParam)));
    fire("Form_MouseMove", [&](ResidentEvents& e) { e.Form_MouseMove(button, shift, x, y); });
}

void ResidentHost::onCommand(UINT id) {
    if (id >= kIdP_TSK0 && id < kIdP_TSK0 + kLaunchSlots) {
        auto index = static_cast<std::int16_t>(id - kIdP_TSK0);
        fire("P_TSK_Click", [&](ResidentEvents& e) { e.P_TSK_Click(index); });
    } else if (id == kIdP_SMALL) {
        fire("P_SMALL_Click", [](ResidentEvents& e) { e.P_SMALL_Click(); });
    } else if (id == kIdP_SET) {
        fire("P_SET_Click", [](ResidentEvents& e) { e.P_SET_Click(); });
    } else if (id == kIdP_END) {
        fire("P_END_Click", [](ResidentEvents& e) { e.P_END_Click(); });
    }
}

// The window is an ANSI window: the typed character comes in the ANSI code page, a
// double-byte one (a full-width letter from an input method) with its lead byte high.
LRESULT ResidentHost::onMenuChar(WORD typed) {
    char bytes[2] = {};
    int count = 0;
    if (typed > 0xFF) bytes[count++] = static_cast<char>(typed >> 8);
    bytes[count++] = static_cast<char>(typed & 0xFF);
    wchar_t wideChar[2] = {};
    if (MultiByteToWideChar(CP_ACP, 0, bytes, count, wideChar, 2) != 1) return MAKELRESULT(0, MNC_IGNORE);
    std::int32_t selected = -1;
    const int items = GetMenuItemCount(popup_);
    for (int i = 0; i < items && selected < 0; ++i)
        if (GetMenuState(popup_, static_cast<UINT>(i), MF_BYPOSITION) & MF_HILITE) selected = i;
    MenuKeyAnswer answer;
    fire("MenuChar", [&](ResidentEvents& e) { answer = e.MenuChar(static_cast<char16_t>(wideChar[0]), selected); });
    const auto position = static_cast<WORD>(answer.position);
    switch (answer.act) {
    case MenuKeyAnswer::Act::Execute: return MAKELRESULT(position, MNC_EXECUTE);
    case MenuKeyAnswer::Act::Select: return MAKELRESULT(position, MNC_SELECT);
    case MenuKeyAnswer::Act::Ignore: break;
    }
    return MAKELRESULT(0, MNC_IGNORE);
}

namespace {
// Enter with Ctrl held is no key of a menu under Wine (it types no character), and what
// Windows makes of it is not said anywhere. While the popup is open, it chooses the
// highlighted item itself, as Enter does, so that Ctrl+Shift+Enter reaches the item's
// handler with both keys held (to run it as administrator), as a click with them does.
struct ControlEnter {
    HHOOK hook = nullptr;
    HMENU menu = nullptr;
    HWND owner = nullptr;
    UINT chosen = 0;
};
ControlEnter* controlEnter = nullptr;

LRESULT CALLBACK watchControlEnter(int code, WPARAM wParam, LPARAM lParam) {
    ControlEnter* watch = controlEnter;
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (watch && code == MSGF_MENU && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN &&
        GetKeyState(VK_CONTROL) < 0) {
        const int items = GetMenuItemCount(watch->menu);
        for (int i = 0; i < items && !watch->chosen; ++i) {
            const UINT state = GetMenuState(watch->menu, static_cast<UINT>(i), MF_BYPOSITION);
            if ((state & MF_HILITE) && !(state & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_POPUP)))
                watch->chosen = GetMenuItemID(watch->menu, i);
        }
        if (watch->chosen) {
            SendMessageA(watch->owner, WM_CANCELMODE, 0, 0);  // ends the popup, which answers no item
            return 1;                                          // the key is taken
        }
    }
    return CallNextHookEx(watch ? watch->hook : nullptr, code, wParam, lParam);
}
}  // namespace

void ResidentHost::popupMenu(std::int32_t flags) {
    if (!hwnd_ || !popup_) return;
    // The menu closes when the user clicks elsewhere only if its owner is in front.
    SetForegroundWindow(hwnd_);
    POINT at{};
    GetCursorPos(&at);
    ControlEnter watch{nullptr, popup_, hwnd_, 0};
    ControlEnter* const outer = std::exchange(controlEnter, &watch);
    watch.hook = SetWindowsHookExA(WH_MSGFILTER, watchControlEnter, nullptr, GetCurrentThreadId());
    UINT chosen = static_cast<UINT>(TrackPopupMenu(popup_, static_cast<UINT>(flags) | TPM_RETURNCMD, at.x, at.y, 0,
                                                   hwnd_, nullptr));
    if (watch.hook) UnhookWindowsHookEx(watch.hook);
    controlEnter = outer;
    if (!chosen) chosen = watch.chosen;
    PostMessageA(hwnd_, WM_NULL, 0, 0);
    if (chosen) onCommand(chosen);
}

void ResidentHost::setMenuColours(const std::optional<MenuColours>& colours) {
    std::optional<SurfaceBox::Ground> ground;
    if (colours) ground = SurfaceBox::Ground{colours->background, colours->text};
    for (auto& box : pictures_) box->setGround(ground);
    workBox_->setGround(ground);
    setPopupColours(popup_, colours);
}

void ResidentHost::unload() {
    if (unloading_ || !hwnd_) return;
    unloading_ = true;
    std::int16_t cancel = 0;
    fire("Form_Unload", [&](ResidentEvents& e) { e.Form_Unload(cancel); });
    unloading_ = false;
    if (cancel == 0) destroyWhenIdle();
}

void ResidentHost::onDestroy() {
    form_.detach();
    popup_ = nullptr;  // destroyed with the window's menu bar
    PostQuitMessage(0);  // the program lives as long as its resident window
}

// What the program holds. Dropping it while the window lives destroys the window.
class ResidentWindowWin32 final : public ResidentWindow {
public:
    explicit ResidentWindowWin32(std::shared_ptr<ResidentHost> host) : host_(std::move(host)) {}
    ~ResidentWindowWin32() override {
        host_->forgetEvents();
        host_->destroyWhenIdle();
    }
    Form& form() override { return host_->form_; }
    MenuItem& P_TSK(int index) override { return host_->slots_.at(static_cast<std::size_t>(index)); }
    PictureBox& Picture1(int index) override { return *host_->pictures_.at(static_cast<std::size_t>(index)); }
    PictureBox& PicWK() override { return *host_->workBox_; }
    PictureBox& PicNASI() override { return *host_->placeholderBox_; }
    void popupMenu(std::int32_t flags) override { host_->popupMenu(flags); }
    void unload() override { host_->unload(); }
    void queueTrayMessage(float x) override { host_->queueTrayMessage(x); }
    void setMenuColours(const std::optional<MenuColours>& colours) override { host_->setMenuColours(colours); }

private:
    std::shared_ptr<ResidentHost> host_;
};

}  // namespace

std::unique_ptr<ResidentWindow> createResidentWindow(ResidentEvents& events) {
    auto host = std::make_shared<ResidentHost>(events);
    if (!host->create()) return nullptr;
    return std::make_unique<ResidentWindowWin32>(std::move(host));
}

}  // namespace bq::platform::win32
