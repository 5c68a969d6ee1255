#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QTest>
#include <memory>
#include <vector>

#include "app/control_table.h"
#include "app/event_bindings.h"
#include "app/main_window.h"
#include "app/program_values.h"
#include "app/qt/main_window_qt.h"
#include "dialog_steps.h"
#include "files/posix/file_services_posix.h"
#include "modal_driver.h"
#include "process_figures.h"
#include "qt_test_folder.h"
#include "ui/qt/chinese_translations_qt.h"
#include "ui/qt/utf8_text_qt.h"

namespace byteshift {
namespace {

using testing::Answer;
using testing::ModalDriver;
using testing::NoticeSeen;
using testing::ProcessFigures;

constexpr int kCommands = 300;
// The first commands fill Qt's caches (fonts, styles, the file dialog's
// icons); growth is counted from here on.
constexpr int kSettled = 50;
constexpr long kMostGrowthKib = 1024;

}  // namespace

// A long day in one program: hundreds of commands through the real window,
// prompt, file dialog and notice on a real file, with the memory, open files
// and threads counted between commands.
class SoakTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void memoryFilesAndThreadsStayFlat();

 private:
  QAbstractButton& button(ControlId id) {
    return *platform_->mainWindow()->findChild<QAbstractButton*>(toQString(controlEntry(id).name));
  }
  bool runCommand(ControlId id, const QString& expectedNotice);

  ChineseQtTranslations translations_;
  std::unique_ptr<testing::TestFolder> folder_;
  QString file_;
  PosixFileServices files_;
  ProgramValues values_;
  std::unique_ptr<QtWindowPlatform> platform_;
  std::unique_ptr<EventBindings> bindings_;
};

void SoakTest::initTestCase() {
  QVERIFY(translations_.installed());
  folder_ = std::make_unique<testing::TestFolder>();
  QVERIFY(folder_->isValid());
  const std::optional<testing::RunFolders> folders = testing::makeRunFolders(folder_->path());
  QVERIFY(folders);
  file_ = folders->file;
  platform_ = std::make_unique<QtWindowPlatform>(files_);
  bindings_ = std::make_unique<EventBindings>(
      platform_->ui(), platform_->files(), values_,
      settingsPathIn(QFile::encodeName(folders->programFolder).toStdString()));
  platform_->createHiddenMainWindow(*bindings_);
  bindings_->onMainWindowCreated();
  platform_->showMainWindow();
  QVERIFY(QTest::qWaitForWindowExposed(platform_->mainWindow()));
}

void SoakTest::cleanupTestCase() {
  platform_.reset();
  bindings_.reset();
  exitRoutine(values_);
  folder_.reset();
}

bool SoakTest::runCommand(ControlId id, const QString& expectedNotice) {
  NoticeSeen notice;
  ModalDriver driver;
  driver.then(testing::answerPrompt(QStringLiteral("abc"), Answer::ReturnKey))
      .then(testing::pickFile(file_))
      .then(testing::dismissNotice(Answer::ReturnKey, &notice));
  driver.start();
  QTest::mouseClick(&button(id), Qt::LeftButton);
  if (!driver.succeeded()) {
    qWarning("%s", driver.report().constData());
  }
  // Back in the main loop between clicks, as a user's program is: what the
  // command left to be deleted later goes now.
  QTest::qWait(0);
  return driver.succeeded() && notice.text == expectedNotice;
}

void SoakTest::memoryFilesAndThreadsStayFlat() {
  const QByteArray original = testing::contentsOf(file_);
  std::vector<ProcessFigures> figures;
  for (int command = 1; command <= kCommands; ++command) {
    const bool encrypt = command % 2 == 1;
    QVERIFY2(runCommand(encrypt ? ControlId::EncryptButton : ControlId::DecryptButton,
                        encrypt ? QStringLiteral("加密成功！") : QStringLiteral("解密成功！")),
             qPrintable(QStringLiteral("command %1").arg(command)));
    figures.push_back(ProcessFigures::ofThisProcess());
  }
  QCOMPARE(testing::contentsOf(file_), original);

  for (int command = kSettled; command <= kCommands; command += kSettled) {
    const ProcessFigures& at = figures.at(static_cast<std::size_t>(command - 1));
    qInfo("after %3d commands: resident %6ld KiB, %2d open files, %2d threads", command,
          at.residentKib, at.openFiles, at.threads);
  }
  const ProcessFigures& settled = figures.at(kSettled - 1);
  const ProcessFigures& last = figures.back();
  QVERIFY2(last.residentKib - settled.residentKib <= kMostGrowthKib,
           qPrintable(QStringLiteral("resident memory grew by %1 KiB from command %2 to %3")
                          .arg(last.residentKib - settled.residentKib)
                          .arg(kSettled)
                          .arg(kCommands)));
  for (std::size_t i = kSettled - 1; i < figures.size(); ++i) {
    QCOMPARE(figures[i].openFiles, settled.openFiles);
    QCOMPARE(figures[i].threads, settled.threads);
  }
}

}  // namespace byteshift

QTEST_MAIN(byteshift::SoakTest)
#include "soak_test.moc"
