#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/control_table.h"
#include "app/event_bindings.h"
#include "app/main_window.h"
#include "app/program_values.h"
#include "app/qt/main_window_qt.h"
#include "dialog_steps.h"
#include "files/posix/file_services_posix.h"
#include "memory_files.h"
#include "modal_driver.h"
#include "program_in_folder.h"
#include "qt_test_folder.h"
#include "ui/qt/chinese_translations_qt.h"

namespace byteshift {
namespace {

using testing::allByteValues;
using testing::Answer;
using testing::contentsOf;
using testing::ModalDriver;
using testing::NoticeSeen;
using testing::ProgramInFolder;
using testing::PromptSeen;
using testing::shifted;

// The settings file with the notice turned on, as code page 936 stores it,
// spelt out here rather than taken from the code under test.
const QByteArray kNoticeOnSettings(
    "[\xBF\xAA\xC6\xF4]\r\n"                                     // [开启]
    "\xCA\xC7\xB7\xF1\xB5\xAF\xB3\xF6\xD0\xC5\xCF\xA2\xBF\xF2="  // 是否弹出信息框=
    "\xCA\xC7\r\n");                                             // 是

// Keys go to the window, as the window system delivers them: Qt hands them
// to whichever control has the focus.
void press(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(window.windowHandle(), key, modifiers);
}

}  // namespace

// The main window driven from the keyboard alone, as on Windows: Enter and
// Space press the focused button from the first moment, the focus frame
// shows from the start, and a whole encrypt and decrypt needs no mouse.
class KeyboardTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(translations_.installed()); }
  void init();
  void cleanup();

  void keyPressesTheFocusedButton_data();
  void keyPressesTheFocusedButton();
  void enterOnTheCheckBoxPressesNothing();
  void focusFrameShowsOnTheFirstControlFromTheStart();

  void keyboardAloneEncryptsDecryptsAndSetsTheBox();

 private:
  MainWindowWidget& window() { return *platform_->mainWindow(); }
  QAbstractButton& control(ControlId id) { return *window().control(id); }

  ChineseQtTranslations translations_;
  std::unique_ptr<testing::TestFolder> folder_;
  testing::MemoryFiles memoryFiles_;
  ProgramValues values_;
  std::unique_ptr<QtWindowPlatform> platform_;
  std::unique_ptr<EventBindings> bindings_;
};

void KeyboardTest::init() {
  folder_ = std::make_unique<testing::TestFolder>();
  QVERIFY(folder_->isValid());
  memoryFiles_ = testing::MemoryFiles{};
  platform_ = std::make_unique<QtWindowPlatform>(memoryFiles_);
  bindings_ = std::make_unique<EventBindings>(platform_->ui(), platform_->files(), values_,
                                              settingsPathIn(folder_->path().toStdString()));
  platform_->createHiddenMainWindow(*bindings_);
  bindings_->onMainWindowCreated();
  platform_->showMainWindow();
  window().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window()));
}

void KeyboardTest::cleanup() {
  platform_.reset();
  bindings_.reset();
  exitRoutine(values_);
  folder_.reset();
}

void KeyboardTest::keyPressesTheFocusedButton_data() {
  QTest::addColumn<int>("tabs");  // pressed first, from the start
  QTest::addColumn<Qt::Key>("key");
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  QTest::addColumn<QString>("prompt");
  const QString encrypt = QStringLiteral("加密框");
  const QString decrypt = QStringLiteral("解密框");
  QTest::newRow("加密 at start, Return")
      << 0 << Qt::Key_Return << Qt::KeyboardModifiers() << encrypt;
  QTest::newRow("加密 at start, keypad Enter")
      << 0 << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier) << encrypt;
  QTest::newRow("加密 at start, Space") << 0 << Qt::Key_Space << Qt::KeyboardModifiers() << encrypt;
  QTest::newRow("解密 after Tab, Return")
      << 1 << Qt::Key_Return << Qt::KeyboardModifiers() << decrypt;
  QTest::newRow("解密 after Tab, keypad Enter")
      << 1 << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier) << decrypt;
  QTest::newRow("加密 after a round of Tabs, Return")
      << 3 << Qt::Key_Return << Qt::KeyboardModifiers() << encrypt;
}

void KeyboardTest::keyPressesTheFocusedButton() {
  QFETCH(int, tabs);
  QFETCH(Qt::Key, key);
  QFETCH(Qt::KeyboardModifiers, modifiers);
  QFETCH(QString, prompt);
  for (int tab = 0; tab < tabs; ++tab) {
    press(window(), Qt::Key_Tab);
  }
  const ControlId expected =
      prompt == QStringLiteral("加密框") ? ControlId::EncryptButton : ControlId::DecryptButton;
  QCOMPARE(QApplication::focusWidget(), &control(expected));
  PromptSeen seen;
  ModalDriver driver;
  // Cancelling ends the command: no file dialog follows.
  driver.then(testing::answerPrompt(QStringLiteral("abc"), Answer::EscapeKey, &seen));
  driver.start();
  press(window(), key, modifiers);
  QVERIFY2(driver.succeeded(), driver.report());
  QCOMPARE(seen.title, prompt);
  QCOMPARE(memoryFiles_.writes, 0);
}

void KeyboardTest::enterOnTheCheckBoxPressesNothing() {
  press(window(), Qt::Key_Tab);
  press(window(), Qt::Key_Tab);
  QAbstractButton& box = control(ControlId::NoticeCheckBox);
  QCOMPARE(QApplication::focusWidget(), &box);
  const bool checked = box.isChecked();
  ModalDriver driver;
  // No steps: a prompt, which a pressed button would open before the key
  // returns, would be an unexpected dialog.
  driver.start();
  press(window(), Qt::Key_Return);
  press(window(), Qt::Key_Enter, Qt::KeypadModifier);
  QVERIFY2(driver.succeeded(), driver.report());
  QCOMPARE(box.isChecked(), checked);
  QCOMPARE(memoryFiles_.writes, 0);
}

void KeyboardTest::focusFrameShowsOnTheFirstControlFromTheStart() {
  QAbstractButton& encrypt = control(ControlId::EncryptButton);
  QTRY_COMPARE(QApplication::focusWidget(), &encrypt);
  const QImage focused = encrypt.grab().toImage();
  // Moved by code rather than by Tab, which would make Qt draw the frame
  // from then on anyway.
  control(ControlId::DecryptButton).setFocus(Qt::OtherFocusReason);
  QCOMPARE(QApplication::focusWidget(), &control(ControlId::DecryptButton));
  const QImage unfocused = encrypt.grab().toImage();
  QCOMPARE(focused.size(), unfocused.size());
  QVERIFY2(focused != unfocused, "加密 looks the same with and without the focus");
}

void KeyboardTest::keyboardAloneEncryptsDecryptsAndSetsTheBox() {
  cleanup();
  folder_ = std::make_unique<testing::TestFolder>();
  QVERIFY(folder_->isValid());
  const std::optional<testing::RunFolders> folders = testing::makeRunFolders(folder_->path());
  QVERIFY(folders);
  const QStringList dataBefore = testing::entriesOf(folders->dataFolder);
  PosixFileServices files;
  ProgramInFolder program(files, folders->programFolder);

  // Each command: Enter on its button, the password and Enter, the file's
  // path and Enter in the file dialog, Enter on the notice.
  const auto runCommand = [&folders](MainWindowWidget& window, NoticeSeen& notice) {
    ModalDriver driver;
    driver.then(testing::answerPrompt(QStringLiteral("abc"), Answer::ReturnKey))
        .then(testing::pickFile(folders->file))
        .then(testing::dismissNotice(Answer::ReturnKey, &notice));
    driver.start();
    press(window, Qt::Key_Return);
    if (!driver.succeeded()) {
      qWarning("%s", driver.report().constData());
    }
    return driver.succeeded();
  };
  QWidget* focusAtStart = nullptr;
  QWidget* focusAfterEncrypt = nullptr;
  QWidget* focusBeforeDecrypt = nullptr;
  QWidget* focusBeforeSpace = nullptr;
  bool activeAfterEncrypt = false;
  bool activeAfterDecrypt = false;
  bool encrypted = false;
  bool decrypted = false;
  NoticeSeen encryptNotice;
  NoticeSeen decryptNotice;
  QByteArray afterEncrypt;
  bool boxCheckedAfterSpace = true;
  bool noDialogAfterSpace = false;
  program.run([&](MainWindowWidget& window) {
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) {
      return;
    }
    focusAtStart = QApplication::focusWidget();
    encrypted = runCommand(window, encryptNotice);
    afterEncrypt = contentsOf(folders->file);
    activeAfterEncrypt = QTest::qWaitForWindowActive(&window);
    focusAfterEncrypt = QApplication::focusWidget();
    press(window, Qt::Key_Tab);
    focusBeforeDecrypt = QApplication::focusWidget();
    decrypted = runCommand(window, decryptNotice);
    activeAfterDecrypt = QTest::qWaitForWindowActive(&window);
    press(window, Qt::Key_Tab);
    focusBeforeSpace = QApplication::focusWidget();
    ModalDriver noDialogs;
    noDialogs.start();
    press(window, Qt::Key_Space);
    noDialogAfterSpace = noDialogs.succeeded();
    boxCheckedAfterSpace = window.control(ControlId::NoticeCheckBox)->isChecked();
  });

  QVERIFY(focusAtStart != nullptr);
  QCOMPARE(focusAtStart->objectName(), QStringLiteral("按钮1"));
  QVERIFY(encrypted);
  QCOMPARE(encryptNotice.text, QStringLiteral("加密成功！"));
  QCOMPARE(afterEncrypt, shifted(allByteValues(), 3));
  // The main window is active again, and the focus back on the button that
  // had it, as on Windows.
  QVERIFY(activeAfterEncrypt);
  QVERIFY(focusAfterEncrypt != nullptr);
  QCOMPARE(focusAfterEncrypt->objectName(), QStringLiteral("按钮1"));
  QVERIFY(focusBeforeDecrypt != nullptr);
  QCOMPARE(focusBeforeDecrypt->objectName(), QStringLiteral("按钮2"));
  QVERIFY(decrypted);
  QCOMPARE(decryptNotice.text, QStringLiteral("解密成功！"));
  QVERIFY(activeAfterDecrypt);
  QCOMPARE(contentsOf(folders->file), allByteValues());
  QVERIFY(focusBeforeSpace != nullptr);
  QCOMPARE(focusBeforeSpace->objectName(), QStringLiteral("选择框1"));
  // No settings file at start: the box was ticked; Space clears it and
  // turns the notice on.
  QVERIFY(noDialogAfterSpace);
  QVERIFY(!boxCheckedAfterSpace);
  QCOMPARE(contentsOf(folders->programFolder + QStringLiteral("/配置.ini")), kNoticeOnSettings);
  QCOMPARE(testing::entriesOf(folders->dataFolder), dataBefore);
}

}  // namespace byteshift

QTEST_MAIN(byteshift::KeyboardTest)
#include "keyboard_test.moc"
