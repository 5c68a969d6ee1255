#include "app/win32/drop_target_win32.h"

#include <string>

#include "app/win32/control_window_id.h"

namespace byteshift::win32 {
namespace {

// A medium that GetData handed out, released however the call is left.
class StorageMedium {
 public:
  StorageMedium() = default;
  ~StorageMedium() {
    if (taken_) {
      ReleaseStgMedium(&medium_);
    }
  }
  StorageMedium(const StorageMedium&) = delete;
  StorageMedium& operator=(const StorageMedium&) = delete;

  bool take(IDataObject& data, FORMATETC format) {
    taken_ = SUCCEEDED(data.GetData(&format, &medium_));
    return taken_;
  }
  const STGMEDIUM& get() const { return medium_; }

 private:
  STGMEDIUM medium_{};
  bool taken_ = false;
};

// The files of a drag: its shell drop handle, if it carries one. Text, a
// web link and the like carry none, and so nothing that the rule takes.
std::vector<DroppedItem> filesOf(IDataObject* data) {
  const FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  StorageMedium medium;
  if (data == nullptr || !medium.take(*data, format) || medium.get().tymed != TYMED_HGLOBAL) {
    return {};
  }
  return droppedFilesOf(static_cast<HDROP>(medium.get().hGlobal));
}

}  // namespace

std::vector<DroppedItem> droppedFilesOf(HDROP drop) {
  std::vector<DroppedItem> items;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT index = 0; index < count; ++index) {
    const UINT length = DragQueryFileW(drop, index, nullptr, 0);
    std::wstring name(length + 1, L'\0');
    const UINT copied = DragQueryFileW(drop, index, name.data(), length + 1);
    if (copied == 0 || copied > length) {
      items.emplace_back(std::nullopt);  // unreadable: counts, and is no file
      continue;
    }
    name.resize(copied);
    items.emplace_back(std::filesystem::path(name));
  }
  return items;
}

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
  items_ = filesOf(data);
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
  items_ = filesOf(data);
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
