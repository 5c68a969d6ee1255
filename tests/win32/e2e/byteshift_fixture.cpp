#include "byteshift_fixture.h"

#include <algorithm>
#include <string>

#include "wide_text.h"
#include "window_probe.h"

namespace byteshift::e2e {
namespace {

// The file name field of the open-file dialog: the combo box of the
// Explorer-style layout, or the plain edit of the older one.
constexpr int kFileNameCombo = 0x47C;
constexpr int kFileNameEdit = 0x480;
// Long enough for a notice the program would show straight after its write.
constexpr std::chrono::milliseconds kNoticeWatch{750};

std::wstring caseFolderName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  std::replace(name.begin(), name.end(), '/', '_');
  return std::wstring(name.begin(), name.end());
}

bool isGone(HWND window) { return !IsWindow(window) || !IsWindowVisible(window); }

void waitUntilGone(HWND window, const std::string& what) {
  require(waitFor([&] { return isGone(window); }), what + " did not close");
}

// Waits until the thread of edit has handled every message posted to it so
// far: a marker posted now is handled after them.
bool waitUntilHandled(HWND edit) {
  static WPARAM marker = 0x10000;
  ++marker;
  if (!PostMessageW(edit, EM_SETLIMITTEXT, marker, 0)) {
    return false;
  }
  return waitFor(
      [&] { return sendBounded(edit, EM_GETLIMITTEXT, 0, 0) == std::optional<LRESULT>(marker); });
}

HWND fileNameField(HWND dialog) {
  if (HWND combo = GetDlgItem(dialog, kFileNameCombo)) {
    return findDescendant(combo, L"Edit");
  }
  return GetDlgItem(dialog, kFileNameEdit);
}

HWND findFileDialog(DWORD processId) {
  for (HWND window : visibleTopLevelWindows(processId)) {
    if (classNameOf(window) == L"#32770" && fileNameField(window) != nullptr) {
      return window;
    }
  }
  return nullptr;
}

}  // namespace

HWND findProgressWindow(DWORD processId, std::wstring_view title) {
  const HWND dialog = findDialog(processId, title);
  return dialog != nullptr && findDescendant(dialog, L"msctls_progress32") != nullptr ? dialog
                                                                                      : nullptr;
}

DriverSettings& driverSettings() {
  static DriverSettings settings;
  return settings;
}

void ByteshiftTest::SetUp() {
  caseFolder_ = driverSettings().casesRoot / caseFolderName();
  appFolder_ = caseFolder_ / L"程序";
  userFolder_ = caseFolder_ / L"我的 文件";
  removeTree(caseFolder_);
  require(makeFolders(appFolder_) && makeFolders(userFolder_),
          "could not make the folders of " + toUtf8(caseFolder_.wstring()));
  require(copyFile(driverSettings().app, appFolder_ / L"byteshift.exe"),
          "could not copy the program from " + toUtf8(driverSettings().app.wstring()));
}

void ByteshiftTest::TearDown() { app_.reset(); }

std::filesystem::path ByteshiftTest::userFile(std::wstring_view name, const Bytes& contents) {
  const std::filesystem::path path = userFolder_ / name;
  require(writeBytes(path, contents), "could not write " + toUtf8(path.wstring()));
  return path;
}

void ByteshiftTest::startApp() {
  app_ = AppProcess::start(appFolder_ / L"byteshift.exe", caseFolder_);
  require(app_.has_value(), "could not start byteshift.exe");
}

DWORD ByteshiftTest::appId() const { return app_ ? app_->id() : 0; }

HWND ByteshiftTest::waitForMainWindow() {
  const HWND window = waitFor([&]() -> HWND {
    HWND main = mainWindow();
    return main != nullptr && IsWindowVisible(main) ? main : nullptr;
  });
  require(window != nullptr, "the main window did not appear");
  return window;
}

HWND ByteshiftTest::mainWindow() const {
  return findTopLevelWindow(appId(), win32::kMainWindowClass);
}

HWND ByteshiftTest::mainControl(int id) const {
  const HWND control = GetDlgItem(mainWindow(), id);
  require(control != nullptr, "the main window has no control " + std::to_string(id));
  return control;
}

HWND ByteshiftTest::noticeCheckBox() const { return mainControl(win32::kNoticeCheckBoxId); }

bool ByteshiftTest::noticeBoxChecked() const {
  const auto checked = isChecked(noticeCheckBox());
  require(checked.has_value(), "the check box did not answer");
  return *checked;
}

HWND ByteshiftTest::clickForPrompt(const Command& command) {
  require(postClick(mainControl(command.buttonId)), "could not click " + toUtf8(command.button));
  const HWND prompt = waitFor([&] { return findDialog(appId(), command.promptTitle); });
  require(prompt != nullptr, "no prompt " + toUtf8(command.promptTitle));
  return prompt;
}

void ByteshiftTest::answerPrompt(HWND prompt, std::wstring_view password) {
  const HWND edit = GetDlgItem(prompt, win32::kPromptEditId);
  require(edit != nullptr, "the prompt has no entry field");
  require(setTextOf(edit, password), "could not type the password");
  require(postClick(GetDlgItem(prompt, IDOK)), "could not confirm the prompt");
  waitUntilGone(prompt, "the prompt");
}

void ByteshiftTest::cancelPrompt(HWND prompt, PromptExit how) {
  bool posted = false;
  switch (how) {
    case PromptExit::CancelButton:
      posted = postClick(GetDlgItem(prompt, IDCANCEL));
      break;
    case PromptExit::EscapeKey:
      // Into the dialog's own queue, where its message loop sees the key.
      posted = PostMessageW(GetDlgItem(prompt, win32::kPromptEditId), WM_KEYDOWN, VK_ESCAPE,
                            0x00010001) != 0;
      break;
    case PromptExit::CloseBox:
      posted = PostMessageW(prompt, WM_SYSCOMMAND, SC_CLOSE, 0) != 0;
      break;
  }
  require(posted, "could not cancel the prompt");
  waitUntilGone(prompt, "the prompt");
}

HWND ByteshiftTest::waitForFileDialog() {
  const HWND dialog = waitFor([&] { return findFileDialog(appId()); });
  require(dialog != nullptr, "the open-file dialog did not appear");
  return dialog;
}

void ByteshiftTest::chooseFile(HWND dialog, const std::filesystem::path& path) {
  // As a user would: first into the file's folder, then the name alone.
  // Wine's dialog moves the working directory when it enters a folder, which
  // the program puts back before its command enters the file's folder.
  const HWND name = fileNameField(dialog);
  require(setTextOf(name, path.parent_path().wstring()), "could not type the folder");
  require(postClick(GetDlgItem(dialog, IDOK)), "could not open the folder");
  require(waitUntilHandled(name), "the dialog did not open the folder");
  require(setTextOf(name, path.filename().wstring()), "could not type the file name");
  require(postClick(GetDlgItem(dialog, IDOK)), "could not confirm the file dialog");
  waitUntilGone(dialog, "the open-file dialog");
}

void ByteshiftTest::cancelFileDialog(HWND dialog) {
  require(postClick(GetDlgItem(dialog, IDCANCEL)), "could not cancel the file dialog");
  waitUntilGone(dialog, "the open-file dialog");
}

void ByteshiftTest::runCommand(const Command& command, std::wstring_view password,
                               const std::filesystem::path& path) {
  answerPrompt(clickForPrompt(command), password);
  chooseFile(waitForFileDialog(), path);
}

Notice ByteshiftTest::waitForNotice() {
  const HWND box = waitFor([&] { return findDialog(appId(), kNoticeCaption); });
  require(box != nullptr, "no notice appeared");
  Notice notice{box, textOf(box), {}};
  for (const std::wstring& text : staticTextsOf(box)) {
    notice.text += text;
  }
  return notice;
}

void ByteshiftTest::dismiss(const Notice& notice) {
  require(postClick(GetDlgItem(notice.box, IDOK)), "could not press OK on the notice");
  waitUntilGone(notice.box, "the notice");
}

void ByteshiftTest::expectNoNotice() {
  const HWND main = mainWindow();
  // The command is over once the main window takes input again and its
  // thread, asked while it does, answers: from a message loop, which no
  // command runs with the window enabled. A notice up keeps it blocked.
  require(waitFor([&] {
            return findDialog(appId(), kNoticeCaption) != nullptr ||
                   (IsWindowEnabled(main) != FALSE && answersMessages(main) &&
                    IsWindowEnabled(main) != FALSE);
          }),
          "the command never ended");
  // The notice would follow the write at once; watching a little longer
  // catches one that is already on its way.
  const HWND box = waitFor([&] { return findDialog(appId(), kNoticeCaption); }, kNoticeWatch);
  if (box != nullptr) {
    const Notice notice = waitForNotice();
    ADD_FAILURE() << "unexpected notice: " << toUtf8(notice.text);
    dismiss(notice);
  }
  EXPECT_TRUE(IsWindowEnabled(main)) << "the main window is still blocked";
}

void ByteshiftTest::expectSuccessNotice(const Command& command) {
  const Notice notice = waitForNotice();
  EXPECT_EQ(toUtf8(notice.caption), toUtf8(kNoticeCaption));
  EXPECT_EQ(toUtf8(notice.text), toUtf8(command.successText));
  dismiss(notice);
  require(waitFor([&] { return IsWindowEnabled(mainWindow()) != 0; }),
          "the main window stayed blocked after the notice");
}

}  // namespace byteshift::e2e
