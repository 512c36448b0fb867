#pragma once
#include "platform/win32/WinCommon.h"

#include <ole2.h>

#include <functional>
#include <vector>

#include "platform/Forms.h"

namespace bq::platform::win32 {

// An OLE drop target that only carries the drag to two callbacks: what the drag offers
// (DropData) with the offered effect, and the effect the callback leaves. It decides
// nothing itself. Reference-counted as COM wants; created with one reference.
class DropTarget final : public IDropTarget {
public:
    using OverHandler = std::function<void(const DropData&, std::int32_t& effect)>;
    using DropHandler = std::function<void(const DropData&, std::int32_t effect)>;

    DropTarget(OverHandler over, DropHandler drop);

    // Registers a new target on `window`; answers it (one reference held by the caller,
    // to be given to revoke()), or null when OLE refuses.
    static DropTarget* registerOn(HWND window, OverHandler over, DropHandler drop);
    // Revokes the registration and lets go of the caller's reference.
    static void revoke(HWND window, DropTarget*& target);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL at, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL at, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL at, DWORD* effect) override;

private:
    ~DropTarget();
    void forget();
    void askOver(DWORD* effect);

    LONG references_ = 1;
    OverHandler over_;
    DropHandler drop_;
    IDataObject* current_ = nullptr;  // the drag in progress, held from DragEnter to its end
    DropData offered_;
    DWORD lastEffect_ = DROPEFFECT_NONE;
};

// What a data object offers: whether it has the shell's file list, and if `withFiles`
// the paths of that list in its order.
DropData readDropData(IDataObject* data, bool withFiles);

}  // namespace bq::platform::win32
