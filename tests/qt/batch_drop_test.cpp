#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QUrl>
#include <memory>
#include <optional>

#include "app/control_table.h"
#include "app/event_bindings.h"
#include "app/main_window.h"
#include "app/program_values.h"
#include "app/qt/main_window_qt.h"
#include "dialog_steps.h"
#include "gated_files.h"
#include "gated_window.h"
#include "modal_driver.h"
#include "qt_test_folder.h"
#include "ui/qt/chinese_translations_qt.h"
#include "ui/qt/utf8_text_qt.h"

namespace byteshift {
namespace {

using testing::Answer;
using testing::contentsOf;
using testing::entriesOf;
using testing::GatedFiles;
using testing::ModalDriver;
using testing::NoticeSeen;
using testing::ProgressSeen;
using testing::PromptSeen;
using testing::shifted;

constexpr int kShiftOfAbc = 3;
// Far beyond a drop's messages and a batch of small files; only a program
// that never answered waits this long.
constexpr int kDropLimitMs = 30000;
// 16 chunks of GatedFiles::kChunkSize each; a hold after chunk 7 is half way.
constexpr std::size_t kHalfWay = 7;

// Contents of the nth file, each different, so that files swapped or
// shifted twice show.
QByteArray contentsNumbered(int n) {
  QByteArray bytes = testing::allByteValues();
  for (char& byte : bytes) {
    byte = static_cast<char>(byte ^ (n * 37));
  }
  return bytes;
}

// Another program that holds a file open for writing, as a logger does,
// until it is told to go.
class WriterOfFile {
 public:
  explicit WriterOfFile(const QString& path) {
    shell_.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("exec 3>>\"$0\"; echo open; read go"), path});
  }
  ~WriterOfFile() {
    shell_.closeWriteChannel();
    shell_.waitForFinished();
  }
  WriterOfFile(const WriterOfFile&) = delete;
  WriterOfFile& operator=(const WriterOfFile&) = delete;

  bool holdsIt() { return shell_.waitForReadyRead() && shell_.readLine().trimmed() == "open"; }

 private:
  QProcess shell_;
};

}  // namespace

// Several files and folders dragged from another program onto the real
// buttons: the drag's messages through the X server (XDND), as a file
// manager sends them, then the real prompt, confirmation, progress window
// and summary, and every file's bytes on disk.
class BatchDropTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(translations_.installed()); }
  void init();
  void cleanup();

  void severalFilesTakeOnePromptAndNoConfirmation_data();
  void severalFilesTakeOnePromptAndNoConfirmation();
  void aFolderIsConfirmedFirstAndItsDefaultTouchesNothing_data();
  void aFolderIsConfirmedFirstAndItsDefaultTouchesNothing();
  void aConfirmedFolderIsRewrittenWhole();
  void filesLeftUnchangedAreNamedWithTheirReason();
  void cancelStopsAtOnceAndKeepsWhatWasDone_data();
  void cancelStopsAtOnceAndKeepsWhatWasDone();

 private:
  MainWindowWidget& window() { return app_->window(); }
  QAbstractButton& button(ControlId id) { return app_->button(id); }
  // Files named in folder, numbered from first, made with their numbered
  // contents.
  QStringList makeFiles(const QString& folder, const QStringList& names, int first);
  // Drags the items from another program onto the button and drops them
  // there. Returns once the drag is over and every step of the driver has
  // run, the command the drop started with them: true when the drop was
  // taken and finished.
  bool dropFromAnotherProgram(ControlId id, const QStringList& items, const ModalDriver& driver);

  ChineseQtTranslations translations_;
  QString dataFolder_;
  std::unique_ptr<testing::GatedWindow> app_;
  GatedFiles* files_ = nullptr;
};

void BatchDropTest::init() {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
    QSKIP("XDND needs an X server");
  }
  app_ = std::make_unique<testing::GatedWindow>();
  QVERIFY(app_->open());
  files_ = &app_->files();
  dataFolder_ = app_->folders().dataFolder;
  QVERIFY(QFile::remove(app_->folders().file));
}

void BatchDropTest::cleanup() {
  app_.reset();
  files_ = nullptr;
}

QStringList BatchDropTest::makeFiles(const QString& folder, const QStringList& names, int first) {
  QStringList paths;
  if (!QDir().mkpath(folder)) {
    return paths;
  }
  for (const QString& name : names) {
    const QString path = folder + QLatin1Char('/') + name;
    if (testing::writeFile(path, contentsNumbered(first++))) {
      paths << path;
    }
  }
  return paths;
}

bool BatchDropTest::dropFromAnotherProgram(ControlId id, const QStringList& items,
                                           const ModalDriver& driver) {
  QAbstractButton& target = button(id);
  const QPoint at = target.mapToGlobal(target.rect().center());
  QString uriList;
  for (const QString& item : items) {
    uriList += QString::fromLatin1(QUrl::fromLocalFile(item).toEncoded()) + QStringLiteral("\r\n");
  }
  QProcess source;
  source.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  source.start(QStringLiteral(BYTESHIFT_XDND_SOURCE),
               {QString::number(window().winId()), QString::number(at.x()), QString::number(at.y()),
                uriList});
  // The command runs in this loop, its dialogs' loops inside it: the wait
  // looks again only once it is over.
  const bool over = QTest::qWaitFor(
      [&] { return source.state() == QProcess::NotRunning && driver.succeeded(); }, kDropLimitMs);
  QCoreApplication::sendPostedEvents(&window(), QEvent::MetaCall);
  return over && source.exitStatus() == QProcess::NormalExit && source.exitCode() == 0;
}

void BatchDropTest::severalFilesTakeOnePromptAndNoConfirmation_data() {
  QTest::addColumn<ControlId>("target");
  QTest::addColumn<QString>("promptTitle");
  QTest::addColumn<QString>("summary");
  QTest::addColumn<int>("shift");
  QTest::newRow("加密") << ControlId::EncryptButton << QStringLiteral("加密框")
                        << QStringLiteral("已加密 3 个文件。") << kShiftOfAbc;
  QTest::newRow("解密") << ControlId::DecryptButton << QStringLiteral("解密框")
                        << QStringLiteral("已解密 3 个文件。") << -kShiftOfAbc;
}

void BatchDropTest::severalFilesTakeOnePromptAndNoConfirmation() {
  QFETCH(ControlId, target);
  QFETCH(QString, promptTitle);
  QFETCH(QString, summary);
  QFETCH(int, shift);
  const QStringList dropped = makeFiles(
      dataFolder_,
      {QStringLiteral("照片.jpg"), QStringLiteral("信 件.txt"), QStringLiteral("表.csv")}, 1);
  QCOMPARE(dropped.size(), 3);
  const QStringList entriesBefore = entriesOf(dataFolder_);
  PromptSeen prompt;
  NoticeSeen notice;
  ModalDriver driver;
  // A second prompt or a confirmation would be a dialog nobody expected, or
  // the notice step's with the wrong text.
  driver.then(testing::answerPrompt(QStringLiteral("abc"), Answer::ReturnKey, &prompt))
      .then(testing::dismissNotice(Answer::ReturnKey, &notice));
  driver.start();
  QVERIFY(dropFromAnotherProgram(target, dropped, driver));
  QVERIFY2(driver.succeeded(), driver.report().constData());
  QCOMPARE(prompt.title, promptTitle);
  QCOMPARE(notice.text, summary);
  for (int i = 0; i < dropped.size(); ++i) {
    QCOMPARE(contentsOf(dropped[i]), shifted(contentsNumbered(i + 1), shift));
  }
  QCOMPARE(entriesOf(dataFolder_), entriesBefore);
}

void BatchDropTest::aFolderIsConfirmedFirstAndItsDefaultTouchesNothing_data() {
  QTest::addColumn<Answer>("answer");
  QTest::newRow("取消") << Answer::CancelButton;
  QTest::newRow("Enter, the default") << Answer::ReturnKey;
  QTest::newRow("Escape") << Answer::EscapeKey;
}

void BatchDropTest::aFolderIsConfirmedFirstAndItsDefaultTouchesNothing() {
  QFETCH(Answer, answer);
  const QString album = dataFolder_ + QStringLiteral("/相册");
  const QStringList inTree =
      makeFiles(album, {QStringLiteral("1.jpg"), QStringLiteral("2.jpg")}, 1) +
      makeFiles(album + QStringLiteral("/旧"), {QStringLiteral("3.jpg"), QStringLiteral("4.jpg")},
                3);
  QCOMPARE(inTree.size(), 4);
  NoticeSeen confirmation;
  ModalDriver driver;
  // No notice step: after a 取消 one would be a dialog nobody expected.
  driver.then(testing::answerPrompt(QStringLiteral("abc"), Answer::ReturnKey))
      .then(testing::answerConfirmation(answer, &confirmation));
  driver.start();
  QVERIFY(dropFromAnotherProgram(ControlId::EncryptButton, {album}, driver));
  QVERIFY2(driver.succeeded(), driver.report().constData());
  QCOMPARE(confirmation.text, QStringLiteral("将加密 4 个文件，共 0.01 GB。"));
  QVERIFY2(confirmation.buttons.contains(QStringLiteral("确定")) &&
               confirmation.buttons.contains(QStringLiteral("取消")) &&
               confirmation.buttons.size() == 2,
           qPrintable(confirmation.buttons.join(QLatin1Char(','))));
  QCOMPARE(confirmation.defaultButton, QStringLiteral("取消"));
  for (int i = 0; i < inTree.size(); ++i) {
    QCOMPARE(contentsOf(inTree[i]), contentsNumbered(i + 1));
  }
  QCOMPARE(entriesOf(album),
           (QStringList{QStringLiteral("1.jpg"), QStringLiteral("2.jpg"), QStringLiteral("旧")}));
  QCOMPARE(entriesOf(album + QStringLiteral("/旧")),
           (QStringList{QStringLiteral("3.jpg"), QStringLiteral("4.jpg")}));
}

void BatchDropTest::aConfirmedFolderIsRewrittenWhole() {
  const QString album = dataFolder_ + QStringLiteral("/相册");
  const QStringList inTree =
      makeFiles(album, {QStringLiteral("1.jpg"), QStringLiteral("2.jpg")}, 1) +
      makeFiles(album + QStringLiteral("/旧"), {QStringLiteral("3.jpg")}, 3);
  QCOMPARE(inTree.size(), 3);
  NoticeSeen confirmation;
  NoticeSeen summary;
  ModalDriver driver;
  driver.then(testing::answerPrompt(QStringLiteral("密码"), Answer::ReturnKey))
      .then(testing::answerConfirmation(Answer::ConfirmButton, &confirmation))
      .then(testing::dismissNotice(Answer::ReturnKey, &summary));
  driver.start();
  // A file of the folder dropped beside it as well is still rewritten once.
  QVERIFY(dropFromAnotherProgram(ControlId::DecryptButton, {album, inTree[0]}, driver));
  QVERIFY2(driver.succeeded(), driver.report().constData());
  QCOMPARE(confirmation.text, QStringLiteral("将解密 3 个文件，共 0.01 GB。"));
  QCOMPARE(summary.text, QStringLiteral("已解密 3 个文件。"));
  // 密码 is four bytes in GBK: the shift of one file's 解密.
  for (int i = 0; i < inTree.size(); ++i) {
    QCOMPARE(contentsOf(inTree[i]), shifted(contentsNumbered(i + 1), -4));
  }
  QCOMPARE(entriesOf(album),
           (QStringList{QStringLiteral("1.jpg"), QStringLiteral("2.jpg"), QStringLiteral("旧")}));
  QCOMPARE(entriesOf(album + QStringLiteral("/旧")), QStringList{QStringLiteral("3.jpg")});
}

void BatchDropTest::filesLeftUnchangedAreNamedWithTheirReason() {
  const QString album = dataFolder_ + QStringLiteral("/相册");
  const QStringList inTree =
      makeFiles(album, {QStringLiteral("1.jpg"), QStringLiteral("只读.jpg")}, 1) +
      makeFiles(album + QStringLiteral("/旧"),
                {QStringLiteral("3.jpg"), QStringLiteral("日志.txt")}, 3);
  QCOMPARE(inTree.size(), 4);
  // Read-only by its permission bits, which the program heeds for root too;
  // the log open for writing in another program, which a lease cannot be
  // taken against.
  QVERIFY(QFile::setPermissions(inTree[1], QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
  WriterOfFile logger(inTree[3]);
  QVERIFY(logger.holdsIt());
  NoticeSeen summary;
  ModalDriver driver;
  driver.then(testing::answerPrompt(QStringLiteral("abc"), Answer::ReturnKey))
      .then(testing::answerConfirmation(Answer::ConfirmButton))
      .then(testing::dismissNotice(Answer::ReturnKey, &summary));
  driver.start();
  QVERIFY(dropFromAnotherProgram(ControlId::EncryptButton, {album}, driver));
  QVERIFY2(driver.succeeded(), driver.report().constData());
  QCOMPARE(summary.text, QStringLiteral("已加密 2 个文件。\n2 个文件未改变：\n"
                                        "只读.jpg（只读）\n日志.txt（正被其他程序使用）"));
  QCOMPARE(contentsOf(inTree[0]), shifted(contentsNumbered(1), kShiftOfAbc));
  QCOMPARE(contentsOf(inTree[1]), contentsNumbered(2));
  QCOMPARE(contentsOf(inTree[2]), shifted(contentsNumbered(3), kShiftOfAbc));
  QCOMPARE(contentsOf(inTree[3]), contentsNumbered(4));
  QCOMPARE(entriesOf(album), (QStringList{QStringLiteral("1.jpg"), QStringLiteral("只读.jpg"),
                                          QStringLiteral("旧")}));
  QCOMPARE(entriesOf(album + QStringLiteral("/旧")),
           (QStringList{QStringLiteral("3.jpg"), QStringLiteral("日志.txt")}));
}

void BatchDropTest::cancelStopsAtOnceAndKeepsWhatWasDone_data() {
  QTest::addColumn<int>("heldFile");  // its index in the batch
  QTest::addColumn<QString>("heldCall");
  QTest::addColumn<int>("filesDone");
  QTest::newRow("in the middle of the first file") << 0 << QString() << 0;
  QTest::newRow("in the middle of the second file") << 1 << QString() << 1;
  // Just after the first file's rename: it is done, the cancel comes
  // before the second begins.
  QTest::newRow("between the first and the second file") << 0 << QStringLiteral("installed") << 1;
}

void BatchDropTest::cancelStopsAtOnceAndKeepsWhatWasDone() {
  QFETCH(int, heldFile);
  QFETCH(QString, heldCall);
  QFETCH(int, filesDone);
  const QStringList dropped = makeFiles(
      dataFolder_, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")}, 1);
  QCOMPARE(dropped.size(), 3);
  files_->holdOnlyFileNamed =
      QFile::encodeName(QFileInfo(dropped[heldFile]).fileName()).toStdString();
  if (heldCall.isEmpty()) {
    files_->holdAfterChunk = kHalfWay;
  } else {
    files_->holdAtCall = heldCall.toStdString();
  }
  const QStringList entriesBefore = entriesOf(dataFolder_);
  ProgressSeen progress;
  NoticeSeen summary;
  ModalDriver driver;
  driver.watchProgressWindows()
      .then(testing::answerPrompt(QStringLiteral("abc"), Answer::ReturnKey))
      .then(testing::answerProgressWindow(*files_, Answer::CancelButton, &progress))
      .then(testing::dismissNotice(Answer::ReturnKey, &summary));
  driver.start();
  QVERIFY(dropFromAnotherProgram(ControlId::EncryptButton, dropped, driver));
  QVERIFY2(driver.succeeded(), driver.report().constData());

  QVERIFY(progress.workHeld);
  QCOMPARE(progress.title, QStringLiteral("正在加密"));
  // The file under way and where it stands in the batch.
  const QString counter = QStringLiteral("第 %1 / 3 个").arg(heldFile + 1);
  QVERIFY2(progress.texts.contains(QFileInfo(dropped[heldFile]).fileName()) &&
               progress.texts.contains(counter),
           qPrintable(progress.texts.join(QLatin1Char('|'))));
  QCOMPARE(summary.text, QStringLiteral("已取消。取消前已加密 %1 个文件。").arg(filesDone));
  for (int i = 0; i < dropped.size(); ++i) {
    const QByteArray old = contentsNumbered(i + 1);
    QCOMPARE(contentsOf(dropped[i]), i < filesDone ? shifted(old, kShiftOfAbc) : old);
  }
  QCOMPARE(entriesOf(dataFolder_), entriesBefore);
}

}  // namespace byteshift

QTEST_MAIN(byteshift::BatchDropTest)
#include "batch_drop_test.moc"
