// The Qt program as a user meets it, for screen_reader_walk.py to read
// through the accessibility bus: the start-up notice, the main window, both
// commands' prompts, their progress windows and the success notice. Two
// things differ from the shipped program: the file dialog answers with the
// run's file at once, and each rewrite holds after its first chunk until
// the walker writes "open" on standard input, so that the progress window is
// there for as long as the walker reads it. "close" closes the main window.
//
// Runs in a fresh folder of its own. Exits 0 when the commands did what the
// walker's answers ask of them: the encrypt cancelled, the file left as it
// was; the decrypt done with "abc"; the notices shown in order.
#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/event_bindings.h"
#include "app/main_window.h"
#include "app/program_values.h"
#include "app/qt/main_window_qt.h"
#include "files/posix/file_services_posix.h"
#include "gated_files.h"
#include "notice/welcome_text.h"
#include "qt_test_folder.h"
#include "settings/gbk_texts.h"
#include "settings/settings_file.h"
#include "ui/qt/chinese_translations_qt.h"

namespace byteshift {
namespace {

using testing::GatedFiles;

// Four chunks: held after the first, the bar stands at a quarter.
QByteArray fileContents() {
  QByteArray bytes;
  for (int i = 0; i < 4 * static_cast<int>(GatedFiles::kChunkSize); ++i) {
    bytes.append(static_cast<char>(i * 4));
  }
  return bytes;
}

// The Qt services, but a file dialog that picks the run's file, and a record
// of what each command came to.
class AnsweredFileDialog final : public UiServices {
 public:
  AnsweredFileDialog(UiServices& real, GatedFiles& files, QString file)
      : real_(real), files_(files), file_(std::move(file)) {}

  std::optional<SecretText> promptText(std::string_view title, std::string_view prompt) override {
    return real_.promptText(title, prompt);
  }
  void showNotice(std::string_view text) override {
    notices.emplace_back(text);
    real_.showNotice(text);
  }
  bool confirm(std::string_view text) override { return real_.confirm(text); }
  std::optional<std::filesystem::path> chooseFileToOpen() override {
    return std::filesystem::path(QFile::encodeName(file_).toStdString());
  }
  RewriteStatus runWithProgress(std::string_view title, const std::filesystem::path& file,
                                const LongWork& work) override {
    const RewriteStatus status = real_.runWithProgress(title, file, work);
    statuses.push_back(status);
    contentsAfter.push_back(testing::contentsOf(file_));
    files_.closeGate();
    return status;
  }
  RewriteStatus runBatchWithProgress(std::string_view title, const BatchWork& work) override {
    return real_.runBatchWithProgress(title, work);
  }
  bool isChecked(ControlId control) override { return real_.isChecked(control); }
  void setChecked(ControlId control, bool checked) override { real_.setChecked(control, checked); }

  std::vector<std::string> notices;
  std::vector<RewriteStatus> statuses;
  std::vector<QByteArray> contentsAfter;

 private:
  UiServices& real_;
  GatedFiles& files_;
  QString file_;
};

// Takes the walker's lines on a thread of its own. A walker that is gone
// without saying "close" leaves nothing to answer the windows: the program
// ends at once.
class WalkerCommands {
 public:
  WalkerCommands(GatedFiles& files, QtWindowPlatform& platform)
      : thread_([this, &files, &platform] { readLines(files, platform); }) {}
  ~WalkerCommands() { thread_.join(); }
  WalkerCommands(const WalkerCommands&) = delete;
  WalkerCommands& operator=(const WalkerCommands&) = delete;

 private:
  static void readLines(GatedFiles& files, QtWindowPlatform& platform) {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "open") {
        files.openGate();
      } else if (line == "close") {
        QMetaObject::invokeMethod(
            qApp, [&platform] { platform.mainWindow()->close(); }, Qt::QueuedConnection);
        return;
      }
    }
    std::cerr << "the walker went away without closing the program\n";
    std::_Exit(2);
  }

  std::thread thread_;
};

bool expectEqual(bool equal, const char* what) {
  if (!equal) {
    std::cerr << "not as expected: " << what << "\n";
  }
  return equal;
}

int run() {
  const testing::TestFolder folder;
  const std::optional<testing::RunFolders> folders =
      folder.isValid() ? testing::makeRunFolders(folder.path()) : std::nullopt;
  const QByteArray original = fileContents();
  if (!folders || !testing::writeFile(folders->file, original)) {
    std::cerr << "cannot make the run's folders\n";
    return 1;
  }
  GatedFiles files;
  files.holdAfterChunk = 0;
  const std::filesystem::path settings =
      settingsPathIn(QFile::encodeName(folders->programFolder).toStdString());
  // The start-up notice on, so that it is the first window the reader meets.
  writeStartupNoticeSetting(files, settings, kGbkYes);

  QtWindowPlatform platform(files);
  AnsweredFileDialog ui(platform.ui(), files, folders->file);
  ProgramValues values;
  EventBindings bindings(ui, files, values, settings);
  {
    const WalkerCommands commands(files, platform);
    platform.createHiddenMainWindow(bindings);
    bindings.onMainWindowCreated();
    platform.showMainWindow();
    platform.runEventLoop();
  }
  exitRoutine(values);

  const QStringList expectedEntries{QStringLiteral("照片.jpg")};
  bool passed = expectEqual(!files.gaveUp(), "the walker opened every held rewrite");
  passed &= expectEqual(
      ui.statuses == std::vector<RewriteStatus>{RewriteStatus::Cancelled, RewriteStatus::Done},
      "the encrypt cancelled, then the decrypt done");
  passed &= expectEqual(
      ui.contentsAfter == std::vector<QByteArray>{original, testing::shifted(original, -3)},
      "the file as it was after the cancel, shifted back by abc's 3 after the decrypt");
  passed &= expectEqual(ui.notices == std::vector<std::string>{welcomeText(), "解密成功！"},
                        "the welcome notice, then the decrypt's");
  passed &= expectEqual(testing::entriesOf(folders->dataFolder) == expectedEntries,
                        "no file beside the user's");
  return passed ? 0 : 1;
}

}  // namespace
}  // namespace byteshift

int main(int argc, char** argv) {
  byteshift::ignoreFileSizeSignal();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("byteshift"));
  const byteshift::ChineseQtTranslations translations;
  return byteshift::run();
}
