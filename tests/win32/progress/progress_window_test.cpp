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
#include "gui_probe.h"
#include "ui/win32/ui_services_win32.h"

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
// paced rewrite of it. The GUI thread is the test's own; the steps that act
// while a run is in progress come from a driver thread.
class ProgressRun : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(writeBytes(file_, sampleContents())); }

  // Services over a rewrite of chunks, pace apart.
  void pace(int chunks, milliseconds pace) {
    files_.emplace(chunks, pace);
    ui_.emplace(kOpenFileDialog);
    ui_->attachMainWindow(main_.get());
    main_.takeCursorFrom(*ui_);
  }

  RewriteStatus runRewrite(std::string_view title = "加密框") {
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

  HWND waitForProgressWindow(const wchar_t* caption = L"加密框") const {
    return waitFor([&] { return findVisibleDialog(guiThread_, caption); });
  }

  StandInMainWindow main_;
  const DWORD guiThread_ = GetCurrentThreadId();
  TempFolder folder_;
  const std::filesystem::path file_ = folder_.path() / L"照片.jpg";
  std::optional<PacedFiles> files_;
  std::optional<Win32UiServices> ui_;
};

struct SeenWindow {
  HWND window = nullptr;
  milliseconds after{};
  std::wstring caption;
  std::vector<std::wstring> classes;
  std::vector<std::wstring> texts;
  HWND owner = nullptr;
  POINT centre{};
  bool closeBox = false;
  bool mainEnabled = true;
  LRESULT furthestBar = 0;
};

TEST_F(ProgressRun, LongWorkGetsAProgressWindowOverTheMainWindowAfterTheDelay) {
  pace(40, 50ms);
  SeenWindow seen;
  const auto start = steady_clock::now();
  std::jthread driver([&] {
    seen.window = waitForProgressWindow(L"解密框");
    seen.after = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
    if (seen.window == nullptr) {
      return;
    }
    seen.caption = textOf(seen.window);
    for (HWND child : childrenOf(seen.window)) {
      seen.classes.push_back(lowered(classNameOf(child)));
      seen.texts.push_back(textOf(child));
    }
    seen.owner = GetWindow(seen.window, GW_OWNER);
    seen.centre = centreOf(seen.window);
    seen.closeBox = (GetWindowLongW(seen.window, GWL_STYLE) & WS_SYSMENU) != 0;
    seen.mainEnabled = IsWindowEnabled(main_.get()) != FALSE;
    const HWND bar = childrenOf(seen.window).front();
    while (IsWindow(bar) != FALSE) {
      DWORD_PTR position = 0;
      if (SendMessageTimeoutW(bar, PBM_GETPOS, 0, 0, SMTO_NORMAL, 250, &position) != 0) {
        seen.furthestBar = std::max(seen.furthestBar, static_cast<LRESULT>(position));
      }
      Sleep(20);
    }
  });
  const RewriteStatus status = runRewrite("解密框");
  driver.join();

  EXPECT_EQ(status, RewriteStatus::Done);
  ASSERT_NE(seen.window, nullptr) << "no progress window appeared";
  EXPECT_GE(seen.after, 400ms) << "it appeared before the delay";
  EXPECT_EQ(seen.owner, main_.get());
  const POINT mainCentre = centreOf(main_.get());
  EXPECT_LE(std::abs(seen.centre.x - mainCentre.x), 1);
  EXPECT_LE(std::abs(seen.centre.y - mainCentre.y), 1);
  EXPECT_EQ(seen.classes, (std::vector<std::wstring>{L"msctls_progress32", L"button"}));
  EXPECT_EQ(seen.texts, (std::vector<std::wstring>{L"", L"取消"}));
  EXPECT_TRUE(seen.closeBox);
  EXPECT_FALSE(seen.mainEnabled) << "the main window took input during the run";
  EXPECT_GT(seen.furthestBar, 0) << "the bar never moved";
  EXPECT_FALSE(IsWindow(seen.window)) << "the progress window outlived the run";
  EXPECT_TRUE(IsWindowEnabled(main_.get()));
  EXPECT_NE(files_->rewriteThread.load(), guiThread_) << "the rewrite ran on the GUI thread";
}

TEST_F(ProgressRun, ProgressWindowStaysOnTheScreenOverAMainWindowAtItsEdge) {
  pace(20, 50ms);
  ASSERT_TRUE(SetWindowPos(main_.get(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
  RECT placed{};
  std::jthread driver([&] {
    if (const HWND window = waitForProgressWindow()) {
      GetWindowRect(window, &placed);
    }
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
  milliseconds pace;

  friend void PrintTo(const ShortCase& row, std::ostream* out) { *out << row.name; }
};

class ShortProgressRun : public ProgressRun, public ::testing::WithParamInterface<ShortCase> {};

// The work here stays off the disk, whose flushes can take any time.
TEST_P(ShortProgressRun, ShowsNoWindow) {
  const ShortCase& row = GetParam();
  pace(0, 0ms);
  std::atomic<bool> ended{false};
  std::vector<std::wstring> windowsSeen;
  std::jthread driver([&] {
    while (!ended) {
      for (HWND window : visibleWindowsOf(guiThread_, main_.get())) {
        windowsSeen.push_back(classNameOf(window) + L" " + textOf(window));
      }
      Sleep(5);
    }
  });
  const RewriteStatus status = ui_->runWithProgress("加密框", [&](const RewriteProgress& progress) {
    for (int chunk = 1; chunk <= row.chunks; ++chunk) {
      Sleep(static_cast<DWORD>(row.pace.count()));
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
                         ::testing::Values(ShortCase{"Instant", 0, 0ms},
                                           ShortCase{"WellUnderTheDelay", 4, 50ms}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ProgressRun, MainWindowKeepsAnsweringAndPaintingWhileTheWorkRuns) {
  pace(0, 0ms);
  const HWND main = main_.get();
  int unanswered = 0;
  bool hung = false;
  int ticksDuring = 0;
  int paintsDuring = 0;
  // The work itself probes the GUI thread, from the worker.
  const RewriteStatus status = ui_->runWithProgress("加密框", [&](const RewriteProgress& progress) {
    const int ticks = main_.timerTicks;
    const int paints = main_.paints;
    for (int step = 0; step < 20 && progress(static_cast<std::uint64_t>(step), 20); ++step) {
      InvalidateRect(main, nullptr, FALSE);
      Sleep(50);
      DWORD_PTR ignored = 0;
      if (SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 250, &ignored) == 0) {
        ++unanswered;
      }
      hung = hung || IsHungAppWindow(main) != FALSE;
    }
    ticksDuring = main_.timerTicks - ticks;
    paintsDuring = main_.paints - paints;
    return RewriteStatus::Done;
  });

  EXPECT_EQ(status, RewriteStatus::Done);
  EXPECT_EQ(unanswered, 0);
  EXPECT_FALSE(hung);
  EXPECT_GE(ticksDuring, 10) << "the main window's timer stopped";
  EXPECT_GE(paintsDuring, 5) << "the main window stopped painting";
}

TEST_F(ProgressRun, ClickOnTheMainWindowDuringTheRunDoesNothing) {
  pace(30, 50ms);
  int clicksDuring = -1;
  std::jthread driver([&] {
    if (!waitFor([&] { return files_->chunksDone >= 2; })) {
      return;
    }
    clickAt(centreOf(main_.button()));
    Sleep(300);
    clicksDuring = main_.clicks;
  });
  const RewriteStatus status = runRewrite();
  driver.join();
  ASSERT_EQ(status, RewriteStatus::Done);
  EXPECT_EQ(clicksDuring, 0);

  // The same click once the run is over reaches the button.
  ASSERT_TRUE(clickAt(centreOf(main_.button())));
  MSG message{};
  const bool clicked = waitFor(
      [&] {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
          DispatchMessageW(&message);
        }
        return main_.clicks == 1;
      },
      3000ms);
  EXPECT_TRUE(clicked) << "the test's click does not reach the button at all";
}

TEST_F(ProgressRun, BusyCursorOverTheWindowsUntilTheWorkEnds) {
  pace(40, 50ms);
  const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  const HCURSOR busyButClickable = LoadCursorW(nullptr, IDC_APPSTARTING);
  RECT mainRect{};
  GetWindowRect(main_.get(), &mainRect);
  // Below the progress window, which is wider than the main window.
  const POINT mainBottom{mainRect.left + 20, mainRect.bottom - 4};
  HCURSOR beforeWindow = nullptr;
  HCURSOR overProgress = nullptr;
  HCURSOR overMain = nullptr;
  std::jthread driver([&] {
    if (waitFor([&] { return files_->chunksDone >= 1; }) && moveMouseTo(centreOf(main_.get()))) {
      beforeWindow = shownCursor();
    }
    const HWND window = waitForProgressWindow();
    if (window != nullptr && moveMouseTo(centreOf(GetDlgItem(window, IDCANCEL)))) {
      overProgress = shownCursor();
    }
    if (moveMouseTo(mainBottom)) {
      overMain = shownCursor();
    }
  });
  ASSERT_EQ(runRewrite(), RewriteStatus::Done);
  driver.join();
  ASSERT_TRUE(moveMouseTo(centreOf(main_.get())));
  MSG message{};
  const auto settle = steady_clock::now() + 300ms;
  while (steady_clock::now() < settle) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
      DispatchMessageW(&message);
    }
    Sleep(10);
  }

  EXPECT_EQ(beforeWindow, wait);
  EXPECT_EQ(overProgress, busyButClickable);
  EXPECT_EQ(overMain, wait);
  EXPECT_EQ(shownCursor(), LoadCursorW(nullptr, IDC_ARROW));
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

TEST_P(CancelledRun, LeavesTheFileWithoutTempOrNotice) {
  constexpr int kChunks = 100;
  pace(kChunks, 30ms);
  std::atomic<bool> ended{false};
  bool cancelled = false;
  bool noticeSeen = false;
  std::jthread driver([&] {
    const HWND window = waitForProgressWindow();
    cancelled = window != nullptr && cancel(window, GetParam().how);
    while (!ended) {
      if (const HWND notice = findVisibleDialog(guiThread_, kNoticeCaption)) {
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
  EXPECT_LT(files_->chunksDone.load(), kChunks) << "the rewrite ran to its end";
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

TEST_F(ProgressRun, SuccessShowsTheNoticeOnceTheProgressWindowIsGone) {
  pace(20, 50ms);
  HWND progressWindow = nullptr;
  bool noticeSeen = false;
  bool progressGoneAtNotice = false;
  std::wstring noticeText;
  std::jthread driver([&] {
    progressWindow = waitForProgressWindow();
    const HWND notice = waitFor([&] { return findVisibleDialog(guiThread_, kNoticeCaption); });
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
