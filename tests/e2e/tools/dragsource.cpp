// dragsource: a drag source in a process of its own, as the shell is one, for the
// drag-and-drop tests. A press of the left button in its window starts DoDragDrop with
// the files of its command line; the test moves the real pointer onto the target and
// lets go there.
//
//   dragsource.exe --log FILE [--at X Y] [--effects N] [--format hdrop|text] PATH...
//
// The window (class BqDragSource) sits at X,Y (screen pixels; 16,16 by default). Every
// event goes to FILE as one JSON line, flushed at once, so that the test can follow the
// drag from outside while it runs:
//   {"event":"ready","hwnd":...,"rect":[...]}        the window is up
//   {"event":"dragging"}                            DoDragDrop's loop has begun
//   {"event":"feedback","effect":N,"x":X,"y":Y}     the answer at a new place, or a new answer
//   {"event":"done","hr":N,"effect":N,"files":[..]} DoDragDrop returned
// After one drag the program ends with the returned effect as its exit status.
//
// --effects: the effects offered (default DROPEFFECT_COPY | DROPEFFECT_LINK = 5).
// --format text offers the paths as CF_UNICODETEXT only, not as a file list.
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cwchar>
#include <string>
#include <vector>

#include "json.h"

namespace {

HANDLE g_log = INVALID_HANDLE_VALUE;
std::vector<std::wstring> g_files;
DWORD g_offered = DROPEFFECT_COPY | DROPEFFECT_LINK;
bool g_asText = false;
bool g_dragged = false;
DWORD g_result = 0;

void logLine(const JsonObject& o)
{
    std::string s = o.text() + "\n";
    DWORD written = 0;
    WriteFile(g_log, s.data(), static_cast<DWORD>(s.size()), &written, nullptr);
    FlushFileBuffers(g_log);
}

// The shell's file list: DROPFILES, then every path in UTF-16 with its NUL, then one more NUL.
HGLOBAL makeFileList()
{
    size_t chars = 1;
    for (auto& f : g_files) chars += f.size() + 1;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    if (!h) return nullptr;
    auto* df = static_cast<DROPFILES*>(GlobalLock(h));
    df->pFiles = sizeof(DROPFILES);
    df->fWide = TRUE;
    auto* p = reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(df) + sizeof(DROPFILES));
    for (auto& f : g_files) {
        wmemcpy(p, f.c_str(), f.size());
        p += f.size() + 1;
    }
    GlobalUnlock(h);
    return h;
}

HGLOBAL makeText()
{
    std::wstring text;
    for (auto& f : g_files) text += (text.empty() ? L"" : L"\r\n") + f;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (text.size() + 1) * sizeof(wchar_t));
    if (!h) return nullptr;
    wmemcpy(static_cast<wchar_t*>(GlobalLock(h)), text.c_str(), text.size() + 1);
    GlobalUnlock(h);
    return h;
}

FORMATETC offeredFormat()
{
    return FORMATETC{static_cast<CLIPFORMAT>(g_asText ? CF_UNICODETEXT : CF_HDROP), nullptr, DVASPECT_CONTENT, -1,
                     TYMED_HGLOBAL};
}

// The IUnknown part that both COM objects of the drag share: one interface each, counted
// references, deleted with the last one.
template <typename Interface>
class Unknown : public Interface {
public:
    virtual ~Unknown() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(Interface))) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

private:
    LONG refs_ = 1;
};

class DataObject final : public Unknown<IDataObject> {
public:
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* m) override
    {
        if (!f || !m) return E_INVALIDARG;
        HRESULT q = QueryGetData(f);
        if (q != S_OK) return q;
        // Every caller gets a block of its own and frees it.
        m->tymed = TYMED_HGLOBAL;
        m->hGlobal = g_asText ? makeText() : makeFileList();
        m->pUnkForRelease = nullptr;
        return m->hGlobal ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* f) override
    {
        if (!f) return E_INVALIDARG;
        FORMATETC mine = offeredFormat();
        if (f->cfFormat != mine.cfFormat) return DV_E_FORMATETC;
        if (!(f->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
        if (f->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        if (out) out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override
    {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        if (direction != DATADIR_GET) return E_NOTIMPL;
        FORMATETC mine = offeredFormat();
        return SHCreateStdEnumFmtEtc(1, &mine, out);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
};

class DropSource final : public Unknown<IDropSource> {
public:
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override
    {
        if (!started_) {
            started_ = true;
            JsonObject o;
            o.str8("event", "dragging");
            logLine(o);
        }
        if (escape) return DRAGDROP_S_CANCEL;
        if (!(keys & MK_LBUTTON)) return DRAGDROP_S_DROP;
        return S_OK;
    }
    // OLE asks for feedback after each answer of the target, so the pointer's place
    // tells which window the answer came from: a refusal looks like no target at all.
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override
    {
        POINT pt{};
        GetCursorPos(&pt);
        if (effect != lastFeedback_ || pt.x != lastPoint_.x || pt.y != lastPoint_.y) {
            lastFeedback_ = effect;
            lastPoint_ = pt;
            JsonObject o;
            o.str8("event", "feedback").num("effect", effect).num("x", pt.x).num("y", pt.y);
            logLine(o);
        }
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }

private:
    bool started_ = false;
    DWORD lastFeedback_ = 0xFFFFFFFF;
    POINT lastPoint_{-1, -1};
};

void drag(HWND hwnd)
{
    SetWindowTextW(hwnd, L"dragsource: dragging");
    auto* data = new DataObject;
    auto* source = new DropSource;
    DWORD effect = DROPEFFECT_NONE;
    HRESULT hr = DoDragDrop(data, source, g_offered, &effect);
    data->Release();
    source->Release();

    JsonArray files;
    for (auto& f : g_files) files.addStr(f);
    JsonObject o;
    o.str8("event", "done").num("hr", static_cast<long long>(static_cast<DWORD>(hr))).num("effect", effect);
    o.raw("files", files.text());
    logLine(o);
    g_result = effect;
    SetWindowTextW(hwnd, (L"dragsource: done " + std::to_wstring(effect)).c_str());
    PostQuitMessage(static_cast<int>(effect));
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_LBUTTONDOWN:
        // From the press itself: OLE reads the button state of this thread, which
        // knows of the press only once this message has been taken.
        if (!g_dragged) {
            g_dragged = true;
            drag(hwnd);
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        std::wstring text = std::to_wstring(g_files.size()) + (g_asText ? L" text" : L" files");
        DrawTextW(dc, text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_CLOSE: PostQuitMessage(255); return 0;
    default: return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

int usage()
{
    MessageBoxW(nullptr, L"dragsource.exe --log FILE [--at X Y] [--effects N] [--format hdrop|text] PATH...",
                L"dragsource", MB_OK);
    return 2;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const wchar_t* log = nullptr;
    int x = 16, y = 16;
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        if (a == L"--log" && i + 1 < argc) log = argv[++i];
        else if (a == L"--at" && i + 2 < argc) x = _wtoi(argv[++i]), y = _wtoi(argv[++i]);
        else if (a == L"--effects" && i + 1 < argc) g_offered = static_cast<DWORD>(wcstoul(argv[++i], nullptr, 0));
        else if (a == L"--format" && i + 1 < argc) g_asText = std::wstring(argv[++i]) == L"text";
        else g_files.push_back(a);
    }
    if (!log || g_files.empty()) return usage();
    g_log = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (g_log == INVALID_HANDLE_VALUE) return 3;
    if (FAILED(OleInitialize(nullptr))) return 4;

    WNDCLASSW wc{};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_INFOBK + 1);
    wc.lpszClassName = L"BqDragSource";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, L"BqDragSource", L"dragsource: ready", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE,
                                x, y, 160, 120, nullptr, nullptr, instance, nullptr);
    if (!hwnd) return 5;
    UpdateWindow(hwnd);
    RECT r{};
    GetClientRect(hwnd, &r);
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    JsonObject o;
    o.str8("event", "ready").handle("hwnd", hwnd).rect("client", r).num("pid", GetCurrentProcessId());
    logLine(o);

    MSG msg;
    int code = 255;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (msg.message == WM_QUIT) code = static_cast<int>(msg.wParam);
    OleUninitialize();
    CloseHandle(g_log);
    LocalFree(argv);
    return code;
}
