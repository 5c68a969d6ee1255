#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "byteshift_fixture.h"
#include "wide_text.h"
#include "window_probe.h"

namespace byteshift::e2e {
namespace {

using ::testing::TestParamInfo;
using ::testing::Values;
using ::testing::WithParamInterface;

using MainWindow = ByteshiftTest;

TEST_F(MainWindow, IsCentredOnTheScreenWithItsOuterSize) {
  ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024) << "the runner sets up a 1024x768 screen";
  ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  startApp();
  const HWND main = waitForMainWindow();

  RECT outer{};
  ASSERT_TRUE(GetWindowRect(main, &outer));
  EXPECT_EQ(outer.left, 405);
  EXPECT_EQ(outer.top, 320);
  EXPECT_EQ(outer.right - outer.left, 214);
  EXPECT_EQ(outer.bottom - outer.top, 128);
}

TEST_F(MainWindow, HasAFixedFrameWithoutMaximiseBoxAndNoTitle) {
  startApp();
  const HWND main = waitForMainWindow();

  const auto style = static_cast<DWORD>(GetWindowLongW(main, GWL_STYLE));
  EXPECT_EQ(style & WS_MAXIMIZEBOX, 0u);
  EXPECT_EQ(style & WS_THICKFRAME, 0u);
  EXPECT_NE(style & WS_MINIMIZEBOX, 0u);
  EXPECT_NE(style & WS_SYSMENU, 0u);
  EXPECT_NE(style & WS_CAPTION, 0u);
  EXPECT_EQ(toUtf8(textOf(main)), "");
}

TEST_F(MainWindow, ClosingItWhileIdleEndsTheProgramAndWritesNothing) {
  startApp();
  const HWND main = waitForMainWindow();

  ASSERT_TRUE(PostMessageW(main, WM_CLOSE, 0, 0));
  EXPECT_EQ(app_->waitForExit(kStepLimit), std::optional<DWORD>(0));
  EXPECT_EQ(namesIn(appFolder()), std::set<std::wstring>{L"byteshift.exe"});
}

struct ControlCase {
  const char* name;
  int id;
  std::wstring_view caption;
  RECT client;  // left, top, right, bottom in the main window's client area
  bool checkBox;

  friend void PrintTo(const ControlCase& row, std::ostream* out) { *out << row.name; }
};

class MainWindowControl : public ByteshiftTest, public WithParamInterface<ControlCase> {};

TEST_P(MainWindowControl, SitsWhereTheWindowDefinitionPutsIt) {
  const ControlCase& row = GetParam();
  startApp();
  const HWND main = waitForMainWindow();
  const HWND control = mainControl(row.id);

  RECT placed{};
  ASSERT_TRUE(GetWindowRect(control, &placed));
  MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&placed), 2);
  EXPECT_EQ(placed.left, row.client.left);
  EXPECT_EQ(placed.top, row.client.top);
  EXPECT_EQ(placed.right, row.client.right);
  EXPECT_EQ(placed.bottom, row.client.bottom);
  EXPECT_EQ(toUtf8(textOf(control)), toUtf8(row.caption));
  EXPECT_TRUE(IsWindowVisible(control));
  EXPECT_TRUE(IsWindowEnabled(control));
  const auto style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
  EXPECT_NE(style & WS_TABSTOP, 0u);
  if (row.checkBox) {
    EXPECT_EQ(style & BS_TYPEMASK, static_cast<DWORD>(BS_AUTOCHECKBOX));
    EXPECT_EQ(style & BS_CENTER, static_cast<DWORD>(BS_LEFT));
    EXPECT_EQ(style & BS_VCENTER, static_cast<DWORD>(BS_VCENTER));
    EXPECT_NE(style & BS_MULTILINE, 0u);
  } else {
    EXPECT_LE(style & BS_TYPEMASK, static_cast<DWORD>(BS_DEFPUSHBUTTON));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Controls, MainWindowControl,
    Values(
        ControlCase{
            "NoticeCheckBox", win32::kNoticeCheckBoxId, L"关闭启动信息框", {40, 64, 144, 88}, true},
        ControlCase{"DecryptButton", win32::kDecryptButtonId, L"解密", {112, 16, 192, 48}, false},
        ControlCase{"EncryptButton", win32::kEncryptButtonId, L"加密", {16, 16, 96, 48}, false}),
    RowName{});

class PasswordPrompt : public ByteshiftTest, public WithParamInterface<const Command*> {};

TEST_P(PasswordPrompt, ShowsItsLineAMaskedEmptyEntryAndBothButtons) {
  const Command& command = *GetParam();
  startApp();
  waitForMainWindow();

  const HWND prompt = clickForPrompt(command);
  EXPECT_EQ(toUtf8(textOf(prompt)), toUtf8(command.promptTitle));
  EXPECT_EQ(toUtf8(textOf(GetDlgItem(prompt, win32::kPromptLineId))), toUtf8(command.promptLine));
  const HWND edit = GetDlgItem(prompt, win32::kPromptEditId);
  ASSERT_NE(edit, nullptr);
  EXPECT_NE(static_cast<DWORD>(GetWindowLongW(edit, GWL_STYLE)) & ES_PASSWORD, 0u);
  EXPECT_EQ(toUtf8(textOf(edit)), "");
  EXPECT_EQ(toUtf8(textOf(GetDlgItem(prompt, IDOK))), "确认输入(&O)");
  EXPECT_EQ(toUtf8(textOf(GetDlgItem(prompt, IDCANCEL))), "取消(&C)");
  EXPECT_FALSE(IsWindowEnabled(mainWindow())) << "the prompt must block the main window";
  cancelPrompt(prompt);
}

INSTANTIATE_TEST_SUITE_P(Commands, PasswordPrompt, Values(&kEncrypt, &kDecrypt),
                         [](const TestParamInfo<const Command*>& row) {
                           return std::string(row.param == &kEncrypt ? "Encrypt" : "Decrypt");
                         });

}  // namespace
}  // namespace byteshift::e2e
