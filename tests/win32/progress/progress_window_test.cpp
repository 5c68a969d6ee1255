#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwctype>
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
#include "ui/win32/ui_services_win32.h"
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
  std::optional<std::filesystem::path> chooseFileToOpen() override { return file_; }
  RewriteStatus runWithProgress(std::string_view title, const LongWork& work) override {
    return real_.runWithProgress(title, work);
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
  void hold(int chunks, int holdAfter) {
    files_.emplace(chunks, holdAfter);
    ui_.emplace(kOpenFileDialog);
    ui_->attachMainWindow(main_.get());
    main_.takeCursorFrom(*ui_);
  }

  RewriteStatus runRewrite(std::string_view title = "正在加密") {
    return ui_->runWithProgress(title, [&](const RewriteProgress& progress) {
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

  StandInMainWindow main_;
  const DWORD guiThread_ = GetCurrentThreadId();
  TempFolder folder_;
  const std::filesystem::path file_ = folder_.path() / L"照片.jpg";
  std::optional<HeldFiles> files_;
  std::optional<Win32UiServices> ui_;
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
  EXPECT_EQ(seen.classes, (std::vector<std::wstring>{L"static", L"msctls_progress32", L"button"}));
  EXPECT_EQ(seen.texts, (std::vector<std::wstring>{L"正在解密", L"", L"取消"}));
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

// The work here stays off the disk, whose flushes can take any time.
TEST_P(ShortProgressRun, ShowsNoWindow) {
  const ShortCase& row = GetParam();
  hold(0, 0);
  std::atomic<bool> ended{false};
  std::vector<std::wstring> windowsSeen;
  std::jthread driver([&] {
    while (!ended) {
      for (HWND window : otherVisibleWindows()) {
        windowsSeen.push_back(classNameOf(window) + L" " + textOf(window));
      }
      Sleep(5);
    }
  });
  const RewriteStatus status =
      ui_->runWithProgress("正在加密", [&](const RewriteProgress& progress) {
        for (int chunk = 1; chunk <= row.chunks; ++chunk) {
          progress(static_cast<std::uint64_t>(chunk), static_cast<std::uint64_t>(row.chunks));
        }
        return RewriteStatus::Done;
      });
  ended = true;
  driver.join();

  EXPECT_EQ(status, RewriteStatus::Done);
  EXPECT_EQ(windowsSeen, std::vector<std::wstring>{});
  EXPECT_TRUE(IsWindowEnabled(main_.get()));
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
      ui_->runWithProgress("正在加密", [&](const RewriteProgress& progress) {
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
  bool clickedBeforeWindow = false;
  bool clickedOverWindow = false;
  const POINT encrypt = centreOf(main_.button(StandInMainWindow::kEncryptButtonId));
  std::jthread driver([&] {
    clickedBeforeWindow = waitAtGate() && clickAt(encrypt);
    clickedOverWindow = waitForProgressWindow() != nullptr && clickAt(encrypt);
    files_->openGate();
  });
  const RewriteStatus status = runRewrite();
  driver.join();
  ASSERT_EQ(status, RewriteStatus::Done);
  ASSERT_TRUE(clickedBeforeWindow);
  ASSERT_TRUE(clickedOverWindow);

  // A click once the run is over reaches the other button. The input queue
  // keeps its order, so by the time it has, the earlier clicks were handled
  // too, wherever they went.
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

}  // namespace
}  // namespace byteshift::win32::testing
