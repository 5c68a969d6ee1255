#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "byteshift_fixture.h"
#include "window_probe.h"

namespace byteshift::e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kMarker = 0x41;
constexpr UINT kAnswerLimitMs = 250;
constexpr std::chrono::milliseconds kPollEvery{50};
// Far beyond what the long command takes; only a stuck program reaches it.
constexpr std::chrono::seconds kCommandLimit{300};

// The progress window: a dialog with the command's title and a progress bar.
HWND findProgressWindow(DWORD processId, std::wstring_view title) {
  const HWND dialog = findDialog(processId, title);
  return dialog != nullptr && findDescendant(dialog, L"msctls_progress32") != nullptr ? dialog
                                                                                      : nullptr;
}

// A password prompt, told from the progress window of the same title by its entry.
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

// Commands on a file big enough that the rewrite takes a while, its zeros
// sparse on disk, with a marker byte at a few places.
class LongCommand : public ByteshiftTest {
 protected:
  void SetUp() override {
    ByteshiftTest::SetUp();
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
        watch.progressWindow = findProgressWindow(appId(), command.promptTitle);
      }
      Sleep(static_cast<DWORD>(kPollEvery.count()));
    }
    return watch;
  }

  std::uint64_t size_ = 0;
  std::vector<std::uint64_t> offsets_;
};

TEST_F(LongCommand, AnswersWithinAQuarterSecondThroughoutAndTakesNoOtherInput) {
  startApp();
  const HWND main = waitForMainWindow();
  runCommand(kEncrypt, L"abc", path());
  bool clicked = false;
  bool secondPrompt = false;
  const Watch watch = watchMainWindow(kEncrypt, [&](const Watch& sofar) {
    // A click on 加密 while the command runs must start nothing, and a
    // request to close must not end the program.
    if (sofar.progressWindow != nullptr && !clicked) {
      clicked =
          postClick(mainControl(kEncrypt.buttonId)) && PostMessageW(main, WM_CLOSE, 0, 0) != FALSE;
    }
    secondPrompt = secondPrompt || promptShown(appId(), kEncrypt.promptTitle);
    return findDialog(appId(), kNoticeCaption) != nullptr;
  });

  EXPECT_NE(watch.progressWindow, nullptr) << "the command ended before its progress window";
  EXPECT_TRUE(clicked);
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

// Needs a file layer that asks the hook between chunks: the whole-file one asks
// once, after it has read the file, which is before the window can appear.
TEST_F(LongCommand, CancelFromTheProgressWindowLeavesTheFileWhole) {
  const auto before = digestOf(path());
  ASSERT_TRUE(before.has_value());
  startApp();
  waitForMainWindow();
  runCommand(kDecrypt, L"abc", path());
  bool cancelled = false;
  const Watch watch = watchMainWindow(kDecrypt, [&](const Watch& sofar) {
    if (sofar.progressWindow != nullptr && !cancelled) {
      cancelled = postClick(GetDlgItem(sofar.progressWindow, IDCANCEL));
    }
    return cancelled && IsWindow(sofar.progressWindow) == FALSE;
  });

  ASSERT_TRUE(cancelled) << "no progress window to cancel";
  EXPECT_EQ(watch.unanswered, 0) << "of " << watch.polls << " polls";
  EXPECT_FALSE(watch.hung);
  expectNoNotice();
  EXPECT_EQ(fileSize(path()), size_);
  EXPECT_EQ(digestOf(path()), before);
  EXPECT_EQ(namesIn(userFolder()), std::set<std::wstring>{L"录像.mp4"});
}

}  // namespace
}  // namespace byteshift::e2e
