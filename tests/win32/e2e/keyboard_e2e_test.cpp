#include <gtest/gtest.h>

#include <set>
#include <string>

#include "byteshift_fixture.h"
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
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(pressKey(focusOf(main), VK_TAB));
  }
  ASSERT_TRUE(waitFor([&] { return focusOf(main) == box; }));

  ASSERT_TRUE(pressKey(box, VK_SPACE));
  EXPECT_TRUE(waitFor([&] { return !noticeBoxChecked(); }));
  EXPECT_TRUE(waitFor([&] { return namesIn(appFolder()).count(L"配置.ini") == 1; }))
      << "the toggle wrote no settings file";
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
