#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "byteshift_fixture.h"
#include "wide_text.h"
#include "window_probe.h"

namespace byteshift::e2e {
namespace {

// Where the keyboard focus of the window's thread is.
HWND focusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

// A key pressed and released, posted into the queue of the window with the
// focus, where the program's dialog message handling sees it as a user's.
bool pressKey(HWND target, UINT key) {
  return PostMessageW(target, WM_KEYDOWN, key, 0x00000001) != 0 &&
         PostMessageW(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u)) != 0;
}

// Alt held with a letter: the character message a mnemonic answers to.
bool pressAltLetter(HWND target, wchar_t letter) {
  constexpr LPARAM kAltDown = 0x20000001;
  return PostMessageW(target, WM_SYSCHAR, letter, kAltDown) != 0;
}

// Characters typed into the control with the focus: the WM_CHAR that
// TranslateMessage makes of each key.
bool typeText(HWND target, std::wstring_view text) {
  for (const wchar_t character : text) {
    if (PostMessageW(target, WM_CHAR, character, 0x00000001) == 0) {
      return false;
    }
  }
  return true;
}

// Enter would press button: it has the default button's style, and the
// window names it when the dialog manager asks for its default.
bool isDefaultButton(HWND main, HWND button) {
  const std::optional<LRESULT> defaultId = sendBounded(main, DM_GETDEFID, 0, 0);
  const bool named =
      defaultId && HIWORD(*defaultId) == DC_HASDEFID && LOWORD(*defaultId) == GetDlgCtrlID(button);
  return named && (GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

// The file name field of the open-file dialog: the combo box's edit in the
// Explorer-style layout, or the plain edit of the older one.
// From the first control, two Tabs lead to the check box.
bool tabToCheckBox(HWND main, HWND box) {
  for (int i = 0; i < 2; ++i) {
    if (!pressKey(focusOf(main), VK_TAB)) {
      return false;
    }
  }
  return waitFor([&] { return focusOf(main) == box; });
}

HWND fileNameField(HWND dialog) {
  constexpr int kFileNameCombo = 0x47C;
  constexpr int kFileNameEdit = 0x480;
  if (HWND combo = GetDlgItem(dialog, kFileNameCombo)) {
    return findDescendant(combo, L"Edit");
  }
  return GetDlgItem(dialog, kFileNameEdit);
}

// The settings file as the program writes it, in code page 936.
Bytes settingsFile(std::wstring_view value) {
  return bytesOf(toGbk(std::wstring(L"[开启]\r\n是否弹出信息框=") + std::wstring(value) + L"\r\n"));
}

using Keyboard = ByteshiftTest;

TEST_F(Keyboard, FocusStartsOnEncryptAndTabVisitsTheControlsInOrder) {
  startApp();
  const HWND main = waitForMainWindow();
  const HWND encrypt = mainControl(win32::kEncryptButtonId);
  const HWND decrypt = mainControl(win32::kDecryptButtonId);
  const HWND box = noticeCheckBox();
  ASSERT_TRUE(waitFor([&] { return focusOf(main) == encrypt; })) << "focus did not start on 加密";

  for (const HWND next : {decrypt, box, encrypt}) {
    ASSERT_TRUE(pressKey(focusOf(main), VK_TAB));
    EXPECT_TRUE(waitFor([&] { return focusOf(main) == next; }))
        << "Tab did not move to control " << GetDlgCtrlID(next);
  }
}

TEST_F(Keyboard, SpaceOnTheCheckBoxTogglesItAndStoresTheChoice) {
  startApp();
  const HWND main = waitForMainWindow();
  const HWND box = noticeCheckBox();
  ASSERT_TRUE(noticeBoxChecked());
  ASSERT_TRUE(tabToCheckBox(main, box));

  ASSERT_TRUE(pressKey(box, VK_SPACE));
  EXPECT_TRUE(waitFor([&] { return !noticeBoxChecked(); }));
  EXPECT_TRUE(waitFor([&] { return namesIn(appFolder()).count(L"配置.ini") == 1; }))
      << "the toggle wrote no settings file";
}

struct EnterCase {
  const char* name;
  int tabs;  // pressed first, from the start
  const Command* command;

  friend void PrintTo(const EnterCase& row, std::ostream* out) { *out << row.name; }
};

class EnterKey : public ByteshiftTest, public ::testing::WithParamInterface<EnterCase> {};

// Enter presses the focused push button from the start, not only once Tab
// has moved the focus, as in a dialog.
TEST_P(EnterKey, PressesTheFocusedButton) {
  const EnterCase& row = GetParam();
  startApp();
  const HWND main = waitForMainWindow();
  const HWND encrypt = mainControl(win32::kEncryptButtonId);
  ASSERT_TRUE(waitFor([&] { return focusOf(main) == encrypt; })) << "focus did not start on 加密";
  const HWND button = mainControl(row.command->buttonId);
  for (int tab = 0; tab < row.tabs; ++tab) {
    const HWND from = focusOf(main);
    ASSERT_TRUE(pressKey(from, VK_TAB));
    ASSERT_TRUE(waitFor([&] { return focusOf(main) != from; })) << "Tab did not move the focus";
  }
  ASSERT_EQ(focusOf(main), button);
  EXPECT_TRUE(waitFor([&] { return isDefaultButton(main, button); }))
      << "the focused button is not the default one";

  ASSERT_TRUE(pressKey(button, VK_RETURN));
  const HWND prompt = waitFor([&] { return findDialog(appId(), row.command->promptTitle); });
  ASSERT_NE(prompt, nullptr) << "Enter opened no prompt " << toUtf8(row.command->promptTitle);
  cancelPrompt(prompt, PromptExit::EscapeKey);
  expectNoNotice();
}

INSTANTIATE_TEST_SUITE_P(Buttons, EnterKey,
                         ::testing::Values(EnterCase{"EncryptAtStart", 0, &kEncrypt},
                                           EnterCase{"DecryptAfterTab", 1, &kDecrypt},
                                           EnterCase{"EncryptAfterARoundOfTabs", 3, &kEncrypt}),
                         RowName{});

TEST_F(Keyboard, EnterOnTheCheckBoxPressesNothing) {
  startApp();
  const HWND main = waitForMainWindow();
  const HWND box = noticeCheckBox();
  ASSERT_TRUE(noticeBoxChecked());
  ASSERT_TRUE(tabToCheckBox(main, box));
  EXPECT_FALSE(isDefaultButton(main, mainControl(win32::kEncryptButtonId)));
  EXPECT_FALSE(isDefaultButton(main, mainControl(win32::kDecryptButtonId)));

  ASSERT_TRUE(pressKey(box, VK_RETURN));
  // Handled after the Enter: a prompt that the Enter opened would still be
  // open once the box has toggled.
  ASSERT_TRUE(pressKey(box, VK_SPACE));
  EXPECT_TRUE(waitFor([&] { return !noticeBoxChecked(); }));
  EXPECT_EQ(findDialog(appId(), kEncrypt.promptTitle), nullptr);
  EXPECT_EQ(findDialog(appId(), kDecrypt.promptTitle), nullptr);
  EXPECT_TRUE(IsWindowEnabled(main));
}

// A command from the keyboard alone: Enter on its focused button, the
// password and Enter, the file's path and Enter, Enter on the notice.
class KeyboardRoundTrip : public ByteshiftTest {
 protected:
  void runByKeyboard(const Command& command, const std::filesystem::path& path) {
    const HWND main = mainWindow();
    const HWND button = mainControl(command.buttonId);
    ASSERT_TRUE(waitFor([&] { return focusOf(main) == button; }))
        << "the focus is not on " << toUtf8(command.button);
    ASSERT_TRUE(pressKey(button, VK_RETURN));

    const HWND prompt = waitFor([&] { return findDialog(appId(), command.promptTitle); });
    ASSERT_NE(prompt, nullptr) << "Enter opened no prompt";
    const HWND edit = GetDlgItem(prompt, win32::kPromptEditId);
    ASSERT_TRUE(waitFor([&] { return focusOf(prompt) == edit; })) << "the entry has no focus";
    ASSERT_TRUE(typeText(edit, L"abc"));
    ASSERT_TRUE(pressKey(edit, VK_RETURN));

    const HWND dialog = waitForFileDialog();
    const HWND name = fileNameField(dialog);
    ASSERT_TRUE(waitFor([&] { return focusOf(dialog) == name; })) << "the file name has no focus";
    ASSERT_TRUE(setTextOf(name, path.wstring()));
    ASSERT_TRUE(pressKey(name, VK_RETURN));
    ASSERT_TRUE(waitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }))
        << "Enter did not confirm the file dialog";

    const Notice notice = waitForNotice();
    EXPECT_EQ(toUtf8(notice.text), toUtf8(command.successText));
    ASSERT_TRUE(pressKey(focusOf(notice.box), VK_RETURN));
    ASSERT_TRUE(waitFor([&] { return !IsWindow(notice.box) && IsWindowEnabled(main) != 0; }))
        << "Enter did not close the notice";
  }
};

TEST_F(KeyboardRoundTrip, EncryptDecryptAndTheCheckBoxWithoutTheMouse) {
  const auto path = userFile(L"照片.jpg", everyByteValue());
  startApp();
  const HWND main = waitForMainWindow();

  runByKeyboard(kEncrypt, path);
  if (HasFatalFailure()) {
    return;
  }
  EXPECT_EQ(readBytes(path), shiftedBy(everyByteValue(), 3));

  // The focus came back to 加密; Tab goes on from there.
  ASSERT_TRUE(waitFor([&] { return focusOf(main) == mainControl(win32::kEncryptButtonId); }));
  ASSERT_TRUE(pressKey(focusOf(main), VK_TAB));
  runByKeyboard(kDecrypt, path);
  if (HasFatalFailure()) {
    return;
  }
  EXPECT_EQ(readBytes(path), everyByteValue());

  // The focus comes back to 解密 once the notice has gone, and only then may
  // Tab go on from it.
  ASSERT_TRUE(waitFor([&] { return focusOf(main) == mainControl(win32::kDecryptButtonId); }));
  const HWND box = noticeCheckBox();
  ASSERT_TRUE(pressKey(focusOf(main), VK_TAB));
  ASSERT_TRUE(waitFor([&] { return focusOf(main) == box; }));
  ASSERT_TRUE(noticeBoxChecked());
  ASSERT_TRUE(pressKey(box, VK_SPACE));
  EXPECT_TRUE(waitFor([&] { return !noticeBoxChecked(); }));
  // Cleared, the box turns the start-up notice on.
  EXPECT_TRUE(waitFor([&] { return readBytes(settingsBesideApp()) == settingsFile(L"是"); }))
      << "配置.ini does not hold the box's value";
  expectNoNotice();
  EXPECT_EQ(namesIn(userFolder()), std::set<std::wstring>{L"照片.jpg"});
}

enum class PromptKey { Enter, AltO, AltC, Escape };

struct PromptKeyCase {
  const char* name;
  PromptKey key;
  bool confirms;
};

class PromptKeys : public ByteshiftTest, public ::testing::WithParamInterface<PromptKeyCase> {};

TEST_P(PromptKeys, ConfirmOrCancelThePrompt) {
  const auto path = userFile(L"照片.jpg", everyByteValue());
  startApp();
  waitForMainWindow();
  const HWND prompt = clickForPrompt(kEncrypt);
  const HWND edit = GetDlgItem(prompt, win32::kPromptEditId);
  ASSERT_TRUE(setTextOf(edit, L"abc"));

  bool sent = false;
  switch (GetParam().key) {
    case PromptKey::Enter:
      sent = pressKey(edit, VK_RETURN);
      break;
    case PromptKey::AltO:
      sent = pressAltLetter(edit, L'o');
      break;
    case PromptKey::AltC:
      sent = pressAltLetter(edit, L'c');
      break;
    case PromptKey::Escape:
      sent = pressKey(edit, VK_ESCAPE);
      break;
  }
  ASSERT_TRUE(sent);
  ASSERT_TRUE(waitFor([&] { return !IsWindow(prompt) || !IsWindowVisible(prompt); }))
      << "the prompt stayed open";

  if (GetParam().confirms) {
    // A confirmed password goes on to the file dialog; leaving it there
    // keeps the file as it was.
    cancelFileDialog(waitForFileDialog());
  }
  expectNoNotice();
  EXPECT_EQ(readBytes(path), everyByteValue());
  EXPECT_EQ(namesIn(userFolder()), std::set<std::wstring>{L"照片.jpg"});
}

INSTANTIATE_TEST_SUITE_P(Keys, PromptKeys,
                         ::testing::Values(PromptKeyCase{"Enter", PromptKey::Enter, true},
                                           PromptKeyCase{"AltO", PromptKey::AltO, true},
                                           PromptKeyCase{"AltC", PromptKey::AltC, false},
                                           PromptKeyCase{"Escape", PromptKey::Escape, false}),
                         RowName{});

}  // namespace
}  // namespace byteshift::e2e
