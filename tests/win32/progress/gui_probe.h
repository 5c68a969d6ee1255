#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/file_services.h"
#include "files/win32/file_services_win32.h"
#include "ui/win32/ui_services_win32.h"

namespace byteshift::win32::testing {

// Polls probe until it gives a true value or limit has passed; returns its
// last result either way.
template <typename Probe>
auto waitFor(Probe probe, std::chrono::milliseconds limit = std::chrono::milliseconds{10000}) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto result = probe();
    if (result || std::chrono::steady_clock::now() >= deadline) {
      return result;
    }
    Sleep(10);
  }
}

std::wstring classNameOf(HWND window);
std::wstring textOf(HWND window);
std::vector<HWND> childrenOf(HWND parent);

// The thread's visible top-level windows other than except.
std::vector<HWND> visibleWindowsOf(DWORD threadId, HWND except);

// A visible #32770 window of the thread with this caption, or null.
HWND findVisibleDialog(DWORD threadId, const std::wstring& caption);

POINT centreOf(HWND window);

// Moves the mouse to the screen point through the system's input queue.
bool moveMouseTo(POINT point);

// The cursor the system shows, once the windows have had time to set it.
HCURSOR shownCursor();

// A left click at the screen point, through the system's input queue, as a
// user's would arrive.
bool clickAt(POINT point);

// A plain top-level window standing in for the program's main window, with
// one push button, that counts what it handles.
class StandInMainWindow {
 public:
  static constexpr int kButtonId = 100;

  StandInMainWindow();
  ~StandInMainWindow();
  StandInMainWindow(const StandInMainWindow&) = delete;
  StandInMainWindow& operator=(const StandInMainWindow&) = delete;

  HWND get() const { return window_; }
  HWND button() const { return GetDlgItem(window_, kButtonId); }

  // Takes its cursor from ui while it is busy, as the program's window does.
  void takeCursorFrom(const Win32UiServices& ui) { ui_ = &ui; }

  std::atomic<int> clicks{0};
  std::atomic<int> paints{0};
  std::atomic<int> timerTicks{0};

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND window_ = nullptr;
  const Win32UiServices* ui_ = nullptr;
};

// A folder of its own under the system's temp folder, removed at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::vector<std::wstring> names() const;

 private:
  std::filesystem::path path_;
};

using Bytes = std::vector<std::uint8_t>;

bool writeBytes(const std::filesystem::path& path, const Bytes& bytes);
Bytes readBytes(const std::filesystem::path& path);

// The real Windows file access, with a slow rewrite in front: it reports
// progress chunk by chunk, pace apart, and stops at the first chunk the hook
// refuses by handing the real rewrite a hook that refuses, so that the real
// cancel leaves the file.
class PacedFiles final : public FileServices {
 public:
  PacedFiles(int chunks, std::chrono::milliseconds pace) : chunks_(chunks), pace_(pace) {}

  ReadResult readWholeFile(const std::filesystem::path& path) override {
    return real_.readWholeFile(path);
  }
  bool writeWholeFile(const std::filesystem::path& path,
                      std::span<const std::uint8_t> bytes) override {
    return real_.writeWholeFile(path, bytes);
  }
  RewriteStatus rewriteInChunks(const std::filesystem::path& path, const ChunkTransform& transform,
                                const RewriteProgress& progress) override;
  std::filesystem::path currentDirectory() override { return real_.currentDirectory(); }

  // How many chunks were done, and on which thread the rewrite ran.
  std::atomic<int> chunksDone{0};
  std::atomic<DWORD> rewriteThread{0};

 private:
  int chunks_;
  std::chrono::milliseconds pace_;
  Win32FileServices real_;
};

}  // namespace byteshift::win32::testing
