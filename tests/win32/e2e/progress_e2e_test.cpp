#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "byteshift_fixture.h"
#include "held_rewrite.h"
#include "ui/long_work.h"
#include "ui/progress_text.h"
#include "wide_text.h"
#include "window_probe.h"

// The program under test here is the held build (held_program_win32.cpp):
// its rewrite waits at a chosen call until the case lets it go, so that every
// case meets the command where it needs to, whatever the machine's speed.
namespace byteshift::e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kMarker = 0x41;
// Generous: a loaded machine can keep a healthy program from answering at
// once, while a GUI thread that ran the held rewrite would never answer.
constexpr UINT kAnswerLimitMs = 5000;
constexpr std::chrono::milliseconds kPollEvery{50};
// Polls of the main window while the command is held: a few seconds of a
// command that cannot end before they are done.
constexpr int kPollsWhileHeld = 40;
// Far beyond what the long command takes; only a stuck program reaches it.
constexpr std::chrono::seconds kCommandLimit{300};
// How often the fast command's window is looked at, and how far from its
// time the line under the bar may show.
constexpr std::chrono::milliseconds kSampleEvery{5};
constexpr std::chrono::milliseconds kLineLeeway{250};

// A password prompt: a dialog with the command's prompt title and an entry.
bool promptShown(DWORD processId, std::wstring_view title) {
  const HWND dialog = findDialog(processId, title);
  return dialog != nullptr && GetDlgItem(dialog, win32::kPromptEditId) != nullptr;
}

// What the main window did while a command ran.
struct Watch {
  int polls = 0;
  int unanswered = 0;
  bool hung = false;
  HWND progressWindow = nullptr;
};

class HeldCommand : public ByteshiftTest {
 protected:
  std::filesystem::path path() const { return userFolder() / L"录像.mp4"; }

  // Polls the main window every kPollEvery, each answer due within
  // kAnswerLimitMs, until done says the command is over.
  template <typename Done>
  Watch watchMainWindow(const Command& command, Done done) {
    const HWND main = mainWindow();
    Watch watch;
    const auto deadline = std::chrono::steady_clock::now() + kCommandLimit;
    while (!done(watch) && IsWindow(main) != FALSE && std::chrono::steady_clock::now() < deadline) {
      DWORD_PTR ignored = 0;
      if (SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerLimitMs, &ignored) == 0) {
        ++watch.unanswered;
      }
      ++watch.polls;
      watch.hung = watch.hung || IsHungAppWindow(main) != FALSE;
      if (watch.progressWindow == nullptr) {
        watch.progressWindow = findProgressWindow(appId(), command.progressTitle);
      }
      Sleep(static_cast<DWORD>(kPollEvery.count()));
    }
    return watch;
  }
};

// A file big enough that the rewrite goes on for a while after its hold is
// let go, its zeros sparse on disk, with a marker byte at a few places.
class LongCommand : public HeldCommand {
 protected:
  void SetUp() override {
    HeldCommand::SetUp();
    size_ = driverSettings().longFileMib << 20;
    offsets_ = {0, size_ / 2, size_ - 1};
    // Room for the new copy beside the old, and a margin.
    const std::uint64_t needed = 2 * size_ + (64 << 20);
    const auto available = freeBytesAt(userFolder());
    if (!available || *available < needed) {
      GTEST_SKIP() << "needs " << (needed >> 20) << " MiB free beside the cases, has "
                   << (available ? (*available >> 20) : 0) << " MiB";
    }
    ASSERT_TRUE(makeSparseFile(path(), size_, offsets_, kMarker));
  }

  std::uint64_t size_ = 0;
  std::vector<std::uint64_t> offsets_;
};

TEST_F(LongCommand, AnswersThroughoutAndTakesNoOtherInput) {
  const HeldRewrite hold(L"read", 2);
  ASSERT_TRUE(hold.valid());
  startApp();
  const HWND main = waitForMainWindow();
  runCommand(kEncrypt, L"abc", path());
  ASSERT_TRUE(hold.reached()) << "the rewrite never got past its first chunk";
  bool clicked = false;
  bool secondPrompt = false;
  int heldPolls = 0;
  const Watch watch = watchMainWindow(kEncrypt, [&](const Watch& sofar) {
    // A click on 加密 while the command runs must start nothing, and a
    // request to close must not end the program.
    if (sofar.progressWindow != nullptr && !clicked) {
      clicked =
          postClick(mainControl(kEncrypt.buttonId)) && PostMessageW(main, WM_CLOSE, 0, 0) != FALSE;
    }
    if (clicked && ++heldPolls == kPollsWhileHeld) {
      hold.release();
    }
    secondPrompt = secondPrompt || promptShown(appId(), kEncrypt.promptTitle);
    return findDialog(appId(), kNoticeCaption) != nullptr;
  });

  EXPECT_NE(watch.progressWindow, nullptr) << "no progress window during the held command";
  EXPECT_TRUE(clicked);
  EXPECT_GE(heldPolls, kPollsWhileHeld);
  EXPECT_EQ(watch.unanswered, 0) << "of " << watch.polls << " polls";
  EXPECT_FALSE(watch.hung);
  expectSuccessNotice(kEncrypt);
  EXPECT_TRUE(IsWindow(main)) << "the main window was closed during the command";
  EXPECT_FALSE(secondPrompt || promptShown(appId(), kEncrypt.promptTitle));
  EXPECT_EQ(fileSize(path()), size_);
  for (std::uint64_t offset : offsets_) {
    EXPECT_EQ(byteAt(path(), offset), kMarker + 3) << "at " << offset;
  }
  EXPECT_EQ(byteAt(path(), size_ / 4), 3);
  EXPECT_EQ(namesIn(userFolder()), std::set<std::wstring>{L"录像.mp4"});
}

// What the driver saw of the progress window at one moment, from its first
// sight: the bar's step and the line under it.
struct ProgressSample {
  std::chrono::milliseconds at;
  LRESULT step = 0;
  std::wstring detail;
};

// The samples that differ from the one before, and when the bytes moved: from
// the release of the hold to the bar's end.
struct WatchedWindow {
  std::vector<ProgressSample> samples;
  std::chrono::milliseconds releasedAt{};
  std::chrono::milliseconds barFullAt{};
};

// A command held after its first chunk until shortly before the line under
// the bar is due, then let go on the long file as fast as the machine goes:
// a step or more at every chunk, a flood of steps for the GUI thread just
// when the line's first refresh comes.
class FastCommand : public HeldCommand {
 protected:
  static constexpr std::chrono::milliseconds kReleaseAt = kDetailDelay - 2 * kDetailRefresh;

  void SetUp() override {
    HeldCommand::SetUp();
    size_ = driverSettings().longFileMib << 20;
    offsets_ = {0, size_ / 2, size_ - 1};
    // Room for the new copy beside the old, and a margin.
    const std::uint64_t needed = 2 * size_ + (64 << 20);
    const auto available = freeBytesAt(userFolder());
    if (!available || *available < needed) {
      GTEST_SKIP() << "needs " << (needed >> 20) << " MiB free beside the cases, has "
                   << (available ? (*available >> 20) : 0) << " MiB";
    }
    ASSERT_TRUE(makeSparseFile(path(), size_, offsets_, kMarker));
  }

  // Samples the window until it is gone, letting the hold go at kReleaseAt;
  // each sample that differs from the one before is kept.
  static WatchedWindow watchUntilGone(HWND window, const HeldRewrite& hold) {
    const HWND bar = findDescendant(window, L"msctls_progress32");
    const HWND detailLine = GetWindow(bar, GW_HWNDNEXT);
    const auto shown = std::chrono::steady_clock::now();
    WatchedWindow watched{{}, kCommandLimit, kCommandLimit};
    std::vector<ProgressSample>& samples = watched.samples;
    for (;;) {
      const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - shown);
      ProgressSample sample{at, sendBounded(bar, PBM_GETPOS, 0, 0).value_or(-1),
                            textOf(detailLine)};
      if (IsWindow(window) == FALSE || at > kCommandLimit) {
        break;
      }
      if (samples.empty() || samples.back().step != sample.step ||
          samples.back().detail != sample.detail) {
        samples.push_back(std::move(sample));
      }
      if (at >= kReleaseAt && watched.releasedAt == kCommandLimit) {
        hold.release();
        watched.releasedAt = at;
      }
      if (samples.back().step == kProgressSteps && watched.barFullAt == kCommandLimit) {
        watched.barFullAt = at;
      }
      Sleep(static_cast<DWORD>(kSampleEvery.count()));
    }
    return watched;
  }

  std::uint64_t size_ = 0;
  std::vector<std::uint64_t> offsets_;
};

TEST_F(FastCommand, ShowsTheDetailLineTwoSecondsAfterTheWindowAndKeepsItToEveryRefresh) {
  const HeldRewrite hold(L"read", 2);
  ASSERT_TRUE(hold.valid());
  startApp();
  waitForMainWindow();
  runCommand(kEncrypt, L"abc", path());
  ASSERT_TRUE(hold.reached()) << "the rewrite never got past its first chunk";
  const HWND window = waitFor([&] { return findProgressWindow(appId(), kEncrypt.progressTitle); });
  ASSERT_NE(window, nullptr) << "no progress window during the command";
  const std::wstring nameLine = textOf(GetWindow(window, GW_CHILD));
  const WatchedWindow watched = watchUntilGone(window, hold);
  expectSuccessNotice(kEncrypt);

  EXPECT_EQ(toUtf8(nameLine), "录像.mp4") << "the name line was not there with the window";
  const std::vector<ProgressSample>& samples = watched.samples;
  const auto firstLine = std::find_if(samples.begin(), samples.end(),
                                      [](const ProgressSample& s) { return !s.detail.empty(); });
  ASSERT_NE(firstLine, samples.end()) << "no line under the bar";
  EXPECT_GE(firstLine->at, kDetailDelay - kLineLeeway);
  EXPECT_LE(firstLine->at, kDetailDelay + kLineLeeway);
  // While the bytes moved, the line never stayed for more than two refreshes
  // while the bar went on by more than two of the line's tenths of a GB.
  const auto twoTenths =
      static_cast<LRESULT>(kProgressSteps * (std::uint64_t{2} << 30) / 10 / size_) + 1;
  std::chrono::milliseconds longestStale{0};
  int changesWhileMoving = 0;
  auto lineSince = firstLine;
  for (auto sample = firstLine; sample != samples.end() && sample->at <= watched.barFullAt;
       ++sample) {
    if (sample->detail != lineSince->detail) {
      lineSince = sample;
      ++changesWhileMoving;
    } else if (sample->step - lineSince->step > twoTenths) {
      longestStale = std::max(longestStale, sample->at - lineSince->at);
    }
  }
  std::printf("let go at %lld ms, line at %lld ms, bar full at %lld ms, %d changes meanwhile\n",
              static_cast<long long>(watched.releasedAt.count()),
              static_cast<long long>(firstLine->at.count()),
              static_cast<long long>(watched.barFullAt.count()), changesWhileMoving);
  EXPECT_LE(longestStale, 2 * kDetailRefresh) << "the line stalled while the bar moved";
  EXPECT_EQ(fileSize(path()), size_);
  for (std::uint64_t offset : offsets_) {
    EXPECT_EQ(byteAt(path(), offset), kMarker + 3) << "at " << offset;
  }
  EXPECT_EQ(byteAt(path(), size_ / 4), 3);
  EXPECT_EQ(namesIn(userFolder()), std::set<std::wstring>{L"录像.mp4"});
}

// Where a 取消 reaches the command.
struct CancelPoint {
  std::string name;
  const wchar_t* call;
  int occurrence;
};

class CancelDuringACommand : public HeldCommand,
                             public ::testing::WithParamInterface<CancelPoint> {};

// A few chunks: enough for a hold between two of them.
Bytes fewChunks() {
  Bytes bytes((std::size_t{9} << 20) + 5);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(i % 251);
  }
  return bytes;
}

TEST_P(CancelDuringACommand, LeavesTheFileWholeWithNoNoticeAndNoTemp) {
  const Bytes original = fewChunks();
  const std::filesystem::path file = userFile(L"录像.mp4", original);
  const auto before = digestOf(file);
  ASSERT_TRUE(before.has_value());
  const HeldRewrite hold(GetParam().call, GetParam().occurrence);
  ASSERT_TRUE(hold.valid());
  startApp();
  waitForMainWindow();
  runCommand(kDecrypt, L"abc", file);
  ASSERT_TRUE(hold.reached()) << "the rewrite never reached its hold";
  const HWND progress =
      waitFor([&] { return findProgressWindow(appId(), kDecrypt.progressTitle); });
  ASSERT_NE(progress, nullptr) << "no progress window during the held command";
  const HWND cancel = GetDlgItem(progress, IDCANCEL);
  ASSERT_TRUE(postClick(cancel));
  // The first 取消 is taken: the button greys while the command winds down.
  EXPECT_TRUE(waitFor([&] { return IsWindowEnabled(cancel) == FALSE; }));
  hold.release();
  EXPECT_TRUE(waitFor([&] { return IsWindow(progress) == FALSE; }, kCommandLimit));

  expectNoNotice();
  EXPECT_EQ(digestOf(file), before);
  EXPECT_EQ(namesIn(userFolder()), std::set<std::wstring>{L"录像.mp4"});
}

INSTANTIATE_TEST_SUITE_P(Held, CancelDuringACommand,
                         ::testing::Values(CancelPoint{"AfterTheFirstChunk", L"read", 2},
                                           CancelPoint{"DuringTheFinalFlush", L"sync", 1}),
                         RowName{});

}  // namespace
}  // namespace byteshift::e2e

namespace byteshift::e2e {
namespace {

// A 取消 that comes after the last cancel check, while the copy replaces the
// file: the command has done its work, and says so.
TEST_F(HeldCommand, ACancelTooLateToStopTheReplaceStillShowsTheNoticeUntilDismissed) {
  const Bytes original = fewChunks();
  const std::filesystem::path file = userFile(L"录像.mp4", original);
  const HeldRewrite hold(L"install", 1);
  ASSERT_TRUE(hold.valid());
  startApp();
  waitForMainWindow();
  runCommand(kEncrypt, L"abc", file);
  ASSERT_TRUE(hold.reached());
  const HWND progress =
      waitFor([&] { return findProgressWindow(appId(), kEncrypt.progressTitle); });
  ASSERT_NE(progress, nullptr);
  ASSERT_TRUE(postClick(GetDlgItem(progress, IDCANCEL)));
  ASSERT_TRUE(waitFor([&] { return IsWindowEnabled(GetDlgItem(progress, IDCANCEL)) == FALSE; }));
  hold.release();
  const Notice notice = waitForNotice();
  EXPECT_EQ(toUtf8(notice.text), toUtf8(kEncrypt.successText));
  // Nothing but the user may close it: still there a moment later.
  Sleep(1000);
  EXPECT_TRUE(IsWindow(notice.box)) << "the notice closed by itself";
  dismiss(notice);
  EXPECT_EQ(readBytes(file), shiftedBy(original, 3));
}

}  // namespace
}  // namespace byteshift::e2e
