#pragma once

#include <windows.h>

#include <functional>
#include <optional>

#include "ui/long_work.h"
#include "ui/taskbar_entry.h"
#include "ui/win32/taskbar_progress_win32.h"
#include "ui/win32/window_handle.h"

namespace byteshift::win32 {

// The long-work runner's toolkit on Win32, for one run: a message-only window
// that takes the worker's posts and the timer, a message loop that also gives
// the progress window its dialog keys, the owner disabled under the wait
// cursor, and the progress window over it, its progress also on the owner's
// taskbar button until the run ends or is cancelled.
class Win32LongWorkToolkit final : public LongWorkToolkit {
 public:
  // busy is what the program's windows read in WM_SETCURSOR.
  Win32LongWorkToolkit(HWND owner, bool& busy, TaskbarProgress& taskbar);
  ~Win32LongWorkToolkit() override;
  Win32LongWorkToolkit(const Win32LongWorkToolkit&) = delete;
  Win32LongWorkToolkit& operator=(const Win32LongWorkToolkit&) = delete;

  // False when there is no message window, so nowhere for the worker to
  // report to: the run cannot go ahead.
  bool ready() const { return messages_.get() != nullptr; }

  void post(const std::function<void()>& call) override;
  void runLoop(const std::function<void()>& onQuit) override;
  void stopLoop() override { stopped_ = true; }
  void startTimer(std::chrono::milliseconds delay, const std::function<void()>& onTimeout) override;
  void stopTimer() override;
  void blockInput() override;
  void unblockInput() override;
  bool showWindow(std::string_view title, std::string_view fileName,
                  std::optional<std::string_view> counter,
                  const std::function<void()>& onCancel) override;
  void setWindowStep(int step) override;
  void setWindowFileName(std::string_view fileName) override;
  void setWindowCounter(std::string_view counter) override;
  void setWindowDetail(std::string_view detail) override;
  void greyCancel() override;
  void destroyWindow() override;

 private:
  static LRESULT CALLBACK messageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void onMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void pumpOne(MSG& message);

  // The owner's taskbar button, as the taskbar follower sees it.
  class OwnerButton final : public TaskbarEntry {
   public:
    OwnerButton(TaskbarProgress& progress, HWND owner) : progress_(progress), owner_(owner) {}
    void showProgress(int step) override { progress_.show(owner_, step); }
    void clearProgress() override { progress_.clear(); }

   private:
    TaskbarProgress& progress_;
    HWND owner_;
  };

  HWND owner_;
  bool& busy_;
  OwnerButton button_;
  // While the window is up.
  std::optional<TaskbarFollower> taskbar_;
  WindowClassRegistration messageClass_;
  WindowHandle messages_;
  std::optional<WindowHandle> window_;
  const std::function<void()>* onTimeout_ = nullptr;
  HCURSOR cursorBefore_ = nullptr;
  bool stopped_ = false;
};

}  // namespace byteshift::win32
