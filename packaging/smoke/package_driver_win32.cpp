// Runs the byteshift.exe of an unpacked package once, the way a user first
// does: starts it, clicks 关闭启动信息框 twice, checks the 配置.ini that each
// click leaves beside the program, and closes the window.
//
// Usage: byteshift_package_driver.exe PATH\byteshift.exe
// Exits 0 when every step passed; otherwise prints the step that failed.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "ui/win32/win32_ids.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kStepLimit = 30s;
constexpr UINT kReplyLimitMs = 5000;

// "[开启]\r\n是否弹出信息框=是\r\n" and the same with 否, in code page 936.
constexpr std::string_view kNoticeOn =
    "[\xbf\xaa\xc6\xf4]\r\n\xca\xc7\xb7\xf1\xb5\xaf\xb3\xf6\xd0\xc5\xcf\xa2\xbf\xf2=\xca\xc7\r\n";
constexpr std::string_view kNoticeOff =
    "[\xbf\xaa\xc6\xf4]\r\n\xca\xc7\xb7\xf1\xb5\xaf\xb3\xf6\xd0\xc5\xcf\xa2\xbf\xf2=\xb7\xf1\r\n";

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

bool fail(const char* step) {
  std::fprintf(stderr, "package driver: %s\n", step);
  return false;
}

template <typename Probe>
auto waitFor(Probe probe) -> decltype(probe()) {
  const auto deadline = Clock::now() + kStepLimit;
  for (;;) {
    if (auto result = probe()) {
      return result;
    }
    if (Clock::now() > deadline) {
      return {};
    }
    std::this_thread::sleep_for(50ms);
  }
}

// The whole file, or nothing while it is missing or being replaced.
std::optional<std::string> readFile(const std::filesystem::path& path) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    file.release();
    return std::nullopt;
  }
  std::string contents(4096, '\0');
  DWORD read = 0;
  if (!ReadFile(file.get(), contents.data(), static_cast<DWORD>(contents.size()), &read, nullptr)) {
    return std::nullopt;
  }
  contents.resize(read);
  return contents;
}

struct WindowSearch {
  DWORD processId;
  HWND found;
};

BOOL CALLBACK matchMainWindow(HWND window, LPARAM state) {
  auto& search = *reinterpret_cast<WindowSearch*>(state);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  if (owner == search.processId && IsWindowVisible(window) &&
      std::wstring_view(className) == byteshift::win32::kMainWindowClass) {
    search.found = window;
    return FALSE;
  }
  return TRUE;
}

HWND visibleMainWindow(DWORD processId) {
  WindowSearch search{processId, nullptr};
  EnumWindows(matchMainWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::optional<LRESULT> sendBounded(HWND window, UINT message) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, 0, 0, SMTO_ABORTIFHUNG, kReplyLimitMs, &result)) {
    return std::nullopt;
  }
  return static_cast<LRESULT>(result);
}

// Clicks the box and waits for the box and the file to follow.
bool toggle(HWND box, LRESULT checkedAfter, const std::filesystem::path& settings,
            std::string_view contentsAfter) {
  if (!PostMessageW(box, BM_CLICK, 0, 0)) {
    return fail("could not click the check box");
  }
  if (!waitFor([&] { return sendBounded(box, BM_GETCHECK) == checkedAfter; })) {
    return fail("the check box did not change");
  }
  if (!waitFor([&] { return readFile(settings) == contentsAfter; })) {
    return fail("配置.ini beside the program does not hold the box's new value");
  }
  return true;
}

bool runOnce(const std::filesystem::path& program) {
  const std::filesystem::path settings = program.parent_path() / L"配置.ini";
  if (readFile(settings)) {
    return fail("配置.ini is there before the first start");
  }
  std::wstring commandLine = L"\"" + program.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &started)) {
    return fail("could not start the program");
  }
  const UniqueHandle process(started.hProcess);
  const UniqueHandle thread(started.hThread);
  const auto stop = [&](const char* step) {
    TerminateProcess(process.get(), 1);
    return fail(step);
  };

  const HWND main = waitFor([&] { return visibleMainWindow(started.dwProcessId); });
  if (main == nullptr) {
    return stop("the main window did not appear");
  }
  const HWND box = GetDlgItem(main, byteshift::win32::kNoticeCheckBoxId);
  if (box == nullptr) {
    return stop("the main window has no check box");
  }
  // Without a settings file the start-up notice is off, so the box is ticked.
  if (sendBounded(box, BM_GETCHECK) != BST_CHECKED) {
    return stop("the check box is not ticked at the first start");
  }
  if (!toggle(box, BST_UNCHECKED, settings, kNoticeOn) ||
      !toggle(box, BST_CHECKED, settings, kNoticeOff)) {
    return stop("toggling the check box failed");
  }

  if (!PostMessageW(main, WM_CLOSE, 0, 0)) {
    return stop("could not close the main window");
  }
  if (WaitForSingleObject(process.get(), 20000) != WAIT_OBJECT_0) {
    return stop("the program did not end after its window was closed");
  }
  DWORD status = 1;
  if (!GetExitCodeProcess(process.get(), &status) || status != 0) {
    return fail("the program ended with a status other than 0");
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: byteshift_package_driver PATH\\byteshift.exe\n");
    return 2;
  }
  if (!runOnce(std::filesystem::path(argv[1]))) {
    return 1;
  }
  std::printf("package driver: started, toggled the box twice, closed\n");
  return 0;
}
