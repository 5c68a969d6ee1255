#pragma once

#include <windows.h>

#include <atomic>
#include <string_view>

#include "files/file_services.h"

namespace byteshift::win32 {

// Where a long piece of work stands, shared by the GUI thread and the worker.
// Only cancelRequested is read by the worker; the rest stays on the GUI thread.
struct ProgressState {
  std::atomic<bool> cancelRequested{false};
  bool finished = false;
  RewriteStatus result = RewriteStatus::Failed;
};

// Messages the worker posts to the progress window.
inline constexpr UINT kProgressPositionMessage = WM_APP + 1;  // wParam: bar position
inline constexpr UINT kWorkFinishedMessage = WM_APP + 2;      // wParam: RewriteStatus

// The bar runs from 0 to this; finer steps would only mean more messages.
inline constexpr int kProgressRange = 1000;

// How long work runs before its progress window appears.
inline constexpr UINT kProgressWindowDelayMs = 500;

// The progress window, created hidden and shown only once the work has lasted
// kProgressWindowDelayMs: a #32770 dialog captioned title, owned by owner and
// centred on it, with a msctls_progress32 bar and one 取消 button (IDCANCEL,
// also sent for Esc and the close box). Null if it could not be made.
HWND createProgressWindow(HWND owner, std::wstring_view title, ProgressState& state);

}  // namespace byteshift::win32
