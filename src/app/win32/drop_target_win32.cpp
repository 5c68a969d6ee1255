#include "app/win32/drop_target_win32.h"

#include "app/win32/control_window_id.h"
#include "app/win32/drag_items_win32.h"

namespace byteshift::win32 {

std::optional<ControlId> controlAt(HWND window, POINT clientPoint) {
  const HWND child = ChildWindowFromPointEx(window, clientPoint, CWP_SKIPINVISIBLE);
  const int row = child != nullptr && child != window ? GetDlgCtrlID(child) - kFirstControlId : -1;
  if (row >= 0 && static_cast<std::size_t>(row) < kControlTable.size()) {
    return kControlTable[static_cast<std::size_t>(row)].id;
  }
  return std::nullopt;
}

HRESULT DropTarget::QueryInterface(REFIID id, void** object) {
  if (object == nullptr) {
    return E_POINTER;
  }
  if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
    *object = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// Only the GUI thread calls in: the target lives in its apartment.
ULONG DropTarget::AddRef() { return static_cast<ULONG>(++references_); }

ULONG DropTarget::Release() {
  const LONG left = --references_;
  if (left == 0) {
    delete this;
  }
  return static_cast<ULONG>(left);
}

HRESULT DropTarget::DragEnter(IDataObject* data, DWORD /*keys*/, POINTL point, DWORD* effect) {
  items_ = droppedItemsOf(data);
  return DragOver(0, point, effect);
}

HRESULT DropTarget::DragOver(DWORD /*keys*/, POINTL point, DWORD* effect) {
  if (effect == nullptr) {
    return E_INVALIDARG;
  }
  *effect = accepts(dropAt(point), *effect) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  return S_OK;
}

HRESULT DropTarget::DragLeave() {
  items_.clear();
  return S_OK;
}

HRESULT DropTarget::Drop(IDataObject* data, DWORD /*keys*/, POINTL point, DWORD* effect) {
  if (effect == nullptr) {
    return E_INVALIDARG;
  }
  // The data as dropped, which need not be what the entry saw.
  items_ = droppedItemsOf(data);
  FileDrop drop = dropAt(point);
  items_.clear();
  // The command's dialogs would hold the source inside DoDragDrop.
  const bool accepted =
      accepts(drop, *effect) && PostMessageW(window_, kRunAcceptedDropMessage, 0, 0) != FALSE;
  if (accepted) {
    accepted_ = std::move(drop);
  }
  *effect = accepted ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  return S_OK;
}

std::optional<FileDrop> DropTarget::takeAcceptedDrop() {
  std::optional<FileDrop> drop = std::move(accepted_);
  accepted_.reset();
  return drop;
}

FileDrop DropTarget::dropAt(POINTL screenPoint) const {
  POINT point{screenPoint.x, screenPoint.y};
  const bool inClient = ScreenToClient(window_, &point) != FALSE;
  return {inClient ? controlAt(window_, point) : std::nullopt, items_};
}

// The file is shifted where it is: a source that offers no copy is refused.
bool DropTarget::accepts(const FileDrop& drop, DWORD allowedEffects) const {
  return (allowedEffects & DROPEFFECT_COPY) != 0 && !accepted_ && !busy_() &&
         bindings_.acceptsDrop(drop);
}

}  // namespace byteshift::win32
