#include <QAccessible>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <memory>

#include "app/control_table.h"
#include "app/event_bindings.h"
#include "app/main_window.h"
#include "app/program_values.h"
#include "app/qt/main_window_qt.h"
#include "dialog_steps.h"
#include "memory_files.h"
#include "modal_driver.h"
#include "qt_test_folder.h"
#include "settings/gbk_texts.h"
#include "settings/settings_file.h"
#include "ui/qt/chinese_translations_qt.h"
#include "ui/qt/utf8_text_qt.h"

namespace byteshift {
namespace {

using testing::Answer;
using testing::ModalDriver;
using testing::PromptSeen;

QRect expectedOuterFrame() {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const Point origin = centredOrigin(screen.width(), screen.height());
  return {screen.topLeft() + QPoint(origin.x, origin.y),
          QSize(kMainWindow.outerWidth, kMainWindow.outerHeight)};
}

QAbstractButton* controlNamed(QWidget& window, ControlId id) {
  return window.findChild<QAbstractButton*>(toQString(controlEntry(id).name));
}

}  // namespace

// The main window as built from the control table, and how it routes input.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(translations_.installed()); }
  void init();
  void cleanup();

  void windowIsBuiltHiddenWithTheBoxUncheckedAndShownLater();
  void outerFrameHasTheTableSizeAtTheCentredOrigin();
  void windowCannotBeResizedOrMaximisedAndShowsNoTitle();
  void screenReadersMeetANamedWindow();
  void controlsMatchTheTable_data();
  void controlsMatchTheTable();
  void onlyTheTableControlsAreOnTheWindow();
  void startUpNoticeAppearsBeforeTheWindowAndLeavesTheBoxUnchecked();
  void tabOrderReadsRowByRowAndStartsAtTheEncryptButton();
  void userToggleRunsTheHandlerWithTheNewState();

  void buttonsOpenTheirPrompts_data();
  void buttonsOpenTheirPrompts();
  void mainWindowTakesNoInputWhileADialogIsOpen_data();
  void mainWindowTakesNoInputWhileADialogIsOpen();

  void runProgramStartsInTheExecutableFolderAndEndsWhenClosed();

 private:
  MainWindowWidget& window() { return *platform_->mainWindow(); }
  std::filesystem::path settingsPath() const;
  QAbstractButton& control(ControlId id) { return *controlNamed(window(), id); }
  // A step that clicks every control of the main window, then goes on.
  ModalDriver::Step clickMainWindowThen(ModalDriver::Step next);

  ChineseQtTranslations translations_;
  std::unique_ptr<testing::TestFolder> folder_;
  testing::MemoryFiles files_;
  ProgramValues values_;
  std::unique_ptr<QtWindowPlatform> platform_;
  std::unique_ptr<EventBindings> bindings_;
};

void MainWindowTest::init() {
  folder_ = std::make_unique<testing::TestFolder>();
  QVERIFY(QDir::setCurrent(folder_->path()));
  files_ = testing::MemoryFiles{};
  platform_ = std::make_unique<QtWindowPlatform>(files_);
  bindings_ =
      std::make_unique<EventBindings>(platform_->ui(), platform_->files(), values_, settingsPath());
  platform_->createHiddenMainWindow(*bindings_);
  // No settings file: no notice, and the box shows the notice as off.
  bindings_->onMainWindowCreated();
  platform_->showMainWindow();
  QVERIFY(QTest::qWaitForWindowExposed(&window()));
}

std::filesystem::path MainWindowTest::settingsPath() const {
  return settingsPathIn(folder_->path().toStdString());
}

void MainWindowTest::cleanup() {
  platform_.reset();
  bindings_.reset();
  folder_.reset();
}

ModalDriver::Step MainWindowTest::clickMainWindowThen(ModalDriver::Step next) {
  return [this, next](QWidget& dialog) {
    for (const ControlEntry& entry : kControlTable) {
      if (QAbstractButton* button = controlNamed(window(), entry.id)) {
        QTest::mouseClick(button, Qt::LeftButton);
      }
    }
    next(dialog);
  };
}

void MainWindowTest::windowIsBuiltHiddenWithTheBoxUncheckedAndShownLater() {
  QtWindowPlatform platform(files_);
  ProgramValues values;
  EventBindings bindings(platform.ui(), platform.files(), values, {});
  platform.createHiddenMainWindow(bindings);
  QVERIFY(platform.mainWindow() != nullptr);
  QVERIFY(!platform.mainWindow()->isVisible());
  QVERIFY(!platform.ui().isChecked(ControlId::NoticeCheckBox));
  platform.showMainWindow();
  QVERIFY(platform.mainWindow()->isVisible());
}

void MainWindowTest::outerFrameHasTheTableSizeAtTheCentredOrigin() {
  // With a window manager the frame arrives after mapping, and the client
  // area shrinks to make room for it; offscreen there is none.
  QTRY_COMPARE(window().frameGeometry(), expectedOuterFrame());
  const QMargins frame = window().windowHandle()->frameMargins();
  QCOMPARE(window().size(), QSize(kMainWindow.outerWidth - frame.left() - frame.right(),
                                  kMainWindow.outerHeight - frame.top() - frame.bottom()));
}

void MainWindowTest::windowCannotBeResizedOrMaximisedAndShowsNoTitle() {
  const Qt::WindowFlags flags = window().windowFlags();
  QVERIFY(flags.testFlag(Qt::Window));
  QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
  QVERIFY(flags.testFlag(Qt::WindowTitleHint));
  QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
  QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
  QCOMPARE(window().minimumSize(), window().maximumSize());
  QCOMPARE(window().minimumSize(), window().size());
  // Qt would put the program's name into an empty title.
  QVERIFY(!window().windowTitle().isEmpty());
  QVERIFY(window().windowTitle().trimmed().isEmpty());
  QCOMPARE(window().windowHandle()->title().trimmed(), QString());
  QCOMPARE(window().font(), QApplication::font());
}

void MainWindowTest::screenReadersMeetANamedWindow() {
  // A frame, named although the title stays empty.
  const QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&window());
  QVERIFY(node != nullptr);
  QCOMPARE(node->role(), QAccessible::Window);
  QCOMPARE(node->text(QAccessible::Name), QStringLiteral("byteshift"));
  QVERIFY(window().windowTitle().trimmed().isEmpty());
}

void MainWindowTest::controlsMatchTheTable_data() {
  QTest::addColumn<int>("row");
  for (std::size_t row = 0; row < kControlTable.size(); ++row) {
    QTest::newRow(kControlTable[row].name.data()) << static_cast<int>(row);
  }
}

void MainWindowTest::controlsMatchTheTable() {
  QFETCH(int, row);
  const ControlEntry& entry = kControlTable[static_cast<std::size_t>(row)];
  QAbstractButton* button = controlNamed(window(), entry.id);
  if (!entry.onScreen) {
    QVERIFY(button == nullptr);
    return;
  }
  QVERIFY(button != nullptr);
  QCOMPARE(button->geometry(), QRect(entry.left, entry.top, entry.width, entry.height));
  QCOMPARE(button->text(), toQString(entry.caption));
  QVERIFY(button->isVisible());
  QVERIFY(button->isEnabled());
  QCOMPARE(bool(button->focusPolicy() & Qt::TabFocus), entry.tabStop);
  switch (entry.kind) {
    case ControlKind::PushButton:
      QVERIFY(qobject_cast<QPushButton*>(button) != nullptr);
      break;
    case ControlKind::CheckBox:
      QVERIFY(qobject_cast<QCheckBox*>(button) != nullptr);
      QVERIFY(button->isCheckable());
      break;
    case ControlKind::OpenFileDialog:
      QFAIL("a dialog component has no widget");
  }
  QCOMPARE(window().control(entry.id), button);
  // What a screen reader announces: the caption, and a role for the kind.
  const QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
  QVERIFY(node != nullptr);
  QCOMPARE(node->text(QAccessible::Name), toQString(entry.caption));
  QCOMPARE(node->role(),
           entry.kind == ControlKind::CheckBox ? QAccessible::CheckBox : QAccessible::Button);
}

void MainWindowTest::onlyTheTableControlsAreOnTheWindow() {
  const auto onScreen = std::count_if(kControlTable.begin(), kControlTable.end(),
                                      [](const ControlEntry& entry) { return entry.onScreen; });
  QCOMPARE(window().findChildren<QWidget*>().size(), onScreen);
}

void MainWindowTest::startUpNoticeAppearsBeforeTheWindowAndLeavesTheBoxUnchecked() {
  const std::string text = "[" + std::string(kGbkNoticeSection) + "]\r\n" +
                           std::string(kGbkNoticeKey) + "=" + std::string(kGbkYes) + "\r\n";
  files_.files[settingsPath()] = Bytes(text.begin(), text.end());
  QtWindowPlatform platform(files_);
  ProgramValues values;
  EventBindings bindings(platform.ui(), platform.files(), values, settingsPath());
  platform.createHiddenMainWindow(bindings);
  testing::NoticeSeen seen;
  bool windowShownMeanwhile = true;
  ModalDriver driver;
  driver.then([&](QWidget& dialog) {
    windowShownMeanwhile = platform.mainWindow()->isVisible();
    testing::dismissNotice(Answer::ReturnKey, &seen)(dialog);
  });
  driver.start();
  bindings.onMainWindowCreated();
  QVERIFY2(driver.succeeded(), driver.report());
  QVERIFY(!windowShownMeanwhile);
  QCOMPARE(seen.title, QStringLiteral("信息："));
  QCOMPARE(seen.text, QStringLiteral("欢迎进入本程序\n作者联系方式：见使用说明"));
  QCOMPARE(seen.buttons, QStringList{QStringLiteral("确定")});
  QVERIFY(!platform.ui().isChecked(ControlId::NoticeCheckBox));
}

void MainWindowTest::tabOrderReadsRowByRowAndStartsAtTheEncryptButton() {
  window().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window()));
  QAbstractButton* encrypt = &control(ControlId::EncryptButton);
  QAbstractButton* decrypt = &control(ControlId::DecryptButton);
  QAbstractButton* box = &control(ControlId::NoticeCheckBox);
  QTRY_COMPARE(QApplication::focusWidget(), encrypt);
  QTest::keyClick(&window(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), decrypt);
  QTest::keyClick(&window(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), box);
  QTest::keyClick(&window(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), encrypt);
}

void MainWindowTest::userToggleRunsTheHandlerWithTheNewState() {
  QAbstractButton& box = control(ControlId::NoticeCheckBox);
  QVERIFY(box.isChecked());
  QTest::mouseClick(&box, Qt::LeftButton);
  QVERIFY(!platform_->ui().isChecked(ControlId::NoticeCheckBox));
  QCOMPARE(readStartupNoticeSetting(files_, settingsPath()), std::string(kGbkYes));
  box.setFocus();
  QTest::keyClick(&box, Qt::Key_Space);
  QVERIFY(platform_->ui().isChecked(ControlId::NoticeCheckBox));
  QCOMPARE(readStartupNoticeSetting(files_, settingsPath()), std::string(kGbkNo));
  // Setting the state from code is no user toggle and writes nothing.
  const int writes = files_.writes;
  platform_->ui().setChecked(ControlId::NoticeCheckBox, false);
  QCOMPARE(files_.writes, writes);
}

void MainWindowTest::buttonsOpenTheirPrompts_data() {
  QTest::addColumn<ControlId>("button");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("line");
  QTest::newRow("按钮1") << ControlId::EncryptButton << QStringLiteral("加密框")
                         << QStringLiteral("请输入加密的密码");
  QTest::newRow("按钮2") << ControlId::DecryptButton << QStringLiteral("解密框")
                         << QStringLiteral("请输入解密的密码");
}

void MainWindowTest::buttonsOpenTheirPrompts() {
  QFETCH(ControlId, button);
  QFETCH(QString, title);
  QFETCH(QString, line);
  PromptSeen seen;
  ModalDriver driver;
  // Cancelling ends the command: no file dialog follows.
  driver.then(testing::answerPrompt(QStringLiteral("abc"), Answer::EscapeKey, &seen));
  driver.start();
  QTest::mouseClick(&control(button), Qt::LeftButton);
  QVERIFY2(driver.succeeded(), driver.report());
  QCOMPARE(seen.title, title);
  QCOMPARE(seen.line, line);
  QCOMPARE(files_.writes, 0);
}

void MainWindowTest::mainWindowTakesNoInputWhileADialogIsOpen_data() {
  QTest::addColumn<int>("dialog");
  QTest::newRow("prompt") << 0;
  QTest::newRow("file dialog") << 1;
  QTest::newRow("notice") << 2;
}

void MainWindowTest::mainWindowTakesNoInputWhileADialogIsOpen() {
  QFETCH(int, dialog);
  const bool boxBefore = control(ControlId::NoticeCheckBox).isChecked();
  ModalDriver driver;
  // Had a click got through, its prompt would show up as an unexpected dialog.
  if (dialog == 0) {
    driver.then(clickMainWindowThen(testing::answerPrompt({}, Answer::EscapeKey)));
  } else if (dialog == 1) {
    driver.then(testing::answerPrompt(QStringLiteral("abc"), Answer::ReturnKey))
        .then(clickMainWindowThen(testing::cancelFileDialog(Answer::EscapeKey)));
  } else {
    driver.then(clickMainWindowThen(testing::dismissNotice(Answer::ReturnKey)));
  }
  driver.start();
  if (dialog == 2) {
    platform_->ui().showNotice("加密成功！");
  } else {
    QTest::mouseClick(&control(ControlId::EncryptButton), Qt::LeftButton);
  }
  QVERIFY2(driver.succeeded(), driver.report());
  QCOMPARE(control(ControlId::NoticeCheckBox).isChecked(), boxBefore);
  QCOMPARE(files_.writes, 0);
}

void MainWindowTest::runProgramStartsInTheExecutableFolderAndEndsWhenClosed() {
  cleanup();
  folder_ = std::make_unique<testing::TestFolder>();
  QtWindowPlatform platform(files_);
  bool shown = false;
  QString runFolder;
  QTimer::singleShot(0, [&] {
    shown = platform.mainWindow() != nullptr && platform.mainWindow()->isVisible();
    runFolder = QDir::currentPath();
    if (shown) {
      platform.mainWindow()->windowHandle()->close();
    }
  });
  const int status = runProgram(platform);
  QCOMPARE(status, 0);
  QVERIFY(shown);
  QCOMPARE(QFileInfo(runFolder).canonicalFilePath(),
           QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath());
  QVERIFY(!platform.mainWindow()->isVisible());
  QCOMPARE(files_.writes, 0);
}

}  // namespace byteshift

QTEST_MAIN(byteshift::MainWindowTest)
#include "main_window_test.moc"
