#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwctype>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/control_table.h"
#include "commands/file_command.h"
#include "held_files.h"
#include "stand_in_main_window.h"
#include "system_input.h"
#include "temp_folder.h"
#include "ui/long_work.h"
#include "ui/progress_text.h"
#include "ui/time_left_estimate.h"
#include "ui/win32/accessible_name_win32.h"
#include "ui/win32/long_work_win32.h"
#include "ui/win32/progress_window_win32.h"
#include "ui/win32/taskbar_progress_win32.h"
#include "ui/win32/ui_services_win32.h"
#include "ui/win32/wide_text.h"
#include "ui/win32/window_handle.h"
#include "waiting.h"
#include "window_probe.h"

namespace byteshift::win32::testing {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr const wchar_t* kNoticeCaption = L"信息：";

std::wstring lowered(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return text;
}

// Every byte value, many times over.
Bytes sampleContents() {
  Bytes bytes(256 * 1024);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(i);
  }
  return bytes;
}

Bytes shiftedBy(Bytes bytes, int amount) {
  for (std::uint8_t& byte : bytes) {
    byte = static_cast<std::uint8_t>(byte + amount);
  }
  return bytes;
}

// Handles the calling thread's messages until done says so, or the step
// limit has passed; returns done's last answer.
template <typename Done>
bool pumpUntil(Done done) {
  MSG message{};
  return waitFor([&] {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
      DispatchMessageW(&message);
    }
    return done();
  });
}

HWND progressBarOf(HWND window) { return findDescendant(window, PROGRESS_CLASSW); }

std::optional<LRESULT> barPosition(HWND window) {
  return sendBounded(progressBarOf(window), PBM_GETPOS, 0, 0);
}

bool cancelEnabled(HWND window) { return IsWindowEnabled(GetDlgItem(window, IDCANCEL)) != FALSE; }

// The static text just after the bar.
HWND detailLineOf(HWND window) { return GetWindow(progressBarOf(window), GW_HWNDNEXT); }

// The calls the taskbar button got, as text, for the case that runs. Made on
// the GUI thread, read from the driver's too.
std::mutex taskbarMutex;
std::vector<std::string> taskbarCalls;

void logTaskbarCall(std::string call) {
  const std::lock_guard lock(taskbarMutex);
  taskbarCalls.push_back(std::move(call));
}

std::vector<std::string> taskbarCallsNow() {
  const std::lock_guard lock(taskbarMutex);
  return taskbarCalls;
}

class LoggedTaskbarButton final : public TaskbarButton {
 public:
  explicit LoggedTaskbarButton(HWND window) : window_(window) {}
  void setProgressState(HWND window, TBPFLAG state) override {
    logTaskbarCall(on(window) + "state " + std::to_string(state));
  }
  void setProgressValue(HWND window, ULONGLONG done, ULONGLONG total) override {
    logTaskbarCall(on(window) + "value " + std::to_string(done) + "/" + std::to_string(total));
  }

 private:
  std::string on(HWND window) const { return window == window_ ? "" : "another window: "; }
  HWND window_;
};

// The window whose button the logged one is.
HWND taskbarWindow = nullptr;
std::unique_ptr<TaskbarButton> loggedTaskbarButton() {
  return std::make_unique<LoggedTaskbarButton>(taskbarWindow);
}
std::unique_ptr<TaskbarButton> noTaskbarButton() { return nullptr; }

const std::string kNormal = "state " + std::to_string(TBPF_NORMAL);
const std::string kNoProgress = "state " + std::to_string(TBPF_NOPROGRESS);
std::string valueAt(int step) {
  return "value " + std::to_string(step) + "/" + std::to_string(kProgressSteps);
}

// The size text takes in the font control draws with.
SIZE textSizeIn(HWND control) {
  const std::wstring text = textOf(control);
  SIZE size{0, 0};
  const HDC dc = GetDC(control);
  const HGDIOBJ old =
      SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size;
}

// Every static text of window that does not show all of its text.
std::vector<std::string> clippedLines(HWND window) {
  std::vector<std::string> clipped;
  for (HWND child : childrenOf(window)) {
    if (lowered(classNameOf(child)) != L"static") {
      continue;
    }
    RECT room{};
    GetClientRect(child, &room);
    const SIZE needed = textSizeIn(child);
    if (needed.cx > room.right || needed.cy > room.bottom) {
      clipped.push_back(toUtf8(textOf(child)) + ": " + std::to_string(needed.cx) + "x" +
                        std::to_string(needed.cy) + " in " + std::to_string(room.right) + "x" +
                        std::to_string(room.bottom));
    }
  }
  return clipped;
}

// Answers the prompt with "abc" and the file dialog with one file, and leaves
// the notice and the progress run to the real Windows services.
class AnsweredDialogs final : public UiServices {
 public:
  AnsweredDialogs(Win32UiServices& real, std::filesystem::path file)
      : real_(real), file_(std::move(file)) {}

  std::optional<SecretText> promptText(std::string_view /*title*/,
                                       std::string_view /*prompt*/) override {
    return SecretText("abc");
  }
  void showNotice(std::string_view text) override { real_.showNotice(text); }
  bool confirm(std::string_view text) override { return real_.confirm(text); }
  std::optional<std::filesystem::path> chooseFileToOpen() override { return file_; }
  RewriteStatus runWithProgress(std::string_view title, const std::filesystem::path& file,
                                const LongWork& work) override {
    return real_.runWithProgress(title, file, work);
  }
  RewriteStatus runBatchWithProgress(std::string_view title, const BatchWork& work) override {
    return real_.runBatchWithProgress(title, work);
  }
  bool isChecked(ControlId /*control*/) override { return false; }
  void setChecked(ControlId /*control*/, bool /*checked*/) override {}

 private:
  Win32UiServices& real_;
  std::filesystem::path file_;
};

// A stand-in main window, a real file, and the real Windows services over a
// held rewrite of it. The GUI thread is the test's own; the steps that act
// while a run is held come from a driver thread, which opens the gate once
// it is done.
class ProgressRun : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(writeBytes(file_, sampleContents())); }
  void TearDown() override {
    if (files_) {
      EXPECT_FALSE(files_->gaveUp()) << "the gate was never opened";
    }
  }

  // Services over a rewrite of chunks of its own that holds after holdAfter
  // of them (never when 0).
  void hold(int chunks, int holdAfter, MakeTaskbarButton makeTaskbarButton = noTaskbarButton) {
    files_.emplace(chunks, holdAfter);
    ui_.emplace(kOpenFileDialog, makeTaskbarButton);
    ui_->attachMainWindow(main_.get());
    main_.takeCursorFrom(*ui_);
  }

  RewriteStatus runRewrite(std::string_view title = "正在加密") {
    return ui_->runWithProgress(title, file_, [&](const RewriteProgress& progress) {
      return files_->rewriteInChunks(
          file_, [](std::span<std::uint8_t> /*chunk*/) {}, progress);
    });
  }

  void runEncryptCommand() {
    AnsweredDialogs dialogs(*ui_, file_);
    SecretText lastPassword;
    runFileCommand(dialogs, *files_, kEncryptCommand, CommandValues{lastPassword});
  }

  HWND waitForProgressWindow(const wchar_t* caption = L"正在加密") const {
    return waitFor([&] {
      const HWND dialog = findDialog(GetCurrentProcessId(), caption);
      return dialog != nullptr && progressBarOf(dialog) != nullptr ? dialog : nullptr;
    });
  }

  bool waitAtGate() const {
    return waitFor([&] { return files_->atGate(); });
  }

  // The process's visible windows but the main window.
  std::vector<HWND> otherVisibleWindows() const {
    std::vector<HWND> windows = visibleTopLevelWindows(GetCurrentProcessId());
    std::erase(windows, main_.get());
    return windows;
  }

  // From the worker: returns once the GUI thread has taken what was posted
  // before, the posts of one thread arriving in their order.
  bool guiTookThePosts() {
    const int posted = ++markersPosted_;
    return PostMessageW(main_.get(), StandInMainWindow::kMarkerMessage, 0, 0) != FALSE &&
           waitFor([&] { return main_.markers == posted; });
  }

  StandInMainWindow main_;
  const DWORD guiThread_ = GetCurrentThreadId();
  TempFolder folder_;
  const std::filesystem::path file_ = folder_.path() / L"照片.jpg";
  std::optional<HeldFiles> files_;
  std::optional<Win32UiServices> ui_;
  int markersPosted_ = 0;
};

struct SeenWindow {
  HWND window = nullptr;
  milliseconds after{};
  std::wstring caption;
  std::vector<std::wstring> classes;
  std::vector<std::wstring> texts;
  // The static text just before the bar among the window's children, which
  // real Windows names the bar by.
  std::wstring barLabel;
  HWND owner = nullptr;
  POINT centre{};
  bool closeBox = false;
  bool mainEnabled = true;
  bool cancelEnabled = false;
  std::optional<LRESULT> bar;
  std::optional<LRESULT> barEnd;
};

TEST_F(ProgressRun, HeldWorkGetsAProgressWindowOverTheMainWindowAfterTheDelay) {
  constexpr int kHoldAfter = 4;
  hold(8, kHoldAfter);
  SeenWindow seen;
  const auto start = steady_clock::now();
  std::jthread driver([&] {
    seen.window = waitForProgressWindow(L"正在解密");
    seen.after = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
    if (seen.window == nullptr || !waitAtGate()) {
      return;
    }
    seen.caption = textOf(seen.window);
    for (HWND child : childrenOf(seen.window)) {
      seen.classes.push_back(lowered(classNameOf(child)));
      seen.texts.push_back(textOf(child));
    }
    const HWND beforeBar = GetWindow(progressBarOf(seen.window), GW_HWNDPREV);
    if (beforeBar != nullptr && lowered(classNameOf(beforeBar)) == L"static") {
      seen.barLabel = textOf(beforeBar);
    }
    seen.owner = GetWindow(seen.window, GW_OWNER);
    seen.centre = centreOf(seen.window);
    seen.closeBox = (GetWindowLongW(seen.window, GWL_STYLE) & WS_SYSMENU) != 0;
    seen.mainEnabled = IsWindowEnabled(main_.get()) != FALSE;
    seen.cancelEnabled = cancelEnabled(seen.window);
    seen.bar = barPosition(seen.window);
    seen.barEnd = sendBounded(progressBarOf(seen.window), PBM_GETRANGE, FALSE, 0);
    files_->openGate();
  });
  const RewriteStatus status = runRewrite("正在解密");
  driver.join();

  EXPECT_EQ(status, RewriteStatus::Done);
  ASSERT_NE(seen.window, nullptr) << "no progress window appeared";
  EXPECT_GE(seen.after, 400ms) << "it appeared before the delay";
  EXPECT_EQ(seen.caption, L"正在解密");
  EXPECT_EQ(seen.owner, main_.get());
  const POINT mainCentre = centreOf(main_.get());
  EXPECT_LE(std::abs(seen.centre.x - mainCentre.x), 1);
  EXPECT_LE(std::abs(seen.centre.y - mainCentre.y), 1);
  EXPECT_EQ(seen.classes, (std::vector<std::wstring>{L"static", L"static", L"msctls_progress32",
                                                     L"static", L"button"}));
  // The file's name, the task over the bar, the line under it, empty for the
  // first seconds.
  EXPECT_EQ(seen.texts, (std::vector<std::wstring>{L"照片.jpg", L"正在解密", L"", L"", L"取消"}));
  EXPECT_EQ(seen.barLabel, L"正在解密");
  EXPECT_TRUE(seen.closeBox);
  EXPECT_FALSE(seen.mainEnabled) << "the main window took input during the run";
  EXPECT_TRUE(seen.cancelEnabled) << "取消 greyed with no cancel";
  // Where the hold left the work, on the one step count of every platform.
  EXPECT_EQ(seen.bar, progressStep(kHoldAfter, files_->total()));
  EXPECT_EQ(seen.barEnd, kProgressSteps);
  EXPECT_FALSE(IsWindow(seen.window)) << "the progress window outlived the run";
  EXPECT_TRUE(IsWindowEnabled(main_.get()));
  EXPECT_NE(files_->rewriteThread.load(), guiThread_) << "the rewrite ran on the GUI thread";
}

TEST_F(ProgressRun, ProgressWindowStaysOnTheScreenOverAMainWindowAtItsEdge) {
  hold(4, 2);
  ASSERT_TRUE(SetWindowPos(main_.get(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
  RECT placed{};
  std::jthread driver([&] {
    if (const HWND window = waitForProgressWindow()) {
      GetWindowRect(window, &placed);
    }
    files_->openGate();
  });
  ASSERT_EQ(runRewrite(), RewriteStatus::Done);
  driver.join();

  RECT area{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
  ASSERT_GT(placed.right, placed.left) << "no progress window appeared";
  EXPECT_EQ(placed.left, area.left);
  EXPECT_GE(placed.top, area.top);
}

struct ShortCase {
  const char* name;
  int chunks;

  friend void PrintTo(const ShortCase& row, std::ostream* out) { *out << row.name; }
};

class ShortProgressRun : public ProgressRun, public ::testing::WithParamInterface<ShortCase> {};

// The top-level windows the calling thread makes while this lives, seen
// through a hook as each is made, so that one up for a moment counts too.
// Message-only windows, whose parent is not the desktop, are left out.
class WindowsMade {
 public:
  WindowsMade() : hook_(SetWindowsHookExW(WH_CBT, onEvent, nullptr, GetCurrentThreadId())) {
    current_ = this;
  }
  ~WindowsMade() {
    UnhookWindowsHookEx(hook_);
    current_ = nullptr;
  }
  WindowsMade(const WindowsMade&) = delete;
  WindowsMade& operator=(const WindowsMade&) = delete;

  bool hooked() const { return hook_ != nullptr; }
  // The captions they were made with.
  const std::vector<std::wstring>& captions() const { return captions_; }

 private:
  static LRESULT CALLBACK onEvent(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && current_ != nullptr) {
      const CREATESTRUCTW& made = *reinterpret_cast<const CBT_CREATEWNDW*>(lParam)->lpcs;
      const auto window = reinterpret_cast<HWND>(wParam);
      if (GetAncestor(window, GA_PARENT) == GetDesktopWindow()) {
        current_->captions_.emplace_back(IS_INTRESOURCE(made.lpszName) ? L"" : made.lpszName);
      }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  static inline WindowsMade* current_ = nullptr;
  HHOOK hook_;
  std::vector<std::wstring> captions_;
};

// Short of the delay, with room for the timer's own granularity.
constexpr milliseconds kQuickRun{400};
constexpr int kShortRunAttempts = 5;

// The work here stays off the disk, whose flushes can take any time. A run
// that the machine held up past the delay rightly shows the window and tells
// nothing; it is run again.
TEST_P(ShortProgressRun, ShowsNoWindow) {
  const ShortCase& row = GetParam();
  hold(0, 0);
  for (int attempt = 1; attempt <= kShortRunAttempts; ++attempt) {
    const WindowsMade made;
    ASSERT_TRUE(made.hooked());
    const auto start = steady_clock::now();
    const RewriteStatus status =
        ui_->runWithProgress("正在加密", file_, [&](const RewriteProgress& progress) {
          for (int chunk = 1; chunk <= row.chunks; ++chunk) {
            progress(static_cast<std::uint64_t>(chunk), static_cast<std::uint64_t>(row.chunks));
          }
          return RewriteStatus::Done;
        });
    if (steady_clock::now() - start >= kQuickRun) {
      continue;
    }
    EXPECT_EQ(status, RewriteStatus::Done);
    EXPECT_EQ(made.captions(), std::vector<std::wstring>{});
    EXPECT_TRUE(IsWindowEnabled(main_.get()));
    return;
  }
  GTEST_SKIP() << "no run of " << kShortRunAttempts << " ended within " << kQuickRun.count()
               << " ms";
}

INSTANTIATE_TEST_SUITE_P(Runs, ShortProgressRun,
                         ::testing::Values(ShortCase{"Instant", 0},
                                           ShortCase{"ThousandsOfChunks", 5000}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ProgressRun, MainWindowKeepsAnsweringAndPaintingWhileTheWorkRuns) {
  constexpr int kRounds = 5;
  hold(0, 0);
  const HWND main = main_.get();
  int painted = 0;
  int ticked = 0;
  int answered = 0;
  bool hung = false;
  // The work itself probes the GUI thread, from the worker: each round asks
  // for a paint and waits for it and for the timer, then for an answer.
  const RewriteStatus status =
      ui_->runWithProgress("正在加密", file_, [&](const RewriteProgress& progress) {
        for (int round = 0; round < kRounds && progress(static_cast<std::uint64_t>(round), kRounds);
             ++round) {
          const int paints = main_.paints;
          const int ticks = main_.timerTicks;
          InvalidateRect(main, nullptr, FALSE);
          painted += waitFor([&] { return main_.paints > paints; }) ? 1 : 0;
          ticked += waitFor([&] { return main_.timerTicks > ticks + 1; }) ? 1 : 0;
          answered += sendBounded(main, WM_NULL, 0, 0).has_value() ? 1 : 0;
          hung = hung || IsHungAppWindow(main) != FALSE;
        }
        return RewriteStatus::Done;
      });

  EXPECT_EQ(status, RewriteStatus::Done);
  EXPECT_EQ(painted, kRounds) << "the main window stopped painting";
  EXPECT_EQ(ticked, kRounds) << "the main window's timer stopped";
  EXPECT_EQ(answered, kRounds);
  EXPECT_FALSE(hung);
}

TEST_F(ProgressRun, ClicksOnTheMainWindowDuringTheRunDoNothing) {
  hold(4, 2);
  bool refusedBeforeWindow = false;
  bool refusedOverWindow = false;
  const POINT encrypt = centreOf(main_.button(StandInMainWindow::kEncryptButtonId));
  // The run goes on only once the GUI thread has handled the click: one
  // still on its way through the system when the run ends would land on
  // the enabled window.
  const auto clickIsRefused = [&] {
    const int refused = main_.refusedClicks;
    return clickAt(encrypt) &&
           waitFor([&] { return main_.refusedClicks > refused || main_.encryptClicks > 0; }) &&
           main_.refusedClicks == refused + 1;
  };
  std::jthread driver([&] {
    refusedBeforeWindow = waitAtGate() && clickIsRefused();
    refusedOverWindow = waitForProgressWindow() != nullptr && clickIsRefused();
    files_->openGate();
  });
  const RewriteStatus status = runRewrite();
  driver.join();
  ASSERT_EQ(status, RewriteStatus::Done);
  EXPECT_TRUE(refusedBeforeWindow);
  EXPECT_TRUE(refusedOverWindow);
  EXPECT_EQ(main_.encryptClicks, 0);

  // A click once the run is over reaches the other button.
  ASSERT_TRUE(clickAt(centreOf(main_.button(StandInMainWindow::kDecryptButtonId))));
  EXPECT_TRUE(pumpUntil([&] { return main_.decryptClicks == 1; }))
      << "the test's click does not reach the button at all";
  EXPECT_EQ(main_.encryptClicks, 0);
}

TEST_F(ProgressRun, BusyCursorOverTheWindowsUntilTheWorkEnds) {
  hold(4, 1);
  const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  const HCURSOR busyButClickable = LoadCursorW(nullptr, IDC_APPSTARTING);
  const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  RECT mainRect{};
  GetWindowRect(main_.get(), &mainRect);
  // Below the progress window, which is centred on the main window.
  const POINT mainBottom{mainRect.left + 20, mainRect.bottom - 10};
  HCURSOR beforeWindow = nullptr;
  HCURSOR overProgress = nullptr;
  HCURSOR overMain = nullptr;
  std::jthread driver([&] {
    if (waitAtGate() && moveMouseTo(centreOf(main_.get()))) {
      beforeWindow = waitFor([&] { return shownCursor() == wait; }) ? wait : shownCursor();
    }
    const HWND window = waitForProgressWindow();
    if (window != nullptr && moveMouseTo(centreOf(GetDlgItem(window, IDCANCEL)))) {
      overProgress = waitFor([&] { return shownCursor() == busyButClickable; }) ? busyButClickable
                                                                                : shownCursor();
    }
    if (moveMouseTo(mainBottom)) {
      overMain = waitFor([&] { return shownCursor() == wait; }) ? wait : shownCursor();
    }
    files_->openGate();
  });
  ASSERT_EQ(runRewrite(), RewriteStatus::Done);
  driver.join();
  ASSERT_TRUE(moveMouseTo(centreOf(main_.get())));
  const bool arrowBack = pumpUntil([&] { return shownCursor() == arrow; });

  EXPECT_EQ(beforeWindow, wait);
  EXPECT_EQ(overProgress, busyButClickable);
  EXPECT_EQ(overMain, wait);
  EXPECT_TRUE(arrowBack) << "the cursor stayed busy after the run";
}

enum class CancelBy { Button, EscapeKey, CloseBox };

struct CancelCase {
  const char* name;
  CancelBy how;

  friend void PrintTo(const CancelCase& row, std::ostream* out) { *out << row.name; }
};

bool cancel(HWND progressWindow, CancelBy how) {
  const HWND button = GetDlgItem(progressWindow, IDCANCEL);
  switch (how) {
    case CancelBy::Button:
      return PostMessageW(button, BM_CLICK, 0, 0) != FALSE;
    case CancelBy::EscapeKey:
      // Into the thread's queue, where the run's message loop sees the key.
      return PostMessageW(button, WM_KEYDOWN, VK_ESCAPE, 0x00010001) != FALSE;
    case CancelBy::CloseBox:
      return PostMessageW(progressWindow, WM_SYSCOMMAND, SC_CLOSE, 0) != FALSE;
  }
  return false;
}

class CancelledRun : public ProgressRun, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelledRun, GreysCancelAndLeavesTheFileWithoutTempOrNotice) {
  constexpr int kHoldAfter = 3;
  hold(100, kHoldAfter);
  std::atomic<bool> ended{false};
  bool cancelled = false;
  bool greyed = false;
  bool noticeSeen = false;
  std::jthread driver([&] {
    const HWND window = waitForProgressWindow();
    cancelled = window != nullptr && waitAtGate() && cancel(window, GetParam().how);
    // Greyed while the work still holds, before it has heard of the cancel.
    greyed = cancelled && waitFor([&] { return !cancelEnabled(window); });
    files_->openGate();
    while (!ended) {
      if (const HWND notice = findDialog(GetCurrentProcessId(), kNoticeCaption)) {
        noticeSeen = true;
        PostMessageW(notice, WM_COMMAND, IDOK, 0);
      }
      Sleep(10);
    }
  });
  runEncryptCommand();
  ended = true;
  driver.join();

  ASSERT_TRUE(cancelled) << "no progress window to cancel";
  EXPECT_TRUE(greyed);
  EXPECT_EQ(files_->chunksDone.load(), kHoldAfter + 1) << "the first chunk after it refused";
  EXPECT_FALSE(noticeSeen);
  EXPECT_EQ(readBytes(file_), sampleContents());
  EXPECT_EQ(folder_.names(), std::vector<std::wstring>{L"照片.jpg"});
  EXPECT_TRUE(IsWindowEnabled(main_.get()));
}

INSTANTIATE_TEST_SUITE_P(Ways, CancelledRun,
                         ::testing::Values(CancelCase{"Button", CancelBy::Button},
                                           CancelCase{"EscapeKey", CancelBy::EscapeKey},
                                           CancelCase{"CloseBox", CancelBy::CloseBox}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ProgressRun, QuitDuringTheRunCancelsItAndIsPassedOnAfter) {
  constexpr int kExitCode = 42;
  hold(4, 2);
  bool quitTaken = false;
  std::jthread driver([&] {
    // The marker is handled after the quit, which is then taken.
    quitTaken = waitAtGate() && PostThreadMessageW(guiThread_, WM_QUIT, kExitCode, 0) != FALSE &&
                PostMessageW(main_.get(), StandInMainWindow::kMarkerMessage, 0, 0) != FALSE &&
                waitFor([&] { return main_.markers == 1; });
    files_->openGate();
  });
  const RewriteStatus status = runRewrite();
  driver.join();
  MSG quit{};
  const bool passedOn = PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;

  ASSERT_TRUE(quitTaken);
  EXPECT_EQ(status, RewriteStatus::Cancelled);
  EXPECT_TRUE(passedOn);
  EXPECT_EQ(quit.wParam, static_cast<WPARAM>(kExitCode));
  EXPECT_EQ(readBytes(file_), sampleContents());
  EXPECT_EQ(folder_.names(), std::vector<std::wstring>{L"照片.jpg"});
  EXPECT_TRUE(IsWindowEnabled(main_.get()));
}

TEST_F(ProgressRun, SuccessShowsTheNoticeOnceTheProgressWindowIsGone) {
  hold(4, 2);
  HWND progressWindow = nullptr;
  bool noticeSeen = false;
  bool progressGoneAtNotice = false;
  std::wstring noticeText;
  std::jthread driver([&] {
    progressWindow = waitForProgressWindow();
    files_->openGate();
    const HWND notice = waitFor([&] { return findDialog(GetCurrentProcessId(), kNoticeCaption); });
    if (notice == nullptr) {
      return;
    }
    noticeSeen = true;
    progressGoneAtNotice = progressWindow != nullptr && IsWindow(progressWindow) == FALSE;
    for (HWND child : childrenOf(notice)) {
      if (lowered(classNameOf(child)) == L"static") {
        noticeText += textOf(child);
      }
    }
    PostMessageW(notice, WM_COMMAND, IDOK, 0);
  });
  runEncryptCommand();
  driver.join();

  ASSERT_NE(progressWindow, nullptr) << "no progress window appeared";
  ASSERT_TRUE(noticeSeen);
  EXPECT_TRUE(progressGoneAtNotice);
  EXPECT_EQ(noticeText, L"加密成功！");
  EXPECT_EQ(readBytes(file_), shiftedBy(sampleContents(), 3));
}

TEST_F(ProgressRun, HeldWorkNamesTheFileAndTellsTheBytesDoneInLinesThatShowWhole) {
  constexpr int kHoldAfter = 4;
  hold(8, kHoldAfter);
  // No time told once the bytes have stood still for kEstimateStall: a
  // machine that held the work up until the window showed lets it see them
  // move, and tell a time for a while.
  const std::wstring stalled =
      toWide(progressDetailLine(kHoldAfter, files_->total(), std::nullopt));
  std::wstring name;
  std::wstring detail;
  std::vector<std::string> clipped{"no progress window"};
  std::jthread driver([&] {
    const HWND window = waitForProgressWindow();
    // The line comes once the window has been up a while; the work holds
    // until it has.
    if (window != nullptr && waitAtGate() &&
        waitFor([&] { return textOf(detailLineOf(window)) == stalled; })) {
      name = textOf(GetWindow(window, GW_CHILD));
      clipped = clippedLines(window);
    }
    detail = window != nullptr ? textOf(detailLineOf(window)) : L"";
    files_->openGate();
  });
  ASSERT_EQ(runRewrite(), RewriteStatus::Done);
  driver.join();

  EXPECT_EQ(name, L"照片.jpg");
  EXPECT_EQ(detail, stalled);
  EXPECT_EQ(clipped, std::vector<std::string>{});
}

// What the progress window showed: its name line and the line under the bar,
// or nothing when there was no window.
struct ShownLines {
  std::wstring name;
  std::wstring detail;

  bool operator==(const ShownLines&) const = default;
  friend void PrintTo(const ShownLines& lines, std::ostream* out) {
    *out << "{" << toUtf8(lines.name) << " | " << toUtf8(lines.detail) << "}";
  }
};

// A rewrite from the page cache floods the GUI thread with steps, one a chunk
// of 4 MiB, on the run's own clock, while a post is kept waiting in the GUI
// thread's queue: as when posts keep coming, Windows makes no WM_TIMER
// meanwhile. The window still shows at the delay, its detail line once it has
// been up kDetailDelay, and the line's figures change at every refresh.
TEST_F(ProgressRun, AFloodOfStepsKeepsTheWindowsLinesToTheClockWhileTimersAreHeldBack) {
  constexpr std::uint64_t kChunk = std::uint64_t{4} << 20;
  // One step a chunk.
  constexpr std::uint64_t kTotal = kChunk * kProgressSteps;
  constexpr int kChunksPerTick = 64;
  constexpr int kTicks = 15;
  constexpr int kShowTick = kProgressWindowDelay / kDetailRefresh;
  constexpr int kFirstLineTick = kShowTick + kDetailDelay / kDetailRefresh;
  bool busy = false;
  TaskbarProgress taskbar(noTaskbarButton);
  Win32LongWorkToolkit toolkit(main_.get(), busy, taskbar);
  ASSERT_TRUE(toolkit.ready());
  std::atomic<steady_clock::time_point> now{steady_clock::time_point{} + std::chrono::hours(1)};
  std::vector<ShownLines> seen;
  std::vector<ShownLines> expected;
  bool allHandled = true;
  int timerTicksDuringRun = -1;

  main_.keepAPostWaiting(true);
  const int timerTicksBefore = main_.timerTicks;
  const RewriteStatus status = runLongWork(
      toolkit, "正在加密", file_,
      [&](const RewriteProgress& progress) {
        TimeLeftEstimate mirror;
        steady_clock::time_point shownAt;
        std::uint64_t done = 0;
        // The delay has started before the clock moves.
        allHandled = guiTookThePosts();
        for (int tick = 1; tick <= kTicks; ++tick) {
          now = now.load() + kDetailRefresh;
          done += kChunk;
          progress(done, kTotal);
          allHandled = guiTookThePosts() && allHandled;
          const HWND window = findDialog(GetCurrentProcessId(), L"正在加密");
          seen.push_back(window == nullptr ? ShownLines{}
                                           : ShownLines{textOf(GetWindow(window, GW_CHILD)),
                                                        textOf(detailLineOf(window))});
          // What the runner must have shown by now.
          if (tick < kShowTick) {
            expected.emplace_back();
          } else {
            if (tick == kShowTick) {
              shownAt = now;
            }
            mirror.add(now, done, kTotal);
            expected.push_back(
                {L"照片.jpg", tick < kFirstLineTick
                                  ? L""
                                  : toWide(progressDetailLine(done, kTotal, mirror.left(now)))});
          }
          for (int chunk = 1; chunk < kChunksPerTick; ++chunk) {
            done += kChunk;
            progress(done, kTotal);
          }
          allHandled = guiTookThePosts() && allHandled;
        }
        timerTicksDuringRun = main_.timerTicks - timerTicksBefore;
        return RewriteStatus::Done;
      },
      startThread, [&] { return now.load(); });
  main_.keepAPostWaiting(false);

  EXPECT_EQ(status, RewriteStatus::Done);
  ASSERT_TRUE(allHandled) << "the GUI thread stopped taking posts";
  EXPECT_EQ(timerTicksDuringRun, 0) << "the main window's timer was not held back";
  EXPECT_EQ(seen, expected);
  // The figures changed at every refresh from the first line on.
  for (int tick = kFirstLineTick; tick < kTicks; ++tick) {
    EXPECT_NE(seen[static_cast<std::size_t>(tick - 1)].detail,
              seen[static_cast<std::size_t>(tick)].detail)
        << "at refresh " << tick;
  }
  EXPECT_TRUE(IsWindowEnabled(main_.get()));
}

// A batch on the real toolkit: the name and counter lines follow the file
// under way, the bar the whole batch.
TEST_F(ProgressRun, ABatchsWindowNamesAndCountsTheFileUnderWay) {
  bool busy = false;
  TaskbarProgress taskbar(noTaskbarButton);
  Win32LongWorkToolkit toolkit(main_.get(), busy, taskbar);
  ASSERT_TRUE(toolkit.ready());
  std::atomic<steady_clock::time_point> now{steady_clock::time_point{} + std::chrono::hours(1)};
  const auto linesNow = [] {
    const HWND window = findDialog(GetCurrentProcessId(), L"正在加密");
    return window == nullptr ? std::vector<std::wstring>{} : staticTextsOf(window);
  };
  const auto barNow = [] {
    const HWND window = findDialog(GetCurrentProcessId(), L"正在加密");
    return window == nullptr
               ? -1
               : static_cast<int>(SendMessageW(progressBarOf(window), PBM_GETPOS, 0, 0));
  };
  std::vector<std::wstring> atFirst;
  std::vector<std::wstring> atSecond;
  int barAtSecond = -1;
  const RewriteStatus status = runBatchLongWork(
      toolkit, "正在加密",
      [&](const BatchProgress& progress) {
        progress({0, 2, folder_.path() / L"照片.jpg", 0, 400});
        static_cast<void>(guiTookThePosts());
        now = now.load() + kProgressWindowDelay;
        progress({0, 2, folder_.path() / L"照片.jpg", 100, 400});
        static_cast<void>(guiTookThePosts() && waitFor([&] { return !linesNow().empty(); }));
        atFirst = linesNow();
        progress({1, 2, folder_.path() / L"旅行" / L"笔记.txt", 300, 400});
        static_cast<void>(guiTookThePosts());
        atSecond = linesNow();
        barAtSecond = barNow();
        return RewriteStatus::Done;
      },
      startThread, [&] { return now.load(); });
  EXPECT_EQ(status, RewriteStatus::Done);
  EXPECT_EQ(atFirst, (std::vector<std::wstring>{L"照片.jpg", L"第 1 / 2 个", L"正在加密", L""}));
  EXPECT_EQ(atSecond, (std::vector<std::wstring>{L"笔记.txt", L"第 2 / 2 个", L"正在加密", L""}));
  EXPECT_EQ(barAtSecond, progressStep(300, 400));
}

TEST_F(ProgressRun, TheWidestLinesShowWholeAtTheSystemDpi) {
  const HDC screen = GetDC(nullptr);
  std::printf("system DPI %d\n", GetDeviceCaps(screen, LOGPIXELSY));
  ReleaseDC(nullptr, screen);
  const std::function<void()> onCancel = [] {};
  const std::wstring widestCounter = toWide(widestCounterLine());
  // One file's window, and a batch's with its counter line.
  for (const std::optional<std::wstring_view> counter :
       {std::optional<std::wstring_view>(), std::optional<std::wstring_view>(widestCounter)}) {
    const WindowHandle window(createProgressWindow(
        main_.get(), L"正在解密", toWide(widestFileNameLine()), counter, onCancel));
    ASSERT_NE(window.get(), nullptr);
    setProgressDetail(window.get(), toWide(widestDetailLine()));
    showProgressWindow(window.get());
    EXPECT_EQ(textOf(detailLineOf(window.get())), toWide(widestDetailLine()));
    EXPECT_EQ(staticTextsOf(window.get()).size(), counter ? 4u : 3u);
    EXPECT_EQ(clippedLines(window.get()), std::vector<std::string>{});
  }
}

// The taskbar button of the main window, through a logged stand-in for the
// shell's.
class TaskbarRun : public ProgressRun {
 protected:
  void SetUp() override {
    ProgressRun::SetUp();
    taskbarCalls.clear();
    taskbarWindow = main_.get();
  }
};

TEST_F(TaskbarRun, FollowsTheBarWhileTheWindowIsUpAndClearsAtTheEnd) {
  constexpr int kHoldAfter = 4;
  hold(8, kHoldAfter, loggedTaskbarButton);
  ui_->taskbarButtonCreated();
  std::vector<std::string> whileHeld;
  std::jthread driver([&] {
    const std::string atHold = valueAt(progressStep(kHoldAfter, files_->total()));
    if (waitForProgressWindow() != nullptr && waitAtGate()) {
      static_cast<void>(waitFor([&] {
        const std::vector<std::string> calls = taskbarCallsNow();
        return !calls.empty() && calls.back() == atHold;
      }));
      whileHeld = taskbarCallsNow();
    }
    files_->openGate();
  });
  ASSERT_EQ(runRewrite(), RewriteStatus::Done);
  driver.join();

  ASSERT_GE(whileHeld.size(), 2u);
  EXPECT_EQ(whileHeld.front(), kNormal);
  EXPECT_EQ(whileHeld.back(), valueAt(progressStep(kHoldAfter, files_->total())));
  // Then the rest of the bar, and cleared once.
  const std::vector<std::string> calls = taskbarCallsNow();
  ASSERT_GE(calls.size(), whileHeld.size() + 1);
  EXPECT_TRUE(std::equal(whileHeld.begin(), whileHeld.end(), calls.begin()));
  EXPECT_EQ(calls.back(), kNoProgress);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), kNoProgress), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), kNormal), 1);
  for (std::size_t call = 1; call + 1 < calls.size(); ++call) {
    EXPECT_TRUE(calls[call].starts_with("value ")) << calls[call];
  }
}

TEST_F(TaskbarRun, ClearsAtTheCancelWhileTheWorkEndsItsChunk) {
  hold(100, 3, loggedTaskbarButton);
  ui_->taskbarButtonCreated();
  std::vector<std::string> atCancel;
  std::jthread driver([&] {
    const HWND window = waitForProgressWindow();
    if (window != nullptr && waitAtGate() && cancel(window, CancelBy::Button) &&
        waitFor([&] { return !cancelEnabled(window); })) {
      atCancel = taskbarCallsNow();
    }
    files_->openGate();
  });
  EXPECT_EQ(runRewrite(), RewriteStatus::Cancelled);
  driver.join();

  ASSERT_FALSE(atCancel.empty()) << "no cancel";
  EXPECT_EQ(atCancel.front(), kNormal);
  EXPECT_EQ(atCancel.back(), kNoProgress);
  EXPECT_EQ(taskbarCallsNow(), atCancel) << "the button showed progress again after the cancel";
}

TEST_F(TaskbarRun, StaysAsItWasUntilItsButtonExists) {
  hold(4, 2, loggedTaskbarButton);
  HWND window = nullptr;
  std::jthread driver([&] {
    window = waitForProgressWindow();
    files_->openGate();
  });
  ASSERT_EQ(runRewrite(), RewriteStatus::Done);
  driver.join();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(taskbarCallsNow(), std::vector<std::string>{});
}

struct TaskbarCase {
  const char* name;
  MakeTaskbarButton make;

  friend void PrintTo(const TaskbarCase& row, std::ostream* out) { *out << row.name; }
};

class CommandWithTaskbar : public ProgressRun, public ::testing::WithParamInterface<TaskbarCase> {
 protected:
  ComApartment apartment_;
};

// As when CoCreateInstance fails, and with whatever the shell offers here.
TEST_P(CommandWithTaskbar, RunsAsBefore) {
  hold(4, 2, GetParam().make);
  ui_->taskbarButtonCreated();
  bool progressSeen = false;
  std::wstring noticeText;
  std::jthread driver([&] {
    progressSeen = waitForProgressWindow() != nullptr;
    files_->openGate();
    if (const HWND notice =
            waitFor([&] { return findDialog(GetCurrentProcessId(), kNoticeCaption); })) {
      for (HWND child : childrenOf(notice)) {
        if (lowered(classNameOf(child)) == L"static") {
          noticeText += textOf(child);
        }
      }
      PostMessageW(notice, WM_COMMAND, IDOK, 0);
    }
  });
  runEncryptCommand();
  driver.join();

  EXPECT_TRUE(progressSeen);
  EXPECT_EQ(noticeText, L"加密成功！");
  EXPECT_EQ(readBytes(file_), shiftedBy(sampleContents(), 3));
  EXPECT_EQ(folder_.names(), std::vector<std::wstring>{L"照片.jpg"});
  EXPECT_TRUE(IsWindowEnabled(main_.get()));
}

INSTANTIATE_TEST_SUITE_P(Buttons, CommandWithTaskbar,
                         ::testing::Values(TaskbarCase{"NoneToBeMade", noTaskbarButton},
                                           TaskbarCase{"TheShells", systemTaskbarButton}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace byteshift::win32::testing
