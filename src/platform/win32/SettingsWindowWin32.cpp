#include "platform/win32/SettingsWindowWin32.h"

#include "platform/win32/WinCommon.h"

#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/win32/DropTarget.h"
#include "platform/win32/Fonts.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/WindowHost.h"

namespace bq::platform::win32 {

namespace {

// The window as designed, in twips.
constexpr double kFormWidth = 6360, kFormHeight = 7830;
constexpr double kFontPoints = 9.75;

enum class Kind { Label, DataLabel, Button, CheckBox, ListBox };

struct Design {
    int id;
    Kind kind;
    const char16_t* caption;
    double left, top, width, height;
    const char16_t* tip;  // null: none
    bool bold = false;
    bool whiteBack = false;
    bool border = false;
};

// Captions and tips exactly as the window shows them.
const Design kDesign[] = {
    {kIdLabel1_0, Kind::Label, u"新規登録：ドラッグ＆ドロップで登録する。", 120, 90, 5535, 255, nullptr, true},
    {kIdLabel1_1, Kind::Label, u"削除\u3000\u3000：リスト選択後、削除を選択する。", 120, 300, 5175, 255, nullptr, true},
    {kIdCheck1, Kind::CheckBox, u"デフォルト起動", 120, 600, 1935, 195,
     u"チェック有りで、ランチャー起動時に右のタスクを一緒に起動します。"},
    {kIdDEF, Kind::DataLabel, u"", 2100, 600, 10335, 255, u"左ダブルクリックだけで起動するタスクです。", false, true,
     true},
    {kIdCommand5, Kind::Button, u"ヘルプ", 5040, 40, 1215, 495, u"ヘルプを表示します。"},
    {kIdList1, Kind::ListBox, u"", 0, 900, 6135, 5910, u"起動するタスクリストです。"},
    {kIdB_DWN, Kind::Button, u"↓", 120, 6960, 375, 495, u"リストを選択後、↓を押して下さい。"},
    {kIdB_UP, Kind::Button, u"↑", 600, 6960, 375, 495, u"リストを選択後、↑を押して下さい。"},
    {kIdCommand4, Kind::Button, u"バージョン", 1080, 6960, 1215, 495, u"バージョン情報を表示します。"},
    {kIdCommand3, Kind::Button, u"起動", 2400, 6960, 1215, 495, u"リストを選択後、起動を押して下さい。"},
    {kIdCommand2, Kind::Button, u"削除", 3720, 6960, 1215, 495, u"リストを選択後、削除を押して下さい。"},
    {kIdCommand1, Kind::Button, u"閉じる", 5040, 6960, 1215, 495, u"設定画面を閉じます。"},
    {kIdSTATES, Kind::DataLabel, u"", 0, 7560, 6375, 255, u"実行結果を表示します。", false, false, true},
};

struct WindowClassStyle {
    const char* className;
    DWORD style;
    DWORD exStyle;
};

WindowClassStyle classAndStyle(const Design& d) {
    const DWORD common = WS_CHILD | WS_VISIBLE;
    switch (d.kind) {
    case Kind::Label: return {"STATIC", common | SS_LEFT, 0};
    // Labels that show the program's data: an '&' in a path is text, and SS_NOTIFY lets
    // the tooltip and the drop target see the pointer over them.
    case Kind::DataLabel:
        return {"STATIC", common | SS_LEFT | SS_NOPREFIX | SS_NOTIFY | (d.border ? WS_BORDER : 0u), 0};
    case Kind::Button: return {"BUTTON", common | WS_TABSTOP | BS_PUSHBUTTON, 0};
    case Kind::CheckBox: return {"BUTTON", common | WS_TABSTOP | BS_AUTOCHECKBOX, 0};
    case Kind::ListBox:
        return {"LISTBOX", common | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY, WS_EX_CLIENTEDGE};
    }
    return {"STATIC", common, 0};
}

// A child window measured in twips, the settings window's units. The geometry last set is
// what the program reads back; the window gets it rounded to pixels.
template <typename Base>
class Child : public Base {
public:
    void bind(HWND hwnd, const Design& d) {
        hwnd_ = hwnd;
        left_ = d.left, top_ = d.top, width_ = d.width, height_ = d.height;
    }
    void unbind() { hwnd_ = nullptr; }
    HWND hwnd() const { return hwnd_; }

    bool visible() const override { return visible_; }
    void setVisible(bool v) override {
        visible_ = v;
        if (hwnd_) ShowWindow(hwnd_, v ? SW_SHOWNA : SW_HIDE);
    }
    bool enabled() const override { return enabled_; }
    void setEnabled(bool e) override {
        enabled_ = e;
        if (hwnd_) EnableWindow(hwnd_, e);
    }
    double left() const override { return left_; }
    double top() const override { return top_; }
    double width() const override { return width_; }
    double height() const override { return height_; }
    void setTop(double t) override {
        top_ = t;
        place();
    }
    void setWidth(double w) override {
        width_ = w;
        place();
    }
    void setHeight(double h) override {
        height_ = h;
        place();
    }

protected:
    HWND hwnd_ = nullptr;

private:
    // The child repaints whole at its new place: copying its old pixels left pieces of
    // the buttons inside the status line when the window grew.
    void place() {
        if (!hwnd_) return;
        SetWindowPos(hwnd_, nullptr, twipsToPixelsX(left_), twipsToPixelsY(top_), twipsToPixelsX(width_),
                     twipsToPixelsY(height_), SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    }
    double left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true, enabled_ = true;
};

// The texts of the labels and the list are kept here, as the program set them: the
// controls show them in the code page, and on the NT family a text read back from them
// would have lost the bytes that are no character of it (an entry's odd bytes, kept so
// that the file is written back as it was read).
class LabelControl final : public Child<Label> {
public:
    void bind(HWND hwnd, const Design& d) {
        Child<Label>::bind(hwnd, d);
        caption_ = d.caption;
    }
    Text caption() const override { return caption_; }
    void setCaption(TextView text) override {
        // The control takes the text only as far as its first NUL: that is what it holds.
        caption_ = Text(upToNul(text));
        if (hwnd_) SetWindowTextA(hwnd_, ansi(text).c_str());
    }
    // Measured as the static control draws its text (left, tabs expanded, broken at words,
    // no prefix), in its own font, at the width of its client area.
    std::int32_t linesFor(TextView text) const override {
        const std::string bytes = ansi(upToNul(text));
        if (!hwnd_ || bytes.empty()) return 1;
        RECT client{};
        GetClientRect(hwnd_, &client);
        HDC dc = GetDC(hwnd_);
        if (!dc) return 1;
        const auto font = reinterpret_cast<HFONT>(SendMessageA(hwnd_, WM_GETFONT, 0, 0));
        HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
        TEXTMETRICA metrics{};
        GetTextMetricsA(dc, &metrics);
        RECT needed{0, 0, client.right, 0};
        DrawTextA(dc, bytes.c_str(), static_cast<int>(bytes.size()), &needed,
                  DT_CALCRECT | DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX);
        if (old) SelectObject(dc, old);
        ReleaseDC(hwnd_, dc);
        if (metrics.tmHeight <= 0) return 1;
        return std::max<std::int32_t>(1, (needed.bottom + metrics.tmHeight - 1) / metrics.tmHeight);
    }

private:
    Text caption_;
};

class ButtonControl final : public Child<Button> {};

// Setting the value raises Click when it changes, as the runtime does.
class CheckControl final : public Child<CheckBox> {
public:
    std::function<void()> onClick;
    std::int16_t value() const override {
        return hwnd_ ? static_cast<std::int16_t>(SendMessageA(hwnd_, BM_GETCHECK, 0, 0)) : value_;
    }
    void setValue(std::int16_t requested) override {
        // A two-state box: the system would show any value but 0 as checked, and the
        // next save would then store 1 for a value that never meant "launch".
        const std::int16_t v = requested == 1 ? 1 : 0;
        std::int16_t before = value();
        value_ = v;
        if (!hwnd_) return;  // the window is gone: no event any more
        SendMessageA(hwnd_, BM_SETCHECK, static_cast<WPARAM>(v), 0);  // BST_UNCHECKED 0, BST_CHECKED 1
        if (before != v && onClick) onClick();
    }

private:
    std::int16_t value_ = 0;
};

// Setting the index raises Click, as the runtime does.
class ListControl final : public Child<ListBox> {
public:
    std::function<void()> onClick;
    void clear() override {
        items_.clear();
        if (hwnd_) SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0);
    }
    void addItem(TextView text) override {
        if (!hwnd_) return;
        LRESULT at = SendMessageA(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ansi(text).c_str()));
        // The list is not sorted: the new item is the last, and it holds the text only as
        // far as its first NUL, as the control shows it.
        if (at >= 0) items_.emplace_back(upToNul(text));
    }
    std::int32_t count() const override { return hwnd_ ? static_cast<std::int32_t>(items_.size()) : 0; }
    Text item(std::int32_t index) const override {
        if (index < 0 || index >= count()) return {};
        return items_[static_cast<std::size_t>(index)];
    }
    std::int32_t listIndex() const override {
        if (!hwnd_) return -1;
        LRESULT selected = SendMessageA(hwnd_, LB_GETCURSEL, 0, 0);
        return selected == LB_ERR ? -1 : static_cast<std::int32_t>(selected);
    }
    void setListIndex(std::int32_t index) override {
        if (!hwnd_) return;  // the window is gone: no event any more
        SendMessageA(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        if (onClick) onClick();
    }

private:
    std::vector<Text> items_;
};

class SettingsHost;

// The first showing lays the window out, as the runtime raises Resize then.
class SettingsForm final : public FormWindow {
public:
    explicit SettingsForm(SettingsHost& host) : FormWindow(SW_SHOW), host_(host) {}

private:
    void afterShow() override;
    SettingsHost& host_;
};

class SettingsHost final : public WindowHost {
public:
    explicit SettingsHost(SettingsEvents& events) : form_(*this), events_(&events) {}
    ~SettingsHost() override = default;

    bool create();
    void forgetEvents() { events_ = nullptr; }
    void unload();
    void shown();

    SettingsForm form_;
    LabelControl label0_, label1_, def_, states_;
    CheckControl check1_;
    ListControl list1_;
    ButtonControl bDwn_, bUp_, command1_, command2_, command3_, command4_, command5_;

private:
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void createControls();
    void addTips();
    void registerDropTargets();
    void onCommand(int id, int code);
    LRESULT onColorStatic(HDC dc, HWND control);
    void onSize();
    void onDestroy();

    template <typename F>
    void fire(const char* where, F&& call) {
        raise(where, [&] {
            if (events_) call(*events_);
        });
    }

    SettingsEvents* events_;
    OwnedFont font_, boldFont_;
    HWND tooltip_ = nullptr;
    DropTarget* listDrop_ = nullptr;
    DropTarget* defDrop_ = nullptr;
    HBRUSH white_ = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    bool shownOnce_ = false;
    SIZE lastSize_{};
    bool unloading_ = false;
};

void SettingsForm::afterShow() { host_.shown(); }

bool SettingsHost::create() {
    registerClass(kSettingsWindowClass, nullptr, GetSysColorBrush(COLOR_BTNFACE));
    // Centred on the screen; at a high DPI the designed size may be more than the screen
    // holds, and the window is then made to fit inside the part no taskbar covers.
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    RECT work{0, 0, screenWidth, screenHeight};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const PixelRect at = placeCentred(twipsToPixelsX(kFormWidth), twipsToPixelsY(kFormHeight), screenWidth,
                                      screenHeight, {work.left, work.top, work.right, work.bottom});
    // A sizable tool window with a close box only, no taskbar button; hidden until shown.
    if (!createWindow(WS_EX_TOOLWINDOW, kSettingsWindowClass, u"Bramblequill",
                      WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN, at.left, at.top,
                      at.right - at.left, at.bottom - at.top, nullptr))
        return false;
    form_.attach(hwnd_);
    form_.setCaption(u"Bramblequill");
    form_.useBuiltInIcon();
    font_ = createFormFont(kFontPoints, false);
    boldFont_ = createFormFont(kFontPoints, true);
    createControls();
    addTips();
    registerDropTargets();
    check1_.onClick = [this] { fire("Check1_Click", [](SettingsEvents& e) { e.Check1_Click(); }); };
    list1_.onClick = [this] { fire("List1_Click", [](SettingsEvents& e) { e.List1_Click(); }); };
    return true;
}

void SettingsHost::createControls() {
    auto bindOne = [&](const Design& d, HWND child) {
        switch (d.id) {
        case kIdLabel1_0: label0_.bind(child, d); break;
        case kIdLabel1_1: label1_.bind(child, d); break;
        case kIdCheck1: check1_.bind(child, d); break;
        case kIdDEF: def_.bind(child, d); break;
        case kIdCommand5: command5_.bind(child, d); break;
        case kIdList1: list1_.bind(child, d); break;
        case kIdB_DWN: bDwn_.bind(child, d); break;
        case kIdB_UP: bUp_.bind(child, d); break;
        case kIdCommand4: command4_.bind(child, d); break;
        case kIdCommand3: command3_.bind(child, d); break;
        case kIdCommand2: command2_.bind(child, d); break;
        case kIdCommand1: command1_.bind(child, d); break;
        case kIdSTATES: states_.bind(child, d); break;
        default: break;
        }
    };
    for (const Design& d : kDesign) {
        WindowClassStyle cs = classAndStyle(d);
        HWND child = CreateWindowExA(cs.exStyle, cs.className, ansi(d.caption).c_str(), cs.style, twipsToPixelsX(d.left),
                                     twipsToPixelsY(d.top), twipsToPixelsX(d.width), twipsToPixelsY(d.height), hwnd_,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(d.id)), thisModule(), nullptr);
        HFONT font = d.bold ? boldFont_.get() : font_.get();
        if (child && font) SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        bindOne(d, child);
    }
}

void SettingsHost::addTips() {
    tooltip_ = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                               thisModule(), nullptr);
    if (!tooltip_) return;  // owned by the settings window, destroyed with it
    for (const Design& d : kDesign) {
        if (!d.tip) continue;
        std::string tip = ansi(d.tip);  // the control keeps a copy of its own
        TOOLINFOA tool{};
        tool.cbSize = TTTOOLINFOA_V1_SIZE;  // the first size, which every version of the controls takes
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = hwnd_;
        tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(hwnd_, d.id));
        tool.lpszText = tip.data();
        SendMessageA(tooltip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void SettingsHost::registerDropTargets() {
    listDrop_ = DropTarget::registerOn(
        list1_.hwnd(),
        [this](const DropData& data, std::int32_t& effect) {
            fire("List1_OLEDragOver", [&](SettingsEvents& e) { e.List1_OLEDragOver(data, effect); });
        },
        [this](const DropData& data, std::int32_t effect) {
            fire("List1_OLEDragDrop", [&](SettingsEvents& e) { e.List1_OLEDragDrop(data, effect); });
        });
    defDrop_ = DropTarget::registerOn(
        def_.hwnd(),
        [this](const DropData& data, std::int32_t& effect) {
            fire("DEF_OLEDragOver", [&](SettingsEvents& e) { e.DEF_OLEDragOver(data, effect); });
        },
        [this](const DropData& data, std::int32_t effect) {
            fire("DEF_OLEDragDrop", [&](SettingsEvents& e) { e.DEF_OLEDragDrop(data, effect); });
        });
}

LRESULT SettingsHost::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (lParam) onCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_CTLCOLORSTATIC: return onColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED) onSize();
        return 0;
    case WM_CLOSE: unload(); return 0;
    case WM_DESTROY: onDestroy(); return 0;
    default: return DefWindowProcA(hwnd_, message, wParam, lParam);
    }
}

void SettingsHost::onCommand(int id, int code) {
    if (id == kIdList1) {
        if (code == LBN_SELCHANGE) fire("List1_Click", [](SettingsEvents& e) { e.List1_Click(); });
        return;
    }
    if (code != BN_CLICKED) return;
    switch (id) {
    case kIdCheck1: fire("Check1_Click", [](SettingsEvents& e) { e.Check1_Click(); }); break;
    case kIdB_DWN: fire("B_DWN_Click", [](SettingsEvents& e) { e.B_DWN_Click(); }); break;
    case kIdB_UP: fire("B_UP_Click", [](SettingsEvents& e) { e.B_UP_Click(); }); break;
    case kIdCommand1: fire("Command1_Click", [](SettingsEvents& e) { e.Command1_Click(); }); break;
    case kIdCommand2: fire("Command2_Click", [](SettingsEvents& e) { e.Command2_Click(); }); break;
    case kIdCommand3: fire("Command3_Click", [](SettingsEvents& e) { e.Command3_Click(); }); break;
    case kIdCommand4: fire("Command4_Click", [](SettingsEvents& e) { e.Command4_Click(); }); break;
    case kIdCommand5: fire("Command5_Click", [](SettingsEvents& e) { e.Command5_Click(); }); break;
    default: break;
    }
}

// DEF has a white ground; the other labels and the check box show the window's own.
LRESULT SettingsHost::onColorStatic(HDC dc, HWND control) {
    if (control == def_.hwnd()) {
        SetBkColor(dc, RGB(255, 255, 255));
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(white_);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

// Resize is raised when the outer size really changes, and once at the first showing.
void SettingsHost::onSize() {
    if (!shownOnce_ || !hwnd_) return;
    RECT r{};
    GetWindowRect(hwnd_, &r);
    SIZE now{r.right - r.left, r.bottom - r.top};
    if (now.cx == lastSize_.cx && now.cy == lastSize_.cy) return;
    lastSize_ = now;
    fire("Form_Resize", [](SettingsEvents& e) { e.Form_Resize(); });
}

void SettingsHost::shown() {
    if (!hwnd_) return;
    SetForegroundWindow(hwnd_);
    if (shownOnce_) return;
    shownOnce_ = true;
    RECT r{};
    GetWindowRect(hwnd_, &r);
    lastSize_ = SIZE{r.right - r.left, r.bottom - r.top};
    fire("Form_Resize", [](SettingsEvents& e) { e.Form_Resize(); });
}

void SettingsHost::unload() {
    if (unloading_ || !hwnd_) return;
    unloading_ = true;
    fire("Form_Unload", [](SettingsEvents& e) { e.Form_Unload(); });
    destroyWhenIdle();
}

void SettingsHost::onDestroy() {
    DropTarget::revoke(list1_.hwnd(), listDrop_);
    DropTarget::revoke(def_.hwnd(), defDrop_);
    for (auto* c : {&label0_, &label1_, &def_, &states_}) c->unbind();
    for (auto* c : {&bDwn_, &bUp_, &command1_, &command2_, &command3_, &command4_, &command5_}) c->unbind();
    check1_.unbind();
    list1_.unbind();
    tooltip_ = nullptr;
    form_.detach();
}

class SettingsWindowWin32 final : public SettingsWindow {
public:
    explicit SettingsWindowWin32(std::shared_ptr<SettingsHost> host) : host_(std::move(host)) {}
    ~SettingsWindowWin32() override {
        host_->forgetEvents();
        host_->destroyWhenIdle();
    }
    Form& form() override { return host_->form_; }
    Label& DEF() override { return host_->def_; }
    Label& STATES() override { return host_->states_; }
    CheckBox& Check1() override { return host_->check1_; }
    ListBox& List1() override { return host_->list1_; }
    Button& B_DWN() override { return host_->bDwn_; }
    Button& B_UP() override { return host_->bUp_; }
    Button& Command1() override { return host_->command1_; }
    Button& Command2() override { return host_->command2_; }
    Button& Command3() override { return host_->command3_; }
    Button& Command4() override { return host_->command4_; }
    Button& Command5() override { return host_->command5_; }
    void unload() override { host_->unload(); }

private:
    std::shared_ptr<SettingsHost> host_;
};

}  // namespace

std::unique_ptr<SettingsWindow> createSettingsWindow(SettingsEvents& events) {
    auto host = std::make_shared<SettingsHost>(events);
    if (!host->create()) return nullptr;
    return std::make_unique<SettingsWindowWin32>(std::move(host));
}

}  // namespace bq::platform::win32
