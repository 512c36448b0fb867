// form: a small window with a list, an edit field and buttons, so that tests can prove
// the driver reads and works controls in another process. Choosing a list item copies
// its text into the edit field; "表示" opens a message box owned by the window; OK ends
// the program with the chosen index as its exit status (255 when none).
#include <windows.h>

namespace {

// The window procedure creates four children on WM_CREATE and keeps the list and edit handles in
// globals that its WM_COMMAND branches read later, so those commands only make sense once creation
// has finished. The control ID in the low word of wParam picks the branch: a selection change
// copies the chosen row into the edit, 103 shows the edit's text in a modal box, and IDOK posts
// the quit code. wWinMain registers the class, shows the window and pumps messages until WM_QUIT,
// then returns that message's code.
enum : int { ID_LIST = 101, ID_EDIT = 102, ID_SHOW = 103 };
const wchar_t* const kItems[] = {L"りんご", L"みかん", L"ぶどう（巨峰）"};
HWND g_list, g_edit;

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        // LBS_NOTIFY is what makes the list send LBN_SELCHANGE to the parent; LBS_NOINTEGRALHEIGHT
        // keeps the height at exactly 100 pixels instead of rounding it to whole rows.
        g_list = CreateWindowExW(WS_EX_CLIENTEDGE, L"ListBox", nullptr, WS_CHILD | WS_VISIBLE | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL,
                                 10, 10, 200, 100, hwnd, reinterpret_cast<HMENU>(ID_LIST), cs->hInstance, nullptr);
        for (auto* item : kItems) SendMessageW(g_list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        g_edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 120, 200, 24,
                                 hwnd, reinterpret_cast<HMENU>(ID_EDIT), cs->hInstance, nullptr);
        CreateWindowExW(0, L"Button", L"表示(&S)", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 155, 95, 28, hwnd,
                        reinterpret_cast<HMENU>(ID_SHOW), cs->hInstance, nullptr);
        CreateWindowExW(0, L"Button", L"OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 115, 155, 95, 28, hwnd,
                        reinterpret_cast<HMENU>(IDOK), cs->hInstance, nullptr);
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wp) == ID_LIST && HIWORD(wp) == LBN_SELCHANGE) {
            auto i = SendMessageW(g_list, LB_GETCURSEL, 0, 0);
            wchar_t text[128] = {};
            // LB_GETTEXTLEN counts without the NUL, so a length under 128 fits the buffer with its
            // terminator; with no selection (i is -1) or a longer row, text stays empty and the
            // edit is cleared.
            if (i >= 0 && SendMessageW(g_list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) < 128)
                SendMessageW(g_list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            SetWindowTextW(g_edit, text);
        } else if (LOWORD(wp) == ID_SHOW) {
            wchar_t text[128] = {};
            GetWindowTextW(g_edit, text, 128);
            MessageBoxW(hwnd, text, L"選択", MB_OKCANCEL | MB_ICONQUESTION);
        } else if (LOWORD(wp) == IDOK) {
            auto i = SendMessageW(g_list, LB_GETCURSEL, 0, 0);
            // No selection gives -1 and so exit status 255; choosing the third row ends the
            // program with status 2.
            PostQuitMessage(i >= 0 ? static_cast<int>(i) : 255);
        }
        return 0;
    case WM_CLOSE:
        PostQuitMessage(255);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"BqTestForm";
    if (!RegisterClassW(&wc)) return 254;
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"テスト用フォーム", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 100,
                                100, 240, 230, nullptr, nullptr, instance, nullptr);
    if (!hwnd) return 254;
    ShowWindow(hwnd, show);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        // Tab and similar keys are handled here as in a dialog, and any message it takes is not
        // dispatched a second time.
        if (IsDialogMessageW(hwnd, &m)) continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    DestroyWindow(hwnd);
    // After the loop, m holds WM_QUIT, whose wParam is the code given to PostQuitMessage.
    return static_cast<int>(m.wParam);
}
