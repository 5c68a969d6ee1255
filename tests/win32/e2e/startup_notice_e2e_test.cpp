/*
 * Starts the program with different settings files beside it and checks that the notice, the check
 * box and the file agree, then clicks the box and checks that the file follows. The box reads the
 * opposite way to the setting: 是 brings the notice and an unchecked box, 否 a checked box and no
 * notice. A settings file has to be in place before startApp, and a notice that is due has to be
 * dismissed before the wait for the main window.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "byteshift_fixture.h"
#include "wide_text.h"
#include "window_probe.h"

namespace byteshift::e2e {
namespace {

using ::testing::Values;
using ::testing::WithParamInterface;

// The settings file as the program writes it, in code page 936.
Bytes settingsFile(std::wstring_view value) {
  return bytesOf(toGbk(std::wstring(L"[开启]\r\n是否弹出信息框=") + std::wstring(value) + L"\r\n"));
}

struct StartupCase {
  const char* name;
  std::optional<Bytes> settings;  // nullopt: no file beside the program
  bool noticeShown;

  // googletest finds this by argument-dependent lookup and prints the row's name in a failure
  // instead of its raw bytes.
  friend void PrintTo(const StartupCase& row, std::ostream* out) { *out << row.name; }
};

class StartupNotice : public ByteshiftTest, public WithParamInterface<StartupCase> {};

TEST_P(StartupNotice, FollowsTheSettingBesideTheProgramAndWritesNothing) {
  const StartupCase& row = GetParam();
  if (row.settings) {
    ASSERT_TRUE(writeBytes(settingsBesideApp(), *row.settings));
  }
  // Taken after the row's own file is written, so that only names the program adds or removes can
  // make a difference.
  const std::set<std::wstring> namesBefore = namesIn(appFolder());
  startApp();

  if (row.noticeShown) {
    const Notice notice = waitForNotice();
    const HWND main = mainWindow();
    // The main window may not exist yet or may exist hidden; both count as the notice coming
    // first.
    EXPECT_TRUE(main == nullptr || !IsWindowVisible(main)) << "the main window came first";
    EXPECT_EQ(toUtf8(notice.caption), toUtf8(kNoticeCaption));
    const std::string text = toUtf8(notice.text);
    // A search backwards from position 0 can match only at the very start, so the result is 0 or
    // npos.
    EXPECT_EQ(text.rfind("欢迎进入本程序\r\n", 0), 0u) << text;
    EXPECT_GT(text.size(), std::string("欢迎进入本程序\r\n").size()) << "no contact line";
    dismiss(notice);
  }
  waitForMainWindow();
  EXPECT_EQ(findDialog(appId(), kNoticeCaption), nullptr);
  EXPECT_EQ(noticeBoxChecked(), !row.noticeShown);
  // Compares optionals: for NoFile both sides must be nullopt, which also shows that the start
  // created no settings file.
  EXPECT_EQ(readBytes(settingsBesideApp()), row.settings);
  EXPECT_EQ(namesIn(appFolder()), namesBefore);
}

INSTANTIATE_TEST_SUITE_P(Settings, StartupNotice,
                         Values(StartupCase{"Enabled", settingsFile(L"是"), true},
                                StartupCase{"Disabled", settingsFile(L"否"), false},
                                StartupCase{"LatinYesIsDisabled", settingsFile(L"Yes"), false},
                                StartupCase{"NoFile", std::nullopt, false}),
                         RowName{});

class NoticeCheckBox : public ByteshiftTest {
 protected:
  // Clicks the box and waits for the file beside the program to follow.
  void toggleAndExpect(bool checked, const Bytes& settings) {
    ASSERT_TRUE(postClick(noticeCheckBox()));
    // The click is only posted, so both the box and the file are polled. A read that fails while
    // the program is writing just counts as not yet equal.
    EXPECT_TRUE(waitFor([&] { return noticeBoxChecked() == checked; }));
    EXPECT_TRUE(waitFor([&] { return readBytes(settingsBesideApp()) == settings; }))
        << "the settings file beside the program did not change";
  }
};

TEST_F(NoticeCheckBox, EachToggleWritesTheMatchingValueBesideTheProgram) {
  startApp();
  waitForMainWindow();
  // No settings file exists here, and the box starts checked, as in the NoFile row.
  ASSERT_TRUE(noticeBoxChecked());

  toggleAndExpect(false, settingsFile(L"是"));
  toggleAndExpect(true, settingsFile(L"否"));
}

TEST_F(NoticeCheckBox, AfterAnEncryptElsewhereStillWritesBesideTheProgram) {
  const auto path = userFile(L"照片.jpg", everyByteValue());
  startApp();
  waitForMainWindow();
  runCommand(kEncrypt, L"abc", path);
  expectSuccessNotice(kEncrypt);

  toggleAndExpect(false, settingsFile(L"是"));
  // A file dialog can change a process's current directory, so a settings path relative to it
  // could have put a file here.
  EXPECT_EQ(namesIn(userFolder()), std::set<std::wstring>{L"照片.jpg"});
}

TEST_F(NoticeCheckBox, UncheckingBringsTheNoticeBackAtTheNextStart) {
  startApp();
  waitForMainWindow();
  toggleAndExpect(false, settingsFile(L"是"));
  ASSERT_TRUE(PostMessageW(mainWindow(), WM_CLOSE, 0, 0));
  // The first run must be over before the second starts; its file is then the only thing that
  // carries the choice across.
  ASSERT_EQ(app_->waitForExit(kStepLimit), std::optional<DWORD>(0));

  startApp();
  dismiss(waitForNotice());
  waitForMainWindow();
  EXPECT_FALSE(noticeBoxChecked());
}

}  // namespace
}  // namespace byteshift::e2e
