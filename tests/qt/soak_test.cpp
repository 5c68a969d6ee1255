#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>
#include <algorithm>
#include <memory>
#include <vector>

#include "app/control_table.h"
#include "app/event_bindings.h"
#include "app/main_window.h"
#include "app/program_values.h"
#include "app/qt/main_window_qt.h"
#include "dialog_steps.h"
#include "files/posix/allocator_thresholds.h"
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

constexpr int kCommands = 400;
// The first commands fill Qt's caches (fonts, styles, the file dialog's
// icons) and the allocator's pools; growth is counted from here on.
constexpr int kSettled = 100;
// Resident memory swings by some pages from one command to the next with
// where the allocator placed what a command left; what the program keeps
// raises the lowest figure of a stretch of commands, a swing does not.
constexpr int kFloorWindow = 10;
// Each repaint of the file dialog's header once kept about a kilobyte, 1.2
// to 1.7 MiB over these 300 commands. What is left is Qt's pool taking on a
// thread now and then, with the allocator's room for it: up to 0.5 MiB.
constexpr long kMostGrowthKib = 768;

// Files of the sizes a user's photos and documents have, the last over one
// chunk.
constexpr int kFiles = 4;
constexpr qsizetype kMib = qsizetype{1} << 20;

QByteArray contentsOfSize(qsizetype size) {
  const QByteArray pattern = testing::allByteValues();
  QByteArray bytes;
  bytes.reserve(size);
  while (bytes.size() < size) {
    bytes.append(pattern.left(size - bytes.size()));
  }
  return bytes;
}

long floorOf(const std::vector<ProcessFigures>& figures, int command) {
  long lowest = figures.at(static_cast<std::size_t>(command - 1)).residentKib;
  for (int i = command - kFloorWindow; i < command; ++i) {
    lowest = std::min(lowest, figures.at(static_cast<std::size_t>(i)).residentKib);
  }
  return lowest;
}

// The offscreen platform tells of each dialog and popup what it cannot do
// (raise it, grab the keyboard, pass size hints). Over hundreds of commands
// that passes the test log's limit of warnings, after which it prints
// nothing more, the figures included.
QtMessageHandler passedOn = nullptr;

void dropPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const bool note =
      type == QtWarningMsg && message.startsWith(QStringLiteral("This plugin does not support"));
  if (!note && passedOn != nullptr) {
    passedOn(type, context, message);
  }
}

}  // namespace

// A long day in one program: hundreds of commands through the real window,
// prompt, file dialog and notice on real files of a few megabytes, the name
// typed key by key, with the memory, open files and threads counted between
// commands as a user's system counts them.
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
  bool runCommand(ControlId id, const QString& file, const QString& expectedNotice);

  ChineseQtTranslations translations_;
  std::unique_ptr<testing::TestFolder> folder_;
  QStringList userFiles_;
  PosixFileServices files_;
  ProgramValues values_;
  std::unique_ptr<QtWindowPlatform> platform_;
  std::unique_ptr<EventBindings> bindings_;
};

void SoakTest::initTestCase() {
  passedOn = qInstallMessageHandler(dropPlatformNotes);
  // As the program's entry does.
  pinAllocatorThresholds();
  QVERIFY(translations_.installed());
  folder_ = std::make_unique<testing::TestFolder>();
  QVERIFY(folder_->isValid());
  const std::optional<testing::RunFolders> folders = testing::makeRunFolders(folder_->path());
  QVERIFY(folders);
  for (int i = 1; i <= kFiles; ++i) {
    userFiles_ << folders->file + QString::number(i);
    QVERIFY(testing::writeFile(userFiles_.back(), contentsOfSize(i * kMib + i)));
  }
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
  qInstallMessageHandler(passedOn);
}

bool SoakTest::runCommand(ControlId id, const QString& file, const QString& expectedNotice) {
  NoticeSeen notice;
  ModalDriver driver;
  driver.then(testing::answerPrompt(QStringLiteral("abc"), Answer::ReturnKey))
      .then(testing::typeFileKeyByKey(file))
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
  std::vector<ProcessFigures> figures;
  for (int command = 1; command <= kCommands; ++command) {
    // Each file encrypted, then decrypted back.
    const bool encrypt = command % 2 == 1;
    const QString& file = userFiles_.at(((command - 1) / 2) % kFiles);
    QVERIFY2(runCommand(encrypt ? ControlId::EncryptButton : ControlId::DecryptButton, file,
                        encrypt ? QStringLiteral("加密成功！") : QStringLiteral("解密成功！")),
             qPrintable(QStringLiteral("command %1").arg(command)));
    figures.push_back(ProcessFigures::ofThisProcess());
  }
  for (int i = 1; i <= kFiles; ++i) {
    QCOMPARE(testing::contentsOf(userFiles_.at(i - 1)), contentsOfSize(i * kMib + i));
  }

  for (int command = kSettled; command <= kCommands; command += kSettled / 2) {
    const ProcessFigures& at = figures.at(static_cast<std::size_t>(command - 1));
    qInfo(
        "after %3d commands: resident %6ld KiB (lowest of the last %d: %6ld KiB), %2d open "
        "files, %2d threads, of which %d in Qt's pool",
        command, at.residentKib, kFloorWindow, floorOf(figures, command), at.openFiles, at.threads,
        at.poolThreads);
  }
  const long growth = floorOf(figures, kCommands) - floorOf(figures, kSettled);
  QVERIFY2(growth <= kMostGrowthKib,
           qPrintable(QStringLiteral("resident memory grew by %1 KiB from command %2 to %3")
                          .arg(growth)
                          .arg(kSettled)
                          .arg(kCommands)));
  const ProcessFigures& settled = figures.at(kSettled - 1);
  for (std::size_t i = kSettled - 1; i < figures.size(); ++i) {
    QCOMPARE(figures[i].ownOpenFiles(), settled.ownOpenFiles());
    QCOMPARE(figures[i].ownThreads(), settled.ownThreads());
  }
}

}  // namespace byteshift

QTEST_MAIN(byteshift::SoakTest)
#include "soak_test.moc"
