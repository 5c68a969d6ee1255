#include "gui_probe.h"

#include <fstream>
#include <iterator>
#include <string>

namespace byteshift::win32::testing {
namespace {

constexpr const wchar_t* kStandInClass = L"ByteshiftStandInMain";
constexpr UINT_PTR kTickTimerId = 7;
constexpr UINT kTickMs = 20;

struct ThreadSearch {
  HWND except;
  std::vector<HWND> found;
};

BOOL CALLBACK collectVisible(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<ThreadSearch*>(context);
  if (window != search->except && IsWindowVisible(window) != FALSE) {
    search->found.push_back(window);
  }
  return TRUE;
}

}  // namespace

std::wstring classNameOf(HWND window) {
  wchar_t name[256] = {};
  const int length = GetClassNameW(window, name, 256);
  return std::wstring(name, static_cast<std::size_t>(length > 0 ? length : 0));
}

std::wstring textOf(HWND window) {
  wchar_t text[256] = {};
  const int length = GetWindowTextW(window, text, 256);
  return std::wstring(text, static_cast<std::size_t>(length > 0 ? length : 0));
}

std::vector<HWND> childrenOf(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

std::vector<HWND> visibleWindowsOf(DWORD threadId, HWND except) {
  ThreadSearch search{except, {}};
  EnumThreadWindows(threadId, collectVisible, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND findVisibleDialog(DWORD threadId, const std::wstring& caption) {
  for (HWND window : visibleWindowsOf(threadId, nullptr)) {
    if (classNameOf(window) == L"#32770" && textOf(window) == caption) {
      return window;
    }
  }
  return nullptr;
}

POINT centreOf(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

bool moveMouseTo(POINT point) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = MulDiv(point.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
  input.mi.dy = MulDiv(point.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  return SendInput(1, &input, sizeof(INPUT)) == 1;
}

HCURSOR shownCursor() {
  Sleep(150);
  CURSORINFO info{};
  info.cbSize = sizeof info;
  return GetCursorInfo(&info) != FALSE ? info.hCursor : nullptr;
}

bool clickAt(POINT point) {
  if (!moveMouseTo(point)) {
    return false;
  }
  INPUT inputs[2]{};
  inputs[0].type = INPUT_MOUSE;
  inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  inputs[1].type = INPUT_MOUSE;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  return SendInput(2, inputs, sizeof(INPUT)) == 2;
}

StandInMainWindow::StandInMainWindow() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kStandInClass;
  RegisterClassExW(&windowClass);  // fails harmlessly once registered
  window_ = CreateWindowExW(0, kStandInClass, L"", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 405,
                            320, 214, 128, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  CreateWindowExW(0, L"BUTTON", L"加密", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 20, 80, 30,
                  window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButtonId)),
                  GetModuleHandleW(nullptr), nullptr);
  ShowWindow(window_, SW_SHOW);
  UpdateWindow(window_);
  SetForegroundWindow(window_);
  SetTimer(window_, kTickTimerId, kTickMs, nullptr);
}

StandInMainWindow::~StandInMainWindow() {
  if (window_ != nullptr && IsWindow(window_) != FALSE) {
    DestroyWindow(window_);
  }
}

LRESULT CALLBACK StandInMainWindow::windowProc(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(
        window, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams));
  }
  auto* self = reinterpret_cast<StandInMainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr) {
    switch (message) {
      case WM_COMMAND:
        if (LOWORD(wParam) == kButtonId && HIWORD(wParam) == BN_CLICKED) {
          ++self->clicks;
        }
        return 0;
      case WM_PAINT: {
        PAINTSTRUCT paint{};
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        ++self->paints;
        return 0;
      }
      case WM_TIMER:
        ++self->timerTicks;
        return 0;
      case WM_SETCURSOR:
        if (self->ui_ != nullptr && self->ui_->showBusyCursor()) {
          return TRUE;
        }
        break;
      default:
        break;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TempFolder::TempFolder() {
  wchar_t base[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, base);
  path_ = std::filesystem::path(base) /
          (L"byteshift-progress-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(GetTickCount64()));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::wstring> TempFolder::names() const {
  std::vector<std::wstring> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().wstring());
  }
  return names;
}

bool writeBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

Bytes readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

RewriteStatus PacedFiles::rewriteInChunks(const std::filesystem::path& path,
                                          const ChunkTransform& transform,
                                          const RewriteProgress& progress) {
  rewriteThread = GetCurrentThreadId();
  for (int chunk = 1; chunk <= chunks_; ++chunk) {
    Sleep(static_cast<DWORD>(pace_.count()));
    chunksDone = chunk;
    if (!progress(static_cast<std::uint64_t>(chunk), static_cast<std::uint64_t>(chunks_) + 1)) {
      return real_.rewriteInChunks(
          path, transform, [](std::uint64_t /*done*/, std::uint64_t /*total*/) { return false; });
    }
  }
  return real_.rewriteInChunks(path, transform, progress);
}

}  // namespace byteshift::win32::testing
