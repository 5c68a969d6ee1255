#pragma once

#include <windows.h>

#include <utility>

namespace byteshift::win32 {

// Owns a window that has no parent to destroy it: the main window, the
// progress window, a message-only window. Destroys it unless it is already
// gone.
class WindowHandle {
 public:
  WindowHandle() = default;
  explicit WindowHandle(HWND window) : window_(window) {}
  ~WindowHandle() {
    if (window_ != nullptr && IsWindow(window_) != FALSE) {
      DestroyWindow(window_);
    }
  }
  WindowHandle(const WindowHandle&) = delete;
  WindowHandle& operator=(const WindowHandle&) = delete;

  HWND get() const { return window_; }
  // Takes a window created elsewhere, such as in CreateWindowExW's own call
  // to the window procedure.
  void adopt(HWND window) { window_ = window; }
  // Called once the window has been destroyed by other means.
  void forget() { window_ = nullptr; }

 private:
  HWND window_ = nullptr;
};

// Keeps a window class registered for as long as it lives.
class WindowClassRegistration {
 public:
  explicit WindowClassRegistration(const WNDCLASSEXW& windowClass)
      : instance_(windowClass.hInstance),
        name_(windowClass.lpszClassName),
        atom_(RegisterClassExW(&windowClass)) {}
  ~WindowClassRegistration() {
    if (atom_ != 0) {
      UnregisterClassW(name_, instance_);
    }
  }
  WindowClassRegistration(const WindowClassRegistration&) = delete;
  WindowClassRegistration& operator=(const WindowClassRegistration&) = delete;

  bool registered() const { return atom_ != 0; }

 private:
  HINSTANCE instance_;
  const wchar_t* name_;
  ATOM atom_;
};

}  // namespace byteshift::win32
