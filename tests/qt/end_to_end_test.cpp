#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <memory>

#include "app/control_table.h"
#include "app/event_bindings.h"
#include "app/main_window.h"
#include "app/program_values.h"
#include "app/qt/main_window_qt.h"
#include "dialog_steps.h"
#include "files/posix/file_services_posix.h"
#include "modal_driver.h"
#include "qt_test_folder.h"
#include "ui/qt/chinese_translations_qt.h"
#include "ui/qt/utf8_text_qt.h"

namespace byteshift {
namespace {

using testing::allByteValues;
using testing::Answer;
using testing::contentsOf;
using testing::FileDialogSeen;
using testing::ModalDriver;
using testing::NoticeSeen;
using testing::PromptSeen;
using testing::shifted;
using testing::writeFile;

QString canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

}  // namespace

// The whole program on real files: a click, the real prompt, the real file
// dialog, the notice, and the file's bytes on disk.
class EndToEndTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(translations_.installed()); }
  void init();
  void cleanup();

  void encryptThenDecryptRestoresTheFile_data();
  void encryptThenDecryptRestoresTheFile();
  void cancelLeavesTheFileAsItWas_data();
  void cancelLeavesTheFileAsItWas();
  void readOnlyFileIsLeftAloneQuietly();

 private:
  QAbstractButton& button(ControlId id) {
    return *platform_->mainWindow()->findChild<QAbstractButton*>(toQString(controlEntry(id).name));
  }
  // Clicks the button and answers its prompt and file dialog; the notice, if
  // one comes, is recorded into notice, and the dialog into dialog.
  bool runCommand(ControlId id, const QString& password, NoticeSeen& notice,
                  FileDialogSeen* dialog = nullptr);

  ChineseQtTranslations translations_;
  std::unique_ptr<testing::TestFolder> folder_;
  QString dataFolder_;
  QString file_;
  PosixFileServices files_;
  ProgramValues values_;
  std::unique_ptr<QtWindowPlatform> platform_;
  std::unique_ptr<EventBindings> bindings_;
};

void EndToEndTest::init() {
  folder_ = std::make_unique<testing::TestFolder>();
  QVERIFY(folder_->isValid());
  const std::optional<testing::RunFolders> folders = testing::makeRunFolders(folder_->path());
  QVERIFY(folders);
  const QString programFolder = folders->programFolder;
  dataFolder_ = folders->dataFolder;
  file_ = folders->file;
  platform_ = std::make_unique<QtWindowPlatform>(files_);
  bindings_ = std::make_unique<EventBindings>(
      platform_->ui(), platform_->files(), values_,
      settingsPathIn(QFile::encodeName(programFolder).toStdString()));
  platform_->createHiddenMainWindow(*bindings_);
  bindings_->onMainWindowCreated();
  platform_->showMainWindow();
  QVERIFY(QTest::qWaitForWindowExposed(platform_->mainWindow()));
}

void EndToEndTest::cleanup() {
  platform_.reset();
  bindings_.reset();
  exitRoutine(values_);
  folder_.reset();
}

bool EndToEndTest::runCommand(ControlId id, const QString& password, NoticeSeen& notice,
                              FileDialogSeen* dialog) {
  ModalDriver driver;
  driver.then(testing::answerPrompt(password, Answer::ReturnKey))
      .then(testing::pickFile(file_, dialog))
      .then(testing::dismissNotice(Answer::ReturnKey, &notice));
  driver.start();
  QTest::mouseClick(&button(id), Qt::LeftButton);
  if (!driver.succeeded()) {
    qWarning("%s", driver.report().constData());
  }
  return driver.succeeded();
}

void EndToEndTest::encryptThenDecryptRestoresTheFile_data() {
  QTest::addColumn<QString>("encryptWith");
  QTest::addColumn<QString>("decryptWith");
  QTest::addColumn<int>("shift");
  QTest::newRow("same ascii password") << QStringLiteral("abc") << QStringLiteral("abc") << 3;
  QTest::newRow("another of the same length")
      << QStringLiteral("abc") << QStringLiteral("xyz") << 3;
  QTest::newRow("chinese counts two bytes each")
      << QStringLiteral("密码") << QStringLiteral("abcd") << 4;
}

void EndToEndTest::encryptThenDecryptRestoresTheFile() {
  QFETCH(QString, encryptWith);
  QFETCH(QString, decryptWith);
  QFETCH(int, shift);
  const QStringList entriesBefore = QDir(dataFolder_).entryList(QDir::AllEntries | QDir::Hidden);

  NoticeSeen encrypted;
  QVERIFY(runCommand(ControlId::EncryptButton, encryptWith, encrypted));
  QCOMPARE(encrypted.title, QStringLiteral("信息："));
  QCOMPARE(encrypted.text, QStringLiteral("加密成功！"));
  QCOMPARE(encrypted.buttons, QStringList{QStringLiteral("确定")});
  QCOMPARE(contentsOf(file_), shifted(allByteValues(), shift));
  // The confirmed choice moved the working directory to the file's folder.
  QCOMPARE(canonical(QDir::currentPath()), canonical(dataFolder_));

  NoticeSeen decrypted;
  FileDialogSeen dialog;
  QVERIFY(runCommand(ControlId::DecryptButton, decryptWith, decrypted, &dialog));
  // The next dialog opens there.
  QCOMPARE(canonical(dialog.folder), canonical(dataFolder_));
  QCOMPARE(decrypted.text, QStringLiteral("解密成功！"));
  QCOMPARE(contentsOf(file_), allByteValues());
  QCOMPARE(QDir(dataFolder_).entryList(QDir::AllEntries | QDir::Hidden), entriesBefore);
}

void EndToEndTest::cancelLeavesTheFileAsItWas_data() {
  QTest::addColumn<ControlId>("command");
  QTest::addColumn<bool>("atPrompt");
  QTest::addColumn<Answer>("answer");
  QTest::newRow("按钮1, prompt, Escape") << ControlId::EncryptButton << true << Answer::EscapeKey;
  QTest::newRow("按钮1, prompt, close box") << ControlId::EncryptButton << true << Answer::CloseBox;
  QTest::newRow("按钮2, prompt, cancel button")
      << ControlId::DecryptButton << true << Answer::CancelButton;
  QTest::newRow("按钮1, file dialog, Escape")
      << ControlId::EncryptButton << false << Answer::EscapeKey;
  QTest::newRow("按钮2, file dialog, close box")
      << ControlId::DecryptButton << false << Answer::CloseBox;
  QTest::newRow("按钮1, file dialog, cancel button")
      << ControlId::EncryptButton << false << Answer::CancelButton;
}

void EndToEndTest::cancelLeavesTheFileAsItWas() {
  QFETCH(ControlId, command);
  QFETCH(bool, atPrompt);
  QFETCH(Answer, answer);
  const QString workingDirectory = QDir::currentPath();
  const QStringList entriesBefore = folder_->entries();
  ModalDriver driver;
  if (atPrompt) {
    driver.then(testing::answerPrompt(QStringLiteral("abc"), answer));
  } else {
    driver.then(testing::answerPrompt(QStringLiteral("abc"), Answer::ReturnKey))
        .then(testing::cancelFileDialog(answer));
  }
  driver.start();
  QTest::mouseClick(&button(command), Qt::LeftButton);
  // A notice would have been an unexpected dialog.
  QVERIFY2(driver.succeeded(), driver.report());
  QCOMPARE(contentsOf(file_), allByteValues());
  QCOMPARE(folder_->entries(), entriesBefore);
  QCOMPARE(QDir::currentPath(), workingDirectory);
}

void EndToEndTest::readOnlyFileIsLeftAloneQuietly() {
  QVERIFY(QFile::setPermissions(file_, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
  const QStringList entriesBefore = QDir(dataFolder_).entryList(QDir::AllEntries | QDir::Hidden);
  ModalDriver driver;
  driver.then(testing::answerPrompt(QStringLiteral("abc"), Answer::ReturnKey))
      .then(testing::pickFile(file_));
  driver.start();
  QTest::mouseClick(&button(ControlId::EncryptButton), Qt::LeftButton);
  // No notice, no error box: any further dialog would have been unexpected.
  QVERIFY2(driver.succeeded(), driver.report());
  QCOMPARE(contentsOf(file_), allByteValues());
  QCOMPARE(QDir(dataFolder_).entryList(QDir::AllEntries | QDir::Hidden), entriesBefore);
}

}  // namespace byteshift

QTEST_MAIN(byteshift::EndToEndTest)
#include "end_to_end_test.moc"
