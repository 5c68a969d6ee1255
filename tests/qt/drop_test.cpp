#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTest>
#include <QUrl>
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
using testing::entriesOf;
using testing::ModalDriver;
using testing::NoticeSeen;
using testing::PromptSeen;
using testing::shifted;

QString canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

// What a drag carries, as another program's drag offers it.
enum class Payload {
  TheFile,
  TheFolder,
  TwoFiles,
  TheFolderAndTheFile,
  Text,
  WebLink,
  TheFileAndAWebLink,
  TheFolderAndAWebLink
};

std::unique_ptr<QMimeData> payloadOf(Payload payload, const QString& file, const QString& other) {
  auto data = std::make_unique<QMimeData>();
  switch (payload) {
    case Payload::TheFile:
      data->setUrls({QUrl::fromLocalFile(file)});
      break;
    case Payload::TheFolder:
      data->setUrls({QUrl::fromLocalFile(QFileInfo(file).absolutePath())});
      break;
    case Payload::TwoFiles:
      data->setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(other)});
      break;
    case Payload::TheFolderAndTheFile:
      data->setUrls(
          {QUrl::fromLocalFile(QFileInfo(file).absolutePath()), QUrl::fromLocalFile(file)});
      break;
    case Payload::Text:
      data->setText(file);
      break;
    case Payload::WebLink:
      data->setUrls({QUrl(QStringLiteral("https://example.com/照片.jpg"))});
      break;
    case Payload::TheFileAndAWebLink:
      data->setUrls(
          {QUrl::fromLocalFile(file), QUrl(QStringLiteral("https://example.com/照片.jpg"))});
      break;
    case Payload::TheFolderAndAWebLink:
      data->setUrls({QUrl::fromLocalFile(QFileInfo(file).absolutePath()),
                     QUrl(QStringLiteral("https://example.com/照片.jpg"))});
      break;
  }
  return data;
}

}  // namespace

// A drop on the real buttons of the real main window: the drag's events as
// the window system delivers them, then the real prompt and notice, and the
// file's bytes on disk.
class DropTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(translations_.installed()); }
  void init();
  void cleanup();

  void onlyTheCommandButtonsTakeDrags();
  void aDroppedFileIsShiftedWithNoFileDialog_data();
  void aDroppedFileIsShiftedWithNoFileDialog();
  void severalItemsAreTaken_data();
  void severalItemsAreTaken();
  void refusedDragsShowNothingAndTouchNothing_data();
  void refusedDragsShowNothingAndTouchNothing();
  void cancelledPasswordLeavesTheFileAsItWas();
  void aDropWhileACommandRunsDoesNothing();

 private:
  QAbstractButton& button(ControlId id) {
    return *platform_->mainWindow()->findChild<QAbstractButton*>(toQString(controlEntry(id).name));
  }
  // Sends the drag's enter, a move and the drop to the button, as a drag
  // from another program ends; true when the enter was accepted. Whatever
  // the drop starts has run when it returns.
  bool dragAndDrop(ControlId id, const QMimeData& data);
  // Sends the drag's enter and a move to the button, then lets it leave;
  // true when both were accepted, which is what the cursor shows.
  bool dragOver(ControlId id, const QMimeData& data);
  bool dragIn(QAbstractButton& target, const QMimeData& data);

  ChineseQtTranslations translations_;
  std::unique_ptr<testing::TestFolder> folder_;
  QString programFolder_;
  QString dataFolder_;
  QString file_;
  QString otherFile_;
  PosixFileServices files_;
  ProgramValues values_;
  std::unique_ptr<QtWindowPlatform> platform_;
  std::unique_ptr<EventBindings> bindings_;
};

void DropTest::init() {
  folder_ = std::make_unique<testing::TestFolder>();
  QVERIFY(folder_->isValid());
  const std::optional<testing::RunFolders> folders = testing::makeRunFolders(folder_->path());
  QVERIFY(folders);
  programFolder_ = folders->programFolder;
  dataFolder_ = folders->dataFolder;
  file_ = folders->file;
  otherFile_ = dataFolder_ + QStringLiteral("/另一个.txt");
  QVERIFY(testing::writeFile(otherFile_, QByteArrayLiteral("other")));
  platform_ = std::make_unique<QtWindowPlatform>(files_);
  bindings_ = std::make_unique<EventBindings>(
      platform_->ui(), platform_->files(), values_,
      settingsPathIn(QFile::encodeName(programFolder_).toStdString()));
  platform_->createHiddenMainWindow(*bindings_);
  platform_->showMainWindow();
  QVERIFY(QTest::qWaitForWindowExposed(platform_->mainWindow()));
}

void DropTest::cleanup() {
  platform_.reset();
  bindings_.reset();
  exitRoutine(values_);
  folder_.reset();
}

// A drag coming onto the control's centre and moving there, as the window
// system sends it: whether the control took it at both steps.
bool DropTest::dragIn(QAbstractButton& target, const QMimeData& data) {
  const QPoint centre = target.rect().center();
  QDragEnterEvent enter(centre, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &enter);
  QDragMoveEvent move(centre, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &move);
  return enter.isAccepted() && move.isAccepted();
}

bool DropTest::dragAndDrop(ControlId id, const QMimeData& data) {
  QAbstractButton& target = button(id);
  const bool entered = dragIn(target, data);
  // As the window system does, the drop comes only to a drag that was taken
  // somewhere; it is sent here either way, to see that it is refused again.
  QDropEvent drop(QPointF(target.rect().center()), Qt::CopyAction | Qt::MoveAction, &data,
                  Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &drop);
  const bool taken = entered && drop.isAccepted();
  // The command runs once the drop is over.
  QCoreApplication::sendPostedEvents(platform_->mainWindow(), QEvent::MetaCall);
  return taken;
}

bool DropTest::dragOver(ControlId id, const QMimeData& data) {
  QAbstractButton& target = button(id);
  const bool entered = dragIn(target, data);
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(&target, &leave);
  return entered;
}

void DropTest::onlyTheCommandButtonsTakeDrags() {
  QVERIFY(button(ControlId::EncryptButton).acceptDrops());
  QVERIFY(button(ControlId::DecryptButton).acceptDrops());
  // Elsewhere on the window a drag finds nothing that takes it.
  QVERIFY(!button(ControlId::NoticeCheckBox).acceptDrops());
  QVERIFY(!platform_->mainWindow()->acceptDrops());
}

void DropTest::aDroppedFileIsShiftedWithNoFileDialog_data() {
  QTest::addColumn<ControlId>("target");
  QTest::addColumn<QString>("password");
  QTest::addColumn<QString>("promptTitle");
  QTest::addColumn<QString>("notice");
  QTest::addColumn<int>("shift");
  QTest::newRow("加密") << ControlId::EncryptButton << QStringLiteral("abc")
                        << QStringLiteral("加密框") << QStringLiteral("加密成功！") << 3;
  QTest::newRow("解密") << ControlId::DecryptButton << QStringLiteral("密码")
                        << QStringLiteral("解密框") << QStringLiteral("解密成功！") << -4;
}

void DropTest::aDroppedFileIsShiftedWithNoFileDialog() {
  QFETCH(ControlId, target);
  QFETCH(QString, password);
  QFETCH(QString, promptTitle);
  QFETCH(QString, notice);
  QFETCH(int, shift);
  const QStringList entriesBefore = entriesOf(dataFolder_);
  const std::unique_ptr<QMimeData> data = payloadOf(Payload::TheFile, file_, otherFile_);
  PromptSeen prompt;
  NoticeSeen shown;
  ModalDriver driver;
  // A file dialog would be a dialog nobody expected: an error.
  driver.then(testing::answerPrompt(password, Answer::ReturnKey, &prompt))
      .then(testing::dismissNotice(Answer::ReturnKey, &shown));
  driver.start();
  QVERIFY(dragAndDrop(target, *data));
  QVERIFY2(driver.succeeded(), driver.report().constData());
  QCOMPARE(prompt.title, promptTitle);
  QCOMPARE(shown.text, notice);
  QCOMPARE(contentsOf(file_), shifted(allByteValues(), shift));
  // As a file picked in the dialog does, it moved the working directory.
  QCOMPARE(canonical(QDir::currentPath()), canonical(dataFolder_));
  QCOMPARE(entriesOf(dataFolder_), entriesBefore);
}

void DropTest::refusedDragsShowNothingAndTouchNothing_data() {
  QTest::addColumn<Payload>("payload");
  QTest::addColumn<ControlId>("target");
  QTest::newRow("text") << Payload::Text << ControlId::EncryptButton;
  QTest::newRow("a web link") << Payload::WebLink << ControlId::DecryptButton;
  QTest::newRow("the file and a web link")
      << Payload::TheFileAndAWebLink << ControlId::EncryptButton;
  QTest::newRow("a folder and a web link")
      << Payload::TheFolderAndAWebLink << ControlId::DecryptButton;
  QTest::newRow("a file on the check box") << Payload::TheFile << ControlId::NoticeCheckBox;
  QTest::newRow("two files on the check box") << Payload::TwoFiles << ControlId::NoticeCheckBox;
}

// What a batch then does is the batch command's; here only that the drag is
// taken, as the cursor shows it.
void DropTest::severalItemsAreTaken_data() {
  QTest::addColumn<Payload>("payload");
  QTest::addColumn<ControlId>("target");
  QTest::newRow("two files") << Payload::TwoFiles << ControlId::DecryptButton;
  QTest::newRow("a folder") << Payload::TheFolder << ControlId::EncryptButton;
  QTest::newRow("a folder and a file") << Payload::TheFolderAndTheFile << ControlId::DecryptButton;
}

void DropTest::severalItemsAreTaken() {
  QFETCH(Payload, payload);
  QFETCH(ControlId, target);
  const std::unique_ptr<QMimeData> data = payloadOf(payload, file_, otherFile_);
  QVERIFY(dragOver(target, *data));
}

void DropTest::refusedDragsShowNothingAndTouchNothing() {
  QFETCH(Payload, payload);
  QFETCH(ControlId, target);
  const QStringList entriesBefore = entriesOf(dataFolder_);
  const QString folderBefore = QDir::currentPath();
  const std::unique_ptr<QMimeData> data = payloadOf(payload, file_, otherFile_);
  ModalDriver nothing;  // any dialog at all is an error
  nothing.start();
  QVERIFY(!dragAndDrop(target, *data));
  QVERIFY2(nothing.succeeded(), nothing.report().constData());
  QCOMPARE(contentsOf(file_), allByteValues());
  QCOMPARE(contentsOf(otherFile_), QByteArrayLiteral("other"));
  QCOMPARE(entriesOf(dataFolder_), entriesBefore);
  QCOMPARE(QDir::currentPath(), folderBefore);
}

void DropTest::cancelledPasswordLeavesTheFileAsItWas() {
  const QString folderBefore = QDir::currentPath();
  const std::unique_ptr<QMimeData> data = payloadOf(Payload::TheFile, file_, otherFile_);
  ModalDriver driver;
  driver.then(testing::answerPrompt(QStringLiteral("abc"), Answer::EscapeKey));
  driver.start();
  QVERIFY(dragAndDrop(ControlId::EncryptButton, *data));
  QVERIFY2(driver.succeeded(), driver.report().constData());
  QCOMPARE(contentsOf(file_), allByteValues());
  QCOMPARE(QDir::currentPath(), folderBefore);
}

void DropTest::aDropWhileACommandRunsDoesNothing() {
  const std::unique_ptr<QMimeData> data = payloadOf(Payload::TheFile, file_, otherFile_);
  bool takenDuringPrompt = true;
  ModalDriver driver;
  driver
      .then([&](QWidget& prompt) {
        // Another drop arrives while the first command's prompt is up.
        takenDuringPrompt = dragAndDrop(ControlId::DecryptButton, *data);
        testing::answerPrompt(QStringLiteral("abc"), Answer::ReturnKey)(prompt);
      })
      .then(testing::dismissNotice(Answer::ReturnKey));
  driver.start();
  QVERIFY(dragAndDrop(ControlId::EncryptButton, *data));
  QVERIFY2(driver.succeeded(), driver.report().constData());
  QVERIFY(!takenDuringPrompt);
  // Shifted once, by the first drop only.
  QCOMPARE(contentsOf(file_), shifted(allByteValues(), 3));
}

}  // namespace byteshift

QTEST_MAIN(byteshift::DropTest)
#include "drop_test.moc"
