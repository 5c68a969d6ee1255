// What a screen reader on real Windows names each control by. Its standard
// accessible objects (oleacc) name a button, a check box or a static text by
// the control's own text, with the & of an access key dropped; an edit or a
// progress bar, which have none, by the static text just before it among its
// window's children. Wine's oleacc answers too little to ask it, so these
// cases check what those names are read from.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "byteshift_fixture.h"
#include "held_rewrite.h"
#include "wide_text.h"
#include "window_probe.h"

namespace byteshift::e2e {
namespace {

using ::testing::TestParamInfo;
using ::testing::Values;
using ::testing::WithParamInterface;

bool isClass(HWND window, std::wstring_view className) {
  return window != nullptr && _wcsicmp(classNameOf(window).c_str(), className.data()) == 0;
}

DWORD styleOf(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)); }

// The text a screen reader reads for a control that has none of its own: the
// static text just before it, or nothing when another kind of control is.
std::wstring labelBefore(HWND control) {
  const HWND before = GetWindow(control, GW_HWNDPREV);
  return isClass(before, L"Static") ? textOf(before) : L"<no static text before it>";
}

std::string commandName(const TestParamInfo<const Command*>& row) {
  return row.param == &kEncrypt ? "Encrypt" : "Decrypt";
}

using ScreenReaderNames = ByteshiftTest;

// No title, by the window's design. Its name for a reader is an annotation
// (accessible_name_win32.h), which Wine's oleacc does not keep; the calls
// are checked in progress/accessible_name_test.cpp. Here it is the window of
// its class.
TEST_F(ScreenReaderNames, MainWindowIsItsClassWithItsControlsNamedByTheirCaptions) {
  startApp();
  const HWND main = waitForMainWindow();
  EXPECT_TRUE(isClass(main, win32::kMainWindowClass)) << toUtf8(classNameOf(main));
  EXPECT_EQ(toUtf8(textOf(main)), "");

  struct Control {
    int id;
    std::wstring_view name;
    DWORD kind;  // BS_ type: a push button or a check box to a reader
  };
  for (const Control& row :
       {Control{win32::kEncryptButtonId, L"加密", BS_PUSHBUTTON},
        Control{win32::kDecryptButtonId, L"解密", BS_PUSHBUTTON},
        Control{win32::kNoticeCheckBoxId, L"关闭启动信息框", BS_AUTOCHECKBOX}}) {
    SCOPED_TRACE(toUtf8(row.name));
    const HWND control = mainControl(row.id);
    EXPECT_TRUE(isClass(control, L"Button")) << toUtf8(classNameOf(control));
    EXPECT_EQ(toUtf8(textOf(control)), toUtf8(row.name));
    // A default push button reads as a push button too.
    const DWORD kind = styleOf(control) & BS_TYPEMASK;
    EXPECT_EQ(kind == BS_DEFPUSHBUTTON ? static_cast<DWORD>(BS_PUSHBUTTON) : kind, row.kind);
  }
}

class PromptNames : public ByteshiftTest, public WithParamInterface<const Command*> {};

TEST_P(PromptNames, EntryIsNamedByTheLineJustBeforeIt) {
  const Command& command = *GetParam();
  startApp();
  waitForMainWindow();
  const HWND prompt = clickForPrompt(command);

  EXPECT_TRUE(isClass(prompt, L"#32770"));
  EXPECT_EQ(toUtf8(textOf(prompt)), toUtf8(command.promptTitle));
  const HWND edit = GetDlgItem(prompt, win32::kPromptEditId);
  ASSERT_TRUE(isClass(edit, L"Edit"));
  // A password edit: a reader speaks no character of it.
  EXPECT_NE(styleOf(edit) & ES_PASSWORD, 0u);
  EXPECT_EQ(toUtf8(labelBefore(edit)), toUtf8(command.promptLine));
  // Shown as written: an & in the line would not turn into an access key.
  EXPECT_NE(styleOf(GetWindow(edit, GW_HWNDPREV)) & SS_NOPREFIX, 0u);
  for (const auto& [id, name] :
       {std::pair{IDOK, "确认输入(&O)"}, std::pair{IDCANCEL, "取消(&C)"}}) {
    const HWND button = GetDlgItem(prompt, id);
    EXPECT_TRUE(isClass(button, L"Button"));
    EXPECT_EQ(toUtf8(textOf(button)), name);
  }
  cancelPrompt(prompt);
}

INSTANTIATE_TEST_SUITE_P(Commands, PromptNames, Values(&kEncrypt, &kDecrypt), commandName);

// Held after its first chunk (held_program_win32.cpp), so that the progress
// window is there to be read whatever the machine's speed.
class ProgressWindowNames : public ByteshiftTest, public WithParamInterface<const Command*> {};

TEST_P(ProgressWindowNames, BarIsNamedByTheTaskJustBeforeIt) {
  const Command& command = *GetParam();
  // A few of the rewrite's 4 MiB chunks.
  const std::filesystem::path file = userFile(L"录像.mp4", Bytes((std::size_t{9} << 20) + 5, 7));
  const HeldRewrite hold(L"read", 2);
  ASSERT_TRUE(hold.valid());
  startApp();
  waitForMainWindow();
  runCommand(command, L"abc", file);
  ASSERT_TRUE(hold.reached()) << "the rewrite never reached its hold";
  const HWND window = waitFor([&] { return findProgressWindow(appId(), command.progressTitle); });
  ASSERT_NE(window, nullptr) << "no progress window captioned " << toUtf8(command.progressTitle);

  const HWND bar = findDescendant(window, L"msctls_progress32");
  EXPECT_EQ(toUtf8(textOf(bar)), "");
  EXPECT_EQ(toUtf8(labelBefore(bar)), toUtf8(command.progressTitle));
  EXPECT_NE(styleOf(GetWindow(bar, GW_HWNDPREV)) & SS_NOPREFIX, 0u);
  const HWND cancel = GetDlgItem(window, IDCANCEL);
  EXPECT_TRUE(isClass(cancel, L"Button"));
  EXPECT_EQ(toUtf8(textOf(cancel)), "取消");

  hold.release();
  expectSuccessNotice(command);
}

INSTANTIATE_TEST_SUITE_P(Held, ProgressWindowNames, Values(&kEncrypt, &kDecrypt), commandName);

}  // namespace
}  // namespace byteshift::e2e
