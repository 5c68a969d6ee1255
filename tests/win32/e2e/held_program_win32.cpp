// byteshift.exe with one difference, for the end-to-end cases that must act
// while a command runs: its file layer can hold a command's rewrite at one
// call until the driver lets it go, so that the command lasts exactly as long
// as the case needs on any machine. Without BYTESHIFT_HOLD it is the program
// as shipped.
//
// BYTESHIFT_HOLD="<call> <occurrence> [<rewrite>]", e.g. "read 2" (after the
// first chunk) or "sync 1" (in the final flush), in the rewrite'th file of a
// batch ("read 2 3": after the first chunk of its third file). BYTESHIFT_HOLD_EVENTS names the
// events the driver made: "<name>-reached", which this sets at the hold, and
// "<name>-release", which lets it go on. With BYTESHIFT_HOLD_NOTICE=1 the
// GUI thread also holds each time between a rewrite's progress window and
// its notice, at "<name>-notice-reached" and "<name>-notice-release". And
// this sets "<name>-input-seen" whenever its GUI thread takes the release of
// F24 from its queue: the driver presses it after other input to learn that
// the program has come to all of that.
#include <windows.h>

#include <commctrl.h>

#include <cwchar>
#include <optional>
#include <string>

#include "app/main_window.h"
#include "app/win32/main_window_win32.h"
#include "files/rewrite_engine.h"
#include "files/win32/file_layer_win32.h"
#include "files/win32/unique_handle.h"
#include "held_file_layer.h"
#include "held_notice_ui.h"

namespace byteshift::win32 {
namespace {

// Far beyond any case; only a driver that died leaves the hold this way.
constexpr DWORD kHoldLimitMs = 120000;

std::optional<std::wstring> environmentValue(const wchar_t* name) {
  std::wstring value(1024, L'\0');
  const DWORD length =
      GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  if (length == 0 || length >= value.size()) {
    return std::nullopt;
  }
  value.resize(length);
  return value;
}

struct Hold {
  std::string call;
  int occurrence = 0;
  int rewrite = 1;
  std::wstring events;
};

std::optional<Hold> holdAsked() {
  const std::optional<std::wstring> hold = environmentValue(L"BYTESHIFT_HOLD");
  const std::optional<std::wstring> events = environmentValue(L"BYTESHIFT_HOLD_EVENTS");
  if (!hold || !events) {
    return std::nullopt;
  }
  const std::size_t space = hold->find(L' ');
  if (space == std::wstring::npos) {
    return std::nullopt;
  }
  Hold asked;
  for (const wchar_t c : hold->substr(0, space)) {
    asked.call += static_cast<char>(c);
  }
  wchar_t* rest = nullptr;
  asked.occurrence = static_cast<int>(std::wcstol(hold->c_str() + space + 1, &rest, 10));
  if (*rest == L' ') {
    asked.rewrite = static_cast<int>(std::wcstol(rest + 1, nullptr, 10));
  }
  asked.events = *events;
  return asked;
}

// Tells the driver that the hold is reached, then waits for its word.
bool waitForRelease(const std::wstring& events) {
  const UniqueHandle reached(OpenEventW(EVENT_MODIFY_STATE, FALSE, (events + L"-reached").c_str()));
  const UniqueHandle release(OpenEventW(SYNCHRONIZE, FALSE, (events + L"-release").c_str()));
  if (!reached.valid() || !release.valid()) {
    return false;
  }
  SetEvent(reached.get());
  return WaitForSingleObject(release.get(), kHoldLimitMs) == WAIT_OBJECT_0;
}

bool noticeHoldAsked() {
  return environmentValue(L"BYTESHIFT_HOLD_NOTICE") == std::optional<std::wstring>(L"1");
}

// Tells the driver each time the GUI thread takes the release of F24 from
// its queue: the program has then come to all input made before it.
class InputSeen {
 public:
  explicit InputSeen(const std::wstring& events)
      : seen_(OpenEventW(EVENT_MODIFY_STATE, FALSE, (events + L"-input-seen").c_str())) {
    instance = this;
    hook_ = SetWindowsHookExW(WH_GETMESSAGE, onTaken, nullptr, GetCurrentThreadId());
  }
  ~InputSeen() {
    if (hook_ != nullptr) {
      UnhookWindowsHookEx(hook_);
    }
    instance = nullptr;
  }
  InputSeen(const InputSeen&) = delete;
  InputSeen& operator=(const InputSeen&) = delete;

 private:
  static LRESULT CALLBACK onTaken(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const MSG*>(lParam);
    // With no window focused, as when the focused 取消 has greyed, keys come
    // as system keys.
    const bool keyUp = message->message == WM_KEYUP || message->message == WM_SYSKEYUP;
    if (code == HC_ACTION && wParam == PM_REMOVE && keyUp && message->wParam == VK_F24 &&
        instance != nullptr && instance->seen_.valid()) {
      SetEvent(instance->seen_.get());
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  static inline InputSeen* instance = nullptr;
  UniqueHandle seen_;
  HHOOK hook_ = nullptr;
};

// The shipped window platform, with the held file services and dialogs in
// their place.
class HeldPlatform final : public WindowPlatform {
 public:
  HeldPlatform(WindowPlatform& real, UiServices& ui, FileServices& files)
      : real_(real), ui_(ui), files_(files) {}

  std::filesystem::path executableFolder() override { return real_.executableFolder(); }
  UiServices& ui() override { return ui_; }
  FileServices& files() override { return files_; }
  void createHiddenMainWindow(EventBindings& bindings) override {
    real_.createHiddenMainWindow(bindings);
  }
  void showMainWindow() override { real_.showMainWindow(); }
  void runEventLoop() override { real_.runEventLoop(); }

 private:
  WindowPlatform& real_;
  UiServices& ui_;
  FileServices& files_;
};

}  // namespace
}  // namespace byteshift::win32

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int showCommand) {
  using namespace byteshift;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  win32::Win32WindowPlatform platform(instance, showCommand);
  const std::optional<win32::Hold> hold = win32::holdAsked();
  if (!hold) {
    return runProgram(platform);
  }
  win32::FileCalls calls;
  win32::Win32FileLayer real(calls);
  testing::HeldFileLayer held(
      real, hold->call, hold->occurrence,
      [events = hold->events] { return win32::waitForRelease(events); }, hold->rewrite);
  files::LayeredFileServices files(held);
  const bool holdNotice = win32::noticeHoldAsked();
  testing::HeldNoticeUi ui(platform.ui(), [holdNotice, events = hold->events] {
    if (holdNotice) {
      static_cast<void>(win32::waitForRelease(events + L"-notice"));
    }
  });
  win32::HeldPlatform heldPlatform(platform, ui, files);
  const win32::InputSeen inputSeen(hold->events);
  return runProgram(heldPlatform);
}
