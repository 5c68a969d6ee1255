#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

#include "byteshift_fixture.h"
#include "held_rewrite.h"
#include "system_input.h"
#include "wide_text.h"
#include "window_probe.h"

// The last moment of a command, in the held build (held_program_win32.cpp):
// a key or click meant for the progress window never answers the notice
// that follows, whenever the program comes to it.
namespace byteshift::e2e {
namespace {

constexpr int kShiftOfAbc = 3;

// Where the command holds when the user acts.
enum class HoldAt {
  TheRename,               // the worker, in the replace
  JustAfterTheRename,      // the worker, the file rewritten
  BetweenWindowAndNotice,  // the GUI thread, the progress window gone
};

enum class Input {
  EscapeKey,
  ReturnKey,
  ClickOnCancelsSpot,
  // Made in the command's last second, but still on its way from the window
  // system, as an X event can be under Wine, when the notice is up.
  EscapeOnItsWay,
};

// How long before the hold the key on its way was made.
constexpr DWORD kOnItsWayForMs = 1000;

struct LateInputCase {
  std::string name;
  HoldAt hold;
  Input input;

  friend void PrintTo(const LateInputCase& row, std::ostream* out) { *out << row.name; }
};

// Through the system's input queue, as a user's: to whichever window has the
// keyboard, or is under the pointer, when the program comes to it.
bool make(Input input, POINT cancelSpot) {
  switch (input) {
    case Input::EscapeKey:
    case Input::EscapeOnItsWay:
      return pressKey(VK_ESCAPE);
    case Input::ReturnKey:
      return pressKey(VK_RETURN);
    case Input::ClickOnCancelsSpot:
      return clickAt(cancelSpot);
  }
  return false;
}

// The user's answer once the notice is on screen: the same key, or a click
// on its button.
bool answer(Input input, HWND box) {
  if (input == Input::ClickOnCancelsSpot) {
    return clickAt(centreOf(GetDlgItem(box, IDOK)));
  }
  return make(input, {});
}

// A few chunks of every byte value.
Bytes fewChunks() {
  Bytes bytes((std::size_t{9} << 20) + 5);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(i % 251);
  }
  return bytes;
}

class LateInput : public ByteshiftTest, public ::testing::WithParamInterface<LateInputCase> {};

TEST_P(LateInput, NeverAnswersTheNoticeWhichStaysUntilTheUsersOwnAnswer) {
  const LateInputCase& row = GetParam();
  const bool guiHeld = row.hold == HoldAt::BetweenWindowAndNotice;
  const Bytes original = fewChunks();
  const std::filesystem::path file = userFile(L"录像.mp4", original);
  // Held in the replace in every row, so that the progress window is up and
  // 取消 has its place.
  const HeldRewrite hold(row.hold == HoldAt::JustAfterTheRename ? L"installed" : L"install", 1,
                         guiHeld);
  ASSERT_TRUE(hold.valid());
  startApp();
  waitForMainWindow();
  runCommand(kEncrypt, L"abc", file);
  ASSERT_TRUE(hold.reached()) << "the rewrite never reached its hold";
  const HWND progress =
      waitFor([&] { return findProgressWindow(appId(), kEncrypt.progressTitle); });
  ASSERT_NE(progress, nullptr) << "no progress window during the held command";
  const HWND cancel = GetDlgItem(progress, IDCANCEL);
  // The pointer rests on 取消, and the program has seen it come there.
  const POINT cancelSpot = centreOf(cancel);
  ASSERT_TRUE(moveMouseTo(cancelSpot) && hold.pressInputMarker());
  ASSERT_TRUE(hold.cameToInputMarker()) << "the program never came to the pointer's move";
  if (guiHeld) {
    hold.release();
    ASSERT_TRUE(hold.noticeReached()) << "the GUI thread never held before the notice";
    EXPECT_FALSE(IsWindow(progress)) << "the progress window was still there";
  }

  const DWORD madeAt = GetTickCount() - kOnItsWayForMs;
  if (row.input != Input::EscapeOnItsWay) {
    ASSERT_TRUE(make(row.input, cancelSpot));
  }
  ASSERT_TRUE(hold.pressInputMarker());
  if (guiHeld) {
    hold.releaseNotice();
  } else {
    ASSERT_TRUE(hold.cameToInputMarker()) << "the program never came to the input";
    // The progress window took it, as a cancel too late to count.
    EXPECT_FALSE(IsWindowEnabled(cancel));
    hold.release();
  }
  const Notice notice = waitForNotice();
  EXPECT_EQ(toUtf8(notice.text), toUtf8(kEncrypt.successText));
  if (guiHeld) {
    ASSERT_TRUE(hold.cameToInputMarker()) << "the program never came to the input";
  }
  if (row.input == Input::EscapeOnItsWay) {
    ASSERT_TRUE(pressKey(VK_ESCAPE, madeAt));
  }
  // All that was made before the notice was on screen has been handed over.
  ASSERT_TRUE(hold.pressInputMarker());
  ASSERT_TRUE(hold.cameToInputMarker());
  EXPECT_TRUE(IsWindowVisible(notice.box)) << "the notice closed without the user's answer";

  ASSERT_TRUE(answer(row.input, notice.box));
  EXPECT_TRUE(waitFor([&] { return IsWindow(notice.box) == FALSE; }))
      << "the user's answer did not close the notice";
  EXPECT_EQ(readBytes(file), shiftedBy(original, kShiftOfAbc));
  EXPECT_EQ(namesIn(userFolder()), std::set<std::wstring>{L"录像.mp4"});
}

INSTANTIATE_TEST_SUITE_P(
    Held, LateInput,
    ::testing::Values(
        LateInputCase{"EscAtTheRename", HoldAt::TheRename, Input::EscapeKey},
        LateInputCase{"EnterAtTheRename", HoldAt::TheRename, Input::ReturnKey},
        LateInputCase{"ClickOnCancelAtTheRename", HoldAt::TheRename, Input::ClickOnCancelsSpot},
        LateInputCase{"EscJustAfterTheRename", HoldAt::JustAfterTheRename, Input::EscapeKey},
        LateInputCase{"EnterJustAfterTheRename", HoldAt::JustAfterTheRename, Input::ReturnKey},
        LateInputCase{"ClickOnCancelJustAfterTheRename", HoldAt::JustAfterTheRename,
                      Input::ClickOnCancelsSpot},
        LateInputCase{"EscBetweenWindowAndNotice", HoldAt::BetweenWindowAndNotice,
                      Input::EscapeKey},
        LateInputCase{"EnterBetweenWindowAndNotice", HoldAt::BetweenWindowAndNotice,
                      Input::ReturnKey},
        LateInputCase{"ClickOnCancelsSpotBetweenWindowAndNotice", HoldAt::BetweenWindowAndNotice,
                      Input::ClickOnCancelsSpot},
        LateInputCase{"EscMadeBeforeTheNoticeHandedOverOnceItIsUp", HoldAt::BetweenWindowAndNotice,
                      Input::EscapeOnItsWay}),
    RowName{});

}  // namespace
}  // namespace byteshift::e2e
