#pragma once

#include <windows.h>

#include <shobjidl.h>

#include <memory>

namespace byteshift::win32 {

// What the program uses of the shell's ITaskbarList3, so that a test can see
// the calls.
class TaskbarButton {
 public:
  virtual ~TaskbarButton() = default;
  virtual void setProgressState(HWND window, TBPFLAG state) = 0;
  virtual void setProgressValue(HWND window, ULONGLONG done, ULONGLONG total) = 0;
};

// How the taskbar button is reached: the shell's, or a test's own. Null where
// the shell offers none (CoCreateInstance fails, as it may under Wine or on
// an old shell); the program then works as it would without it.
using MakeTaskbarButton = std::unique_ptr<TaskbarButton> (*)();
std::unique_ptr<TaskbarButton> systemTaskbarButton();

// The message Windows sends a window once it has a taskbar button, and again
// when Explorer restarts; until then ITaskbarList3 has nothing to act on.
UINT taskbarButtonCreatedMessage();

// A window's taskbar button showing the progress of the work under way,
// through the button made once the window has one.
class TaskbarProgress {
 public:
  explicit TaskbarProgress(MakeTaskbarButton make = systemTaskbarButton) : make_(make) {}

  // For taskbarButtonCreatedMessage: a restarted Explorer has a new button.
  void buttonCreated();

  // The bar at step of kProgressSteps on window's button.
  void show(HWND window, int step);
  // The button as it was before show; nothing if it shows nothing.
  void clear();

 private:
  MakeTaskbarButton make_;
  std::unique_ptr<TaskbarButton> button_;
  // The window whose button shows progress, while it does.
  HWND showing_ = nullptr;
};

}  // namespace byteshift::win32
