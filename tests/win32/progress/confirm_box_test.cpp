#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "app/control_table.h"
#include "stand_in_main_window.h"
#include "system_input.h"
#include "ui/win32/ui_services_win32.h"
#include "ui/win32/win32_ids.h"
#include "waiting.h"
#include "window_probe.h"

namespace byteshift::win32::testing {
namespace {

// How long a key made before the box was up was on its way.
constexpr DWORD kOnItsWayForMs = 1000;

// The confirmation of the real Windows services over a stand-in main window,
// asked on the test's thread while a driver answers it from its own, through
// the system's input queue as a user would.
class ConfirmBox : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_.attachMainWindow(main_.get());
    SetForegroundWindow(main_.get());
  }

  bool ask(const std::function<void(HWND box)>& answer) {
    bool stuck = false;
    std::jthread driver([&] {
      const HWND box = waitFor([] { return findDialog(GetCurrentProcessId(), kNoticeCaption); });
      ASSERT_NE(box, nullptr) << "no confirmation on screen";
      answer(box);
      // A box the answer did not close is closed for the next case.
      if (!waitFor([box] { return IsWindow(box) == FALSE; })) {
        stuck = true;
        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
      }
    });
    const bool answered = ui_.confirm("将加密 12 个文件，共 1.5 GB。\r\n第二行");
    driver.join();
    EXPECT_FALSE(stuck) << "the answer did not close the box";
    return answered;
  }

  StandInMainWindow main_;
  Win32UiServices ui_{kOpenFileDialog};
};

TEST_F(ConfirmBox, SaysOurTextsWithCancelTheDefault) {
  std::wstring ok;
  std::wstring cancel;
  std::wstring text;
  LRESULT defaultId = 0;
  const bool answered = ask([&](HWND box) {
    ok = textOf(GetDlgItem(box, IDOK));
    cancel = textOf(GetDlgItem(box, IDCANCEL));
    for (const std::wstring& line : staticTextsOf(box)) {
      text += line;
    }
    defaultId = sendBounded(box, DM_GETDEFID, 0, 0).value_or(0);
    PostMessageW(GetDlgItem(box, IDCANCEL), BM_CLICK, 0, 0);
  });
  EXPECT_FALSE(answered);
  // Under any language of the system, not its own OK and Cancel.
  EXPECT_EQ(ok, L"确定");
  EXPECT_EQ(cancel, L"取消");
  EXPECT_EQ(text, L"将加密 12 个文件，共 1.5 GB。\r\n第二行");
  EXPECT_EQ(HIWORD(defaultId), DC_HASDEFID);
  EXPECT_EQ(LOWORD(defaultId), IDCANCEL);
}

enum class By { OkButton, CancelButton, ReturnKey, EscapeKey, CloseBox };

struct AnswerCase {
  const char* name;
  By by;
  bool yes;

  friend void PrintTo(const AnswerCase& row, std::ostream* out) { *out << row.name; }
};

bool give(By by, HWND box) {
  switch (by) {
    case By::OkButton:
      return postClick(GetDlgItem(box, IDOK));
    case By::CancelButton:
      return postClick(GetDlgItem(box, IDCANCEL));
    case By::ReturnKey:
      return pressKey(VK_RETURN);
    case By::EscapeKey:
      return pressKey(VK_ESCAPE);
    case By::CloseBox:
      return PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0) != FALSE;
  }
  return false;
}

class ConfirmAnswers : public ConfirmBox, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ConfirmAnswers, OnlyOkSaysYes) {
  const bool answered = ask([](HWND box) { EXPECT_TRUE(give(GetParam().by, box)); });
  EXPECT_EQ(answered, GetParam().yes);
}

INSTANTIATE_TEST_SUITE_P(Answers, ConfirmAnswers,
                         ::testing::Values(AnswerCase{"OkButton", By::OkButton, true},
                                           AnswerCase{"CancelButton", By::CancelButton, false},
                                           AnswerCase{"ReturnOnTheDefault", By::ReturnKey, false},
                                           AnswerCase{"Escape", By::EscapeKey, false},
                                           AnswerCase{"CloseBox", By::CloseBox, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// A Return of the password prompt's last moment, handed over once the box is
// up but made before: it would say no and close the box. Dropped, the box
// waits for the keys that come after it, Tab to 确定 and Space, which say yes.
// All come through the system's input queue, in the order they were made.
TEST_F(ConfirmBox, AKeyMadeBeforeItShowsIsDropped) {
  const bool answered = ask([](HWND /*box*/) {
    EXPECT_TRUE(pressKey(VK_RETURN, GetTickCount() - kOnItsWayForMs));
    EXPECT_TRUE(pressKey(VK_TAB));
    EXPECT_TRUE(pressKey(VK_SPACE));
  });
  EXPECT_TRUE(answered);
}

}  // namespace
}  // namespace byteshift::win32::testing
