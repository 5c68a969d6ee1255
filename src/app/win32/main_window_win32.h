#pragma once

#include <windows.h>

#include <shellapi.h>

#include <memory>

#include "app/main_window.h"
#include "app/win32/drop_target_win32.h"
#include "files/win32/file_services_win32.h"
#include "ui/win32/accessible_name_win32.h"
#include "ui/win32/ui_services_win32.h"
#include "ui/win32/window_handle.h"

namespace byteshift::win32 {

// MainWindow on Windows, built with CreateWindowExW from kControlTable, and
// a message loop that gives it dialog keys (Tab, Space, Enter).
class Win32WindowPlatform final : public WindowPlatform {
 public:
  Win32WindowPlatform(HINSTANCE instance, int showCommand)
      : instance_(instance), showCommand_(showCommand) {}

  std::filesystem::path executableFolder() override;
  UiServices& ui() override { return ui_; }
  FileServices& files() override { return files_; }
  void createHiddenMainWindow(EventBindings& bindings) override;
  void showMainWindow() override;
  void runEventLoop() override;

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void createControls(HWND window);
  void onClicked(int controlId);
  void onDropFiles(HWND window, HDROP drop);
  void runDrop(HWND window, const FileDrop& drop);
  bool takesNoDrop(HWND window) const;
  void registerDropTarget(HWND window);
  HWND firstFocus() const;
  void makeFocusedButtonDefault();
  void setDefaultButton(int controlId);

  HINSTANCE instance_;
  int showCommand_;
  // Before the window, which is destroyed inside it.
  ComApartment comApartment_;
  OleSession ole_;
  Win32FileServices files_;
  Win32UiServices ui_{kOpenFileDialog};
  EventBindings* bindings_ = nullptr;
  std::unique_ptr<WindowClassRegistration> windowClass_;
  std::unique_ptr<AccessibleWindowName> accessibleName_;
  DropTargetRef dropTarget_;
  // Revoked when the window is destroyed.
  std::unique_ptr<DropTargetRegistration> dropRegistration_;
  WindowHandle window_;
  HWND lastFocus_ = nullptr;
  // The push button that Enter presses; 0 for none.
  int defaultButtonId_ = 0;
  int dpi_ = kLayoutDpi;
};

}  // namespace byteshift::win32
