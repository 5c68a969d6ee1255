#pragma once

#include <windows.h>

#include <ole2.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/event_bindings.h"
#include "app/file_drop.h"
#include "ui/win32/accessible_name_win32.h"

namespace byteshift::win32 {

// Posted to the main window when its drop target has taken a drop: the
// command runs from there, once the drag source's DoDragDrop has returned,
// as after WM_DROPFILES.
constexpr UINT kRunAcceptedDropMessage = WM_APP + 1;

// The row of the control table under a point of the window's client area;
// none between the controls.
std::optional<ControlId> controlAt(HWND window, POINT clientPoint);

// OLE on the calling thread for as long as this lives. It asks for the same
// single-threaded apartment as ComApartment, so either may come first.
class OleSession {
 public:
  OleSession() : result_(OleInitialize(nullptr)) {}
  ~OleSession() {
    if (SUCCEEDED(result_)) {
      OleUninitialize();
    }
  }
  OleSession(const OleSession&) = delete;
  OleSession& operator=(const OleSession&) = delete;

 private:
  HRESULT result_;
};

// The main window's OLE drop target. While a drag is over the window it asks
// the drop rule, so that the cursor shows whether the drop would run a
// command; a drop the rule takes waits in takeAcceptedDrop for the window.
class DropTarget final : public IDropTarget {
 public:
  // busy: the window takes no drop now (a handler runs, a modal window is up).
  DropTarget(HWND window, const EventBindings& bindings, std::function<bool()> busy)
      : window_(window), bindings_(bindings), busy_(std::move(busy)) {}
  DropTarget(const DropTarget&) = delete;
  DropTarget& operator=(const DropTarget&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point,
                                      DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point,
                                 DWORD* effect) override;

  // The drop that kRunAcceptedDropMessage announced; none once taken.
  std::optional<FileDrop> takeAcceptedDrop();

 private:
  ~DropTarget() = default;  // through Release only

  FileDrop dropAt(POINTL screenPoint) const;
  bool accepts(const FileDrop& drop, DWORD allowedEffects) const;

  LONG references_ = 1;
  HWND window_;
  const EventBindings& bindings_;
  std::function<bool()> busy_;
  // What the drag over the window carries, read once at its entry.
  std::vector<DroppedItem> items_;
  std::optional<FileDrop> accepted_;
};

using DropTargetRef = std::unique_ptr<DropTarget, ComRelease>;

// The target registered for the window until this ends, which must be
// before the window is destroyed. Where OLE refuses, nothing is registered.
class DropTargetRegistration {
 public:
  DropTargetRegistration(HWND window, IDropTarget* target)
      : window_(window), registered_(SUCCEEDED(RegisterDragDrop(window, target))) {}
  ~DropTargetRegistration() {
    if (registered_) {
      RevokeDragDrop(window_);
    }
  }
  DropTargetRegistration(const DropTargetRegistration&) = delete;
  DropTargetRegistration& operator=(const DropTargetRegistration&) = delete;

  bool registered() const { return registered_; }

 private:
  HWND window_;
  bool registered_;
};

}  // namespace byteshift::win32
