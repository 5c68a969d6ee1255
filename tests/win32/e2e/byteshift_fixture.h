#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app_process.h"
#include "test_files.h"
#include "ui/win32/win32_ids.h"
#include "waiting.h"
#include "window_probe.h"

namespace byteshift::e2e {

// The probes and waits every Win32 GUI test shares, read as the driver's own.
using namespace win32::testing;

// Where the program under test and the cases' folders are, from the command line.
struct DriverSettings {
  std::filesystem::path app;
  std::filesystem::path casesRoot;
  // The size of the file of the long commands.
  std::uint64_t longFileMib = 400;
};

DriverSettings& driverSettings();

// The program did not reach the awaited state in time. Thrown out of a case,
// it fails that case, and the fixture ends the program.
class StepFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Fails the case at the named step unless condition holds.
inline void require(bool condition, const std::string& step) {
  if (!condition) {
    throw StepFailed(step);
  }
}

// What a button click starts.
struct Command {
  int buttonId;
  std::wstring_view button;
  std::wstring_view promptTitle;
  std::wstring_view promptLine;
  std::wstring_view successText;
  // The progress window's caption, and the text that names its bar.
  std::wstring_view progressTitle;
};

inline constexpr Command kEncrypt{.buttonId = win32::kEncryptButtonId,
                                  .button = L"加密",
                                  .promptTitle = L"加密框",
                                  .promptLine = L"请输入加密的密码",
                                  .successText = L"加密成功！",
                                  .progressTitle = L"正在加密"};
inline constexpr Command kDecrypt{.buttonId = win32::kDecryptButtonId,
                                  .button = L"解密",
                                  .promptTitle = L"解密框",
                                  .promptLine = L"请输入解密的密码",
                                  .successText = L"解密成功！",
                                  .progressTitle = L"正在解密"};

inline constexpr std::wstring_view kNoticeCaption = win32::kNoticeCaption;
inline constexpr std::wstring_view kSettingsName = L"配置.ini";

// Names a parameterised case after its row's name.
struct RowName {
  template <typename Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
    return row.param.name;
  }
};

// The ways a user can leave the password prompt without confirming it.
enum class PromptExit { CancelButton, EscapeKey, CloseBox };

struct Notice {
  HWND box = nullptr;
  std::wstring caption;
  std::wstring text;
};

// The progress window: a visible dialog of the process captioned title (a
// command's progressTitle) with a progress bar in it.
HWND findProgressWindow(DWORD processId, std::wstring_view title);

// Each case gets a folder of its own holding a copy of the program, and a
// folder of the user's with a Chinese name. The program is started from
// another folder, so that its own start-up must move it to its folder.
class ByteshiftTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::filesystem::path& appFolder() const { return appFolder_; }
  const std::filesystem::path& userFolder() const { return userFolder_; }
  std::filesystem::path settingsBesideApp() const { return appFolder_ / kSettingsName; }

  // A file in the user's folder holding contents.
  std::filesystem::path userFile(std::wstring_view name, const Bytes& contents);

  void startApp();
  DWORD appId() const;
  // The main window once it is visible.
  HWND waitForMainWindow();
  HWND mainWindow() const;
  HWND mainControl(int id) const;
  HWND noticeCheckBox() const;
  bool noticeBoxChecked() const;

  HWND clickForPrompt(const Command& command);
  void answerPrompt(HWND prompt, std::wstring_view password);
  void cancelPrompt(HWND prompt, PromptExit how = PromptExit::CancelButton);
  HWND waitForFileDialog();
  void chooseFile(HWND dialog, const std::filesystem::path& path);
  void cancelFileDialog(HWND dialog);

  // The whole command up to the point where it writes the file.
  void runCommand(const Command& command, std::wstring_view password,
                  const std::filesystem::path& path);

  Notice waitForNotice();
  void dismiss(const Notice& notice);
  // Waits until the command has ended and checks that it showed no notice.
  void expectNoNotice();
  void expectSuccessNotice(const Command& command);

  std::optional<AppProcess> app_;

 private:
  std::filesystem::path caseFolder_;
  std::filesystem::path appFolder_;
  std::filesystem::path userFolder_;
};

}  // namespace byteshift::e2e
