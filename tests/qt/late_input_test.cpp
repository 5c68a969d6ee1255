#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <memory>
#include <optional>
#include <utility>

#include "app/control_table.h"
#include "app/event_bindings.h"
#include "app/main_window.h"
#include "app/program_values.h"
#include "app/qt/main_window_qt.h"
#include "dialog_steps.h"
#include "gated_files.h"
#include "gated_window.h"
#include "held_notice_ui.h"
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
using testing::GatedFiles;
using testing::ModalDriver;
using testing::shifted;

constexpr int kShiftOfAbc = 3;

// Where a command is held when the input comes.
enum class Hold {
  AtTheRename,             // the worker, in the replace
  JustAfterTheRename,      // the worker, the file rewritten
  BetweenWindowAndNotice,  // the GUI thread, the progress window gone
};

// What the user does in the command's last moment.
enum class Input {
  EscapeKey,
  ReturnKey,
  ClickOnCancelsSpot,
  // Where the notice's button comes an instant later.
  ClickOnTheNoticesButtonSpot,
};

}  // namespace
}  // namespace byteshift

Q_DECLARE_METATYPE(byteshift::Hold)
Q_DECLARE_METATYPE(byteshift::Input)

namespace byteshift {
namespace {

// The window that a key made now reaches once the program handles it: the
// one modal window, where the program's keys go while one is open.
QWindow* keyWindow() {
  QWidget* modal = QApplication::activeModalWidget();
  return modal != nullptr ? modal->windowHandle() : QGuiApplication::focusWindow();
}

// Far apart enough that two clicks never make a double click.
constexpr int kClicksApartMs = 1000;

// A key and a click as the window system hands them to the program. QTest's
// own do the same, then handle events, where the driver's next step could
// run before the hand-over is over.
void pressKey(QWindow& window, Qt::Key key) {
  qt_handleKeyEvent(&window, QEvent::KeyPress, key, Qt::NoModifier);
  qt_handleKeyEvent(&window, QEvent::KeyRelease, key, Qt::NoModifier);
}

void click(QWindow& window, QPoint spot) {
  const QPointF local = window.mapFromGlobal(QPointF(spot));
  QTest::lastMouseTimestamp += kClicksApartMs;
  qt_handleMouseEvent(&window, local, QPointF(spot), Qt::LeftButton, Qt::LeftButton,
                      QEvent::MouseButtonPress, Qt::NoModifier, QTest::lastMouseTimestamp);
  qt_handleMouseEvent(&window, local, QPointF(spot), Qt::NoButton, Qt::LeftButton,
                      QEvent::MouseButtonRelease, Qt::NoModifier, QTest::lastMouseTimestamp);
  QTest::lastMouseTimestamp += kClicksApartMs;
}

// The centre of the open notice's button on the screen, if one is open.
std::optional<QPoint> noticeButtonSpot() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  const auto* button = box != nullptr ? box->findChild<QPushButton*>() : nullptr;
  if (button == nullptr) {
    return std::nullopt;
  }
  return button->mapToGlobal(button->rect().center());
}

// Input as the window system hands it over: to whatever window has the keys,
// or is under the pointer, when the program comes to it.
void handOver(Input input, QPoint cancelSpot) {
  std::optional<QPoint> spot;
  switch (input) {
    case Input::EscapeKey:
    case Input::ReturnKey:
      if (QWindow* window = keyWindow()) {
        pressKey(*window, input == Input::EscapeKey ? Qt::Key_Escape : Qt::Key_Return);
      }
      return;
    case Input::ClickOnCancelsSpot:
      spot = cancelSpot;
      break;
    case Input::ClickOnTheNoticesButtonSpot:
      spot = noticeButtonSpot();
      break;
  }
  if (QWindow* window = spot ? QGuiApplication::topLevelAt(*spot) : nullptr) {
    click(*window, *spot);
  }
}

// The user's answer to the notice once it is on screen: the same key, or a
// click on its button.
void answerOnScreen(Input input, QWidget& box) {
  if (input == Input::EscapeKey || input == Input::ReturnKey) {
    QTest::keyClick(box.windowHandle(),
                    input == Input::EscapeKey ? Qt::Key_Escape : Qt::Key_Return);
  } else if (auto* button = box.findChild<QPushButton*>()) {
    QTest::mouseClick(button, Qt::LeftButton);
  }
}

}  // namespace

// The last moment of a command: a key or click meant for the progress window
// never answers the notice that follows, whenever it comes. The notice stays
// until the user answers it.
class LateInputTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(translations_.installed()); }
  void init();
  void cleanup();

  void inputOfTheLastMomentLeavesTheNoticeUp_data();
  void inputOfTheLastMomentLeavesTheNoticeUp();

 private:
  MainWindowWidget& window() { return app_->window(); }
  QAbstractButton& button(ControlId id) { return app_->button(id); }
  // Queues the input, to be handed over once the program comes to it.
  void queue(Input input);
  void atNotice();

  ChineseQtTranslations translations_;
  QString dataFolder_;
  QString file_;
  std::unique_ptr<testing::GatedWindow> app_;
  GatedFiles* files_ = nullptr;
  // This run's row.
  Hold hold_ = Hold::AtTheRename;
  Input input_ = Input::EscapeKey;
  QPoint cancelSpot_;
  int handedOver_ = 0;
};

void LateInputTest::init() {
  app_ = std::make_unique<testing::GatedWindow>();
  QVERIFY(app_->open([this](UiServices& platformUi) {
    return std::make_unique<testing::HeldNoticeUi>(platformUi, [this] { atNotice(); });
  }));
  files_ = &app_->files();
  dataFolder_ = app_->folders().dataFolder;
  file_ = app_->folders().file;
  handedOver_ = 0;
}

void LateInputTest::cleanup() {
  app_.reset();
  files_ = nullptr;
}

void LateInputTest::queue(Input input) {
  QMetaObject::invokeMethod(
      this,
      [this, input] {
        handOver(input, cancelSpot_);
        ++handedOver_;
      },
      Qt::QueuedConnection);
}

void LateInputTest::atNotice() {
  // The progress window is gone, and the notice not yet open.
  if (hold_ == Hold::BetweenWindowAndNotice) {
    queue(input_);
  }
}

void LateInputTest::inputOfTheLastMomentLeavesTheNoticeUp_data() {
  QTest::addColumn<Hold>("hold");
  QTest::addColumn<Input>("input");
  const std::pair<const char*, Hold> holds[] = {
      {"at the rename", Hold::AtTheRename},
      {"just after the rename", Hold::JustAfterTheRename},
      {"between the progress window and the notice", Hold::BetweenWindowAndNotice}};
  const std::pair<const char*, Input> inputs[] = {
      {"Esc", Input::EscapeKey},
      {"Enter", Input::ReturnKey},
      {"click on 取消's spot", Input::ClickOnCancelsSpot}};
  for (const auto& [holdName, hold] : holds) {
    for (const auto& [inputName, input] : inputs) {
      QTest::addRow("%s, %s", holdName, inputName) << hold << input;
    }
  }
  // Where 取消 was, the notice may not be; where its button comes, it is.
  QTest::newRow("between the progress window and the notice, click on the notice's button")
      << Hold::BetweenWindowAndNotice << Input::ClickOnTheNoticesButtonSpot;
}

void LateInputTest::inputOfTheLastMomentLeavesTheNoticeUp() {
  QFETCH(Hold, hold);
  QFETCH(Input, input);
  hold_ = hold;
  input_ = input;
  // The worker holds in the replace in every row, so that the progress
  // window is up and 取消 has a place.
  files_->holdAtCall = hold == Hold::JustAfterTheRename ? "installed" : "install";
  const QStringList entriesBefore = entriesOf(dataFolder_);
  bool heldAtTheCall = false;
  bool cancelTaken = false;
  bool stayedOnScreen = false;
  bool answerClosedIt = false;
  QString noticeText;
  ModalDriver driver;
  driver.watchProgressWindows()
      .then(testing::answerPrompt(QStringLiteral("abc"), Answer::ReturnKey))
      .then(testing::pickFile(file_))
      .then([&](QWidget& progress) {
        heldAtTheCall = QTest::qWaitFor([this] { return files_->atGate(); });
        if (auto* cancel = testing::findIn<QPushButton>(progress)) {
          cancelSpot_ = cancel->mapToGlobal(cancel->rect().center());
          if (hold_ != Hold::BetweenWindowAndNotice) {
            queue(input_);
            static_cast<void>(QTest::qWaitFor([this] { return handedOver_ == 1; }));
            cancelTaken = !cancel->isEnabled();
          }
        }
        files_->openGate();
      })
      .then([&](QWidget& box) {
        // Once it is on screen and what came before has been handed over,
        // the notice is still there; then the user's own answer closes it.
        stayedOnScreen = QTest::qWaitForWindowExposed(&box) &&
                         QTest::qWaitFor([this] { return handedOver_ == 1; }) && box.isVisible();
        if (const auto* message = qobject_cast<QMessageBox*>(&box)) {
          noticeText = message->text();
        }
        answerOnScreen(input_, box);
        answerClosedIt = QTest::qWaitFor([&box] { return !box.isVisible(); });
      });
  driver.start();
  QTest::mouseClick(&button(ControlId::EncryptButton), Qt::LeftButton);
  QVERIFY2(driver.succeeded(), driver.report());

  QVERIFY(heldAtTheCall);
  QCOMPARE(handedOver_, 1);
  if (hold != Hold::BetweenWindowAndNotice) {
    // The progress window took it, as a cancel too late to count.
    QVERIFY(cancelTaken);
  }
  QVERIFY(stayedOnScreen);
  QCOMPARE(noticeText, QStringLiteral("加密成功！"));
  QVERIFY(answerClosedIt);
  QCOMPARE(files_->lastStatus(), RewriteStatus::Done);
  QCOMPARE(contentsOf(file_), shifted(allByteValues(), kShiftOfAbc));
  QCOMPARE(entriesOf(dataFolder_), entriesBefore);
  QVERIFY(window().isEnabled());
}

}  // namespace byteshift

QTEST_MAIN(byteshift::LateInputTest)
#include "late_input_test.moc"
