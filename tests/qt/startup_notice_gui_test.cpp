#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>
#include <utility>

#include "app/control_table.h"
#include "app/main_window.h"
#include "app/qt/main_window_qt.h"
#include "dialog_steps.h"
#include "files/posix/file_services_posix.h"
#include "modal_driver.h"
#include "program_in_folder.h"
#include "qt_test_folder.h"
#include "ui/qt/chinese_translations_qt.h"

namespace byteshift {
namespace {

using testing::Answer;
using testing::contentsOf;
using testing::entriesOf;
using testing::ModalDriver;
using testing::NoticeSeen;
using testing::ProgramInFolder;
using testing::writeFile;

// The settings file's texts as code page 936 stores them, spelt out here
// rather than taken from the code under test.
const QByteArray kSection("\xBF\xAA\xC6\xF4");  // 开启
const QByteArray kKey(
    "\xCA\xC7\xB7\xF1\xB5\xAF\xB3\xF6\xD0\xC5\xCF\xA2\xBF\xF2");  // 是否弹出信息框
const QByteArray kYes("\xCA\xC7");                                // 是
const QByteArray kNo("\xB7\xF1");                                 // 否
// Where a layout below holds the value.
const QByteArray kValueMark("%V");

const QString kSettingsName = QStringLiteral("配置.ini");
const QString kWelcome = QStringLiteral("欢迎进入本程序\n作者联系方式：见使用说明");

// What the settings writer makes of an absent file.
QByteArray canonicalLayout() { return "[" + kSection + "]\r\n" + kKey + "=" + kValueMark + "\r\n"; }

QByteArray withValue(QByteArray layout, const QByteArray& value) {
  return layout.replace(kValueMark, value);
}

// The value that the box's state stands for: checked turns the notice off.
QByteArray valueFor(bool checked) { return checked ? kNo : kYes; }

QString canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

enum class Toggle { Mouse, SpaceKey };

// Dismisses the welcome notice, noting whether the main window, already
// built, was still off screen behind it.
ModalDriver::Step dismissWelcome(const ProgramInFolder& program, NoticeSeen& seen,
                                 bool& windowHidden) {
  return [&program, &seen, &windowHidden](QWidget& dialog) {
    const MainWindowWidget* window = program.mainWindow();
    windowHidden =
        window != nullptr && !window->isVisible() && !window->testAttribute(Qt::WA_Mapped);
    testing::dismissNotice(Answer::ReturnKey, &seen)(dialog);
  };
}

void toggle(QAbstractButton& box, Toggle how) {
  if (how == Toggle::Mouse) {
    QTest::mouseClick(&box, Qt::LeftButton);
  } else {
    box.setFocus();
    QTest::keyClick(&box, Qt::Key_Space);
  }
}

// Takes write permission away from a folder while it lives.
class UnwritableFolder {
 public:
  explicit UnwritableFolder(QString path)
      : path_(std::move(path)),
        saved_(QFile::permissions(path_)),
        valid_(QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                QFileDevice::ReadOther | QFileDevice::ExeOther)) {}
  ~UnwritableFolder() { QFile::setPermissions(path_, saved_); }
  UnwritableFolder(const UnwritableFolder&) = delete;
  UnwritableFolder& operator=(const UnwritableFolder&) = delete;

  bool isValid() const { return valid_; }

 private:
  QString path_;
  QFileDevice::Permissions saved_;
  bool valid_;
};

}  // namespace
}  // namespace byteshift

Q_DECLARE_METATYPE(byteshift::Toggle)

namespace byteshift {

// The start-up notice and the settings file, through the whole program: its
// start-up in a folder of its own, the real widgets and dialogs, real files.
class StartupNoticeGuiTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(translations_.installed()); }
  void init();
  void cleanup() { folder_.reset(); }

  void startUpFollowsTheSetting_data();
  void startUpFollowsTheSetting();
  void userTogglesStoreTheBoxState_data();
  void userTogglesStoreTheBoxState();
  void settingStaysBesideTheProgramAfterAnEncryptElsewhere();
  void unwritableProgramFolderTakesTheToggleQuietly_data();
  void unwritableProgramFolderTakesTheToggleQuietly();

 private:
  QString settingsFile() const { return programFolder_ + "/" + kSettingsName; }
  // Adds the step for the welcome notice, which it records into welcome_.
  void expectWelcome(ModalDriver& driver, const ProgramInFolder& program) {
    driver.then(dismissWelcome(program, welcome_, windowHiddenDuringWelcome_));
  }
  QAbstractButton& box(MainWindowWidget& window) {
    return *window.control(ControlId::NoticeCheckBox);
  }

  ChineseQtTranslations translations_;
  std::unique_ptr<testing::TestFolder> folder_;
  QString programFolder_;
  QString dataFolder_;
  PosixFileServices files_;
  NoticeSeen welcome_;
  bool windowHiddenDuringWelcome_ = false;
};

void StartupNoticeGuiTest::init() {
  folder_ = std::make_unique<testing::TestFolder>();
  QVERIFY(folder_->isValid());
  programFolder_ = folder_->filePath(QStringLiteral("程序"));
  dataFolder_ = folder_->filePath(QStringLiteral("资料"));
  QVERIFY(QDir().mkpath(programFolder_));
  QVERIFY(QDir().mkpath(dataFolder_));
  welcome_ = NoticeSeen{};
  windowHiddenDuringWelcome_ = false;
}

void StartupNoticeGuiTest::startUpFollowsTheSetting_data() {
  QTest::addColumn<bool>("hasFile");
  QTest::addColumn<QByteArray>("settings");
  QTest::addColumn<bool>("noticeShown");
  QTest::newRow("是") << true << withValue(canonicalLayout(), kYes) << true;
  QTest::newRow("是 among other lines, LF endings")
      << true << "; start-up\n[other]\nx=1\n[ " + kSection + " ]\n" + kKey + " = " + kYes + "\n"
      << true;
  QTest::newRow("否") << true << withValue(canonicalLayout(), kNo) << false;
  QTest::newRow("Yes in Latin letters") << true << withValue(canonicalLayout(), "Yes") << false;
  QTest::newRow("no file") << false << QByteArray() << false;
}

void StartupNoticeGuiTest::startUpFollowsTheSetting() {
  QFETCH(bool, hasFile);
  QFETCH(QByteArray, settings);
  QFETCH(bool, noticeShown);
  if (hasFile) {
    QVERIFY(writeFile(settingsFile(), settings));
  }
  const QStringList entriesBefore = entriesOf(programFolder_);
  ProgramInFolder program(files_, programFolder_);
  ModalDriver driver;
  if (noticeShown) {
    expectWelcome(driver, program);
  }
  bool windowShown = false;
  bool boxChecked = false;
  driver.start();
  program.run([&](MainWindowWidget& window) {
    windowShown = window.isVisible();
    boxChecked = box(window).isChecked();
  });
  // Without a step for it, any notice counts as unexpected.
  QVERIFY2(driver.succeeded(), driver.report());
  QVERIFY(windowShown);
  QCOMPARE(boxChecked, !noticeShown);
  if (noticeShown) {
    QVERIFY(windowHiddenDuringWelcome_);
    QCOMPARE(welcome_.title, QStringLiteral("信息："));
    QCOMPARE(welcome_.text, kWelcome);
    QCOMPARE(welcome_.buttons, QStringList{QStringLiteral("确定")});
  }
  // Start-up only reads: the file is as it was, and none appears.
  QCOMPARE(entriesOf(programFolder_), entriesBefore);
  if (hasFile) {
    QCOMPARE(contentsOf(settingsFile()), settings);
  }
}

void StartupNoticeGuiTest::userTogglesStoreTheBoxState_data() {
  QTest::addColumn<QByteArray>("startValue");  // null: no file
  QTest::addColumn<QByteArray>("layout");
  QTest::addColumn<QList<Toggle>>("toggles");
  const QByteArray otherLines = "; kept as it is\n[other]\r\nx=1\n[" + kSection + "]\r\n" + kKey +
                                "=" + kValueMark + "\r\n[last]\nend=1";
  QTest::newRow("no file, mouse twice")
      << QByteArray() << canonicalLayout() << QList{Toggle::Mouse, Toggle::Mouse};
  QTest::newRow("no file, Space") << QByteArray() << canonicalLayout() << QList{Toggle::SpaceKey};
  QTest::newRow("是, mouse twice")
      << kYes << canonicalLayout() << QList{Toggle::Mouse, Toggle::Mouse};
  QTest::newRow("否 among other lines, Space, mouse")
      << kNo << otherLines << QList{Toggle::SpaceKey, Toggle::Mouse};
}

void StartupNoticeGuiTest::userTogglesStoreTheBoxState() {
  QFETCH(QByteArray, startValue);
  QFETCH(QByteArray, layout);
  QFETCH(QList<Toggle>, toggles);
  if (!startValue.isNull()) {
    QVERIFY(writeFile(settingsFile(), withValue(layout, startValue)));
  }
  ProgramInFolder program(files_, programFolder_);
  ModalDriver driver;
  if (startValue == kYes) {
    expectWelcome(driver, program);
  }
  QList<bool> boxAfter;
  QList<QByteArray> fileAfter;
  driver.start();
  program.run([&](MainWindowWidget& window) {
    for (const Toggle how : toggles) {
      toggle(box(window), how);
      boxAfter << box(window).isChecked();
      fileAfter << contentsOf(settingsFile());
    }
  });
  QVERIFY2(driver.succeeded(), driver.report());
  QCOMPARE(boxAfter.size(), toggles.size());
  // Checked at start exactly when the notice is off; each toggle flips the
  // box and stores what the new state stands for.
  bool checked = startValue != kYes;
  for (qsizetype i = 0; i < boxAfter.size(); ++i) {
    checked = !checked;
    QCOMPARE(boxAfter.at(i), checked);
    QCOMPARE(fileAfter.at(i), withValue(layout, valueFor(checked)));
  }
  QCOMPARE(entriesOf(programFolder_), QStringList{kSettingsName});
}

void StartupNoticeGuiTest::settingStaysBesideTheProgramAfterAnEncryptElsewhere() {
  const QString photo = dataFolder_ + QStringLiteral("/照片.jpg");
  QVERIFY(writeFile(photo, QByteArray("ABC\xFD\xFE\xFF", 6)));
  NoticeSeen encrypted;
  QString workingDirectoryAfterEncrypt;
  bool boxChecked = true;
  {
    ProgramInFolder program(files_, programFolder_);
    ModalDriver driver;
    driver.then(testing::answerPrompt(QStringLiteral("abc"), Answer::ReturnKey))
        .then(testing::pickFile(photo))
        .then(testing::dismissNotice(Answer::ReturnKey, &encrypted));
    driver.start();
    program.run([&](MainWindowWidget& window) {
      QTest::mouseClick(window.control(ControlId::EncryptButton), Qt::LeftButton);
      workingDirectoryAfterEncrypt = QDir::currentPath();
      toggle(box(window), Toggle::Mouse);
      boxChecked = box(window).isChecked();
    });
    QVERIFY2(driver.succeeded(), driver.report());
  }
  QCOMPARE(encrypted.text, QStringLiteral("加密成功！"));
  QCOMPARE(contentsOf(photo), QByteArray("DEF\x00\x01\x02", 6));
  // The file dialog did move the working directory away from the program.
  QCOMPARE(canonical(workingDirectoryAfterEncrypt), canonical(dataFolder_));
  QVERIFY(!boxChecked);
  QCOMPARE(contentsOf(settingsFile()), withValue(canonicalLayout(), kYes));
  QCOMPARE(entriesOf(dataFolder_), QStringList{QStringLiteral("照片.jpg")});

  // The next start reads the choice that was just made.
  ProgramInFolder nextRun(files_, programFolder_);
  ModalDriver driver;
  expectWelcome(driver, nextRun);
  driver.start();
  nextRun.run([&](MainWindowWidget& window) { boxChecked = box(window).isChecked(); });
  QVERIFY2(driver.succeeded(), driver.report());
  QCOMPARE(welcome_.text, kWelcome);
  QVERIFY(windowHiddenDuringWelcome_);
  QVERIFY(!boxChecked);
}

void StartupNoticeGuiTest::unwritableProgramFolderTakesTheToggleQuietly_data() {
  QTest::addColumn<QByteArray>("startValue");  // null: no file
  QTest::newRow("否, the toggle would store 是") << kNo;
  QTest::newRow("是, the toggle would store 否") << kYes;
  QTest::newRow("no file, the toggle would create it") << QByteArray();
}

void StartupNoticeGuiTest::unwritableProgramFolderTakesTheToggleQuietly() {
  QFETCH(QByteArray, startValue);
  if (!startValue.isNull()) {
    QVERIFY(writeFile(settingsFile(), withValue(canonicalLayout(), startValue)));
  }
  const QStringList entriesBefore = entriesOf(programFolder_);
  const QByteArray settingsBefore = contentsOf(settingsFile());
  const UnwritableFolder unwritable(programFolder_);
  QVERIFY(unwritable.isValid());
  ProgramInFolder program(files_, programFolder_);
  ModalDriver driver;
  if (startValue == kYes) {
    expectWelcome(driver, program);
  }
  bool boxBefore = false;
  bool boxAfter = false;
  driver.start();
  program.run([&](MainWindowWidget& window) {
    boxBefore = box(window).isChecked();
    toggle(box(window), Toggle::Mouse);
    boxAfter = box(window).isChecked();
  });
  // No error box: any dialog beyond the welcome would have been unexpected.
  QVERIFY2(driver.succeeded(), driver.report());
  QCOMPARE(boxAfter, !boxBefore);
  QCOMPARE(contentsOf(settingsFile()), settingsBefore);
  QCOMPARE(entriesOf(programFolder_), entriesBefore);
}

}  // namespace byteshift

QTEST_MAIN(byteshift::StartupNoticeGuiTest)
#include "startup_notice_gui_test.moc"
