/*
 * Carries OLE drag-and-drop on a window to two callbacks without deciding anything itself.
 * registerOn creates a target with one reference and registers it. OLE then calls DragEnter,
 * DragOver repeatedly, and finally DragLeave or Drop. DragEnter holds the data object and records
 * only whether a shell file list is offered. Drop reads the paths, calls the drop callback and
 * answers the effect the last DragOver chose. revoke unregisters the target, clears both callbacks
 * and releases the caller's reference.
 */
#include "platform/win32/DropTarget.h"

#include <shellapi.h>

#include "platform/win32/LateBound.h"
#include "platform/win32/WinCommon.h"

namespace bq::platform::win32 {

namespace {

// The shell's file list in global memory, content aspect, any index (-1).
FORMATETC fileListFormat() { return FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

// The dropped paths. The NT family's wide names are taken there: a name that the code page
// cannot hold then reaches the program as it is (which refuses it) instead of as an ANSI
// stand-in for it. The 9x family's names are all in the code page.
template <typename Char, typename Query, typename Convert>
std::vector<Text> filesOf(HDROP drop, Query query, Convert convert) {
    std::vector<Text> files;
    // Index 0xFFFFFFFF asks for the number of files. Each length query excludes the terminator, so
    // the buffer is one longer and is then cut to the copied count: for "C:\a" the length is 4,
    // the buffer 5, the result 4.
    const UINT count = query(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = query(drop, i, nullptr, 0);
        std::basic_string<Char> path(length + 1, Char{});
        path.resize(query(drop, i, path.data(), length + 1));
        files.push_back(convert(path));
    }
    return files;
}

std::vector<Text> filesOf(HDROP drop) {
    // The wide query is used where it is loaded (the NT family); otherwise the ANSI one.
    if (const auto queryWide = nt().DragQueryFileW)
        return filesOf<wchar_t>(drop, queryWide, [](const std::wstring& p) { return fromWide(p); });
    return filesOf<char>(drop, DragQueryFileA, [](const std::string& p) { return fromAnsi(p); });
}

}  // namespace

DropData readDropData(IDataObject* data, bool withFiles) {
    DropData result;
    if (!data) return result;
    FORMATETC format = fileListFormat();
    // hasFiles is set even when the paths are not wanted, so DragEnter can report it cheaply.
    result.hasFiles = data->QueryGetData(&format) == S_OK;
    if (!result.hasFiles || !withFiles) return result;
    STGMEDIUM medium{};
    // If GetData fails, the result says files are offered but lists none.
    if (data->GetData(&format, &medium) != S_OK) return result;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        if (auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
            result.files = filesOf(drop);
            GlobalUnlock(medium.hGlobal);
        }
    }
    // The medium is released through the late-bound OLE library when it is loaded.
    if (const Ole32* ole = ole32()) ole->ReleaseStgMedium(&medium);
    return result;
}

DropTarget::DropTarget(OverHandler over, DropHandler drop) : over_(std::move(over)), drop_(std::move(drop)) {}

DropTarget::~DropTarget() { forget(); }

DropTarget* DropTarget::registerOn(HWND window, OverHandler over, DropHandler drop) {
    auto* target = new DropTarget(std::move(over), std::move(drop));
    const Ole32* ole = ole32();
    // On refusal, Release drops the only reference, which deletes the target.
    if (!ole || ole->RegisterDragDrop(window, target) != S_OK) {
        target->Release();
        return nullptr;
    }
    return target;
}

void DropTarget::revoke(HWND window, DropTarget*& target) {
    if (!target) return;
    if (const Ole32* ole = ole32()) ole->RevokeDragDrop(window);
    target->over_ = nullptr;  // the window's handlers may be gone before OLE lets go
    target->drop_ = nullptr;
    target->Release();
    target = nullptr;
}

HRESULT STDMETHODCALLTYPE DropTarget::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IDropTarget))) {
        *out = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE DropTarget::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

ULONG STDMETHODCALLTYPE DropTarget::Release() {
    LONG left = InterlockedDecrement(&references_);
    // The count is read before deletion, so the return does not touch the freed object.
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

// Called at enter, leave, drop and destruction: it drops the held data object and the recorded
// offer.
void DropTarget::forget() {
    if (current_) current_->Release();
    current_ = nullptr;
    offered_ = DropData{};
}

void DropTarget::askOver(DWORD* effect) {
    // The callback starts from the effect the source offers and may narrow it; with no callback
    // the answer is none. The answer is kept for Drop.
    std::int32_t chosen = static_cast<std::int32_t>(*effect);
    if (over_) over_(offered_, chosen);
    else chosen = 0;
    *effect = lastEffect_ = static_cast<DWORD>(chosen);
}

HRESULT STDMETHODCALLTYPE DropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
    if (!effect) return E_INVALIDARG;
    try {
        // Releases any earlier drag still held before taking this one.
        forget();
        current_ = data;
        if (current_) current_->AddRef();
        offered_ = readDropData(data, false);  // the paths are read at the drop
        askOver(effect);
        return S_OK;
    } catch (...) {
        reportStrayException("DropTarget::DragEnter");
        *effect = DROPEFFECT_NONE;
        return E_UNEXPECTED;
    }
}

HRESULT STDMETHODCALLTYPE DropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
    if (!effect) return E_INVALIDARG;
    try {
        askOver(effect);
        return S_OK;
    } catch (...) {
        reportStrayException("DropTarget::DragOver");
        *effect = DROPEFFECT_NONE;
        return E_UNEXPECTED;
    }
}

HRESULT STDMETHODCALLTYPE DropTarget::DragLeave() {
    forget();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DropTarget::Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) {
    if (!effect) return E_INVALIDARG;
    try {
        // The paths are read first, because forget clears the offer and releases the held object.
        DropData dropped = readDropData(data, true);
        forget();
        // The source learns the effect that the last drag-over allowed.
        DWORD allowed = lastEffect_;
        // Reset so that a later drop with no drag-over before it answers none.
        lastEffect_ = DROPEFFECT_NONE;
        if (drop_) drop_(dropped, static_cast<std::int32_t>(*effect));
        *effect = allowed;
        return S_OK;
    } catch (...) {
        reportStrayException("DropTarget::Drop");
        // Clears the held drag here too, since the throw may come before the forget above.
        forget();
        *effect = DROPEFFECT_NONE;
        return E_UNEXPECTED;
    }
}

}  // namespace bq::platform::win32
