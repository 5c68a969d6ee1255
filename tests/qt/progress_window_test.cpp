#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <optional>
#include <stdexcept>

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
#include "transform/byte_shift.h"
#include "ui/long_work.h"
#include "ui/progress_text.h"
#include "ui/qt/chinese_translations_qt.h"
#include "ui/qt/progress_window_qt.h"
#include "ui/qt/utf8_text_qt.h"

namespace byteshift {
namespace {

using testing::allByteValues;
using testing::Answer;
using testing::contentsOf;
using testing::entriesOf;
using testing::GatedFiles;
using testing::ModalDriver;
using testing::NoticeSeen;
using testing::ProgressSeen;
using testing::shifted;

// 16 chunks of GatedFiles::kChunkSize; a hold after chunk 7 is half way.
constexpr std::size_t kHalfWay = 7;
constexpr std::size_t kBeforeTheReplace = 16;
constexpr int kShiftOfAbc = 3;
// Far beyond the detail line's delay, well within the gate's limit.
constexpr int kDetailWaitMs = 10000;
// Short of the progress window's delay, and how often a command is tried
// for a rewrite that quick.
constexpr std::chrono::milliseconds kQuickRewrite{400};
constexpr int kShortCommandAttempts = 5;

// Counts the paints a widget gets.
class PaintCounter final : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
    }
    return QObject::eventFilter(watched, event);
  }
};

// Counts the queued calls delivered on the GUI thread.
class QueuedCallCounter final : public QObject {
 public:
  QueuedCallCounter() { QCoreApplication::instance()->installEventFilter(this); }
  int calls = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MetaCall) {
      ++calls;
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

// Long file commands on real files behind a held rewrite: the progress
// window, its cancel, and a GUI that keeps working meanwhile.
class ProgressWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(translations_.installed()); }
  void init();
  void cleanup();

  void longCommandShowsTheProgressWindowAfterTheDelay_data();
  void longCommandShowsTheProgressWindowAfterTheDelay();
  void heldCommandNamesTheFileAndTellsTheBytesDone();
  void widestLinesShowUnclipped();
  void shortCommandShowsNoProgressWindow();
  void cancelLeavesTheFileAsItWasWithNoNotice_data();
  void cancelLeavesTheFileAsItWasWithNoNotice();
  void failureClosesTheWindowQuietly();
  void clicksOnTheMainWindowDuringTheCommandDoNothing();
  void guiThreadHandlesTimersAndPaintsWhileTheWorkHolds_data();
  void guiThreadHandlesTimersAndPaintsWhileTheWorkHolds();
  void manyChunksPostOneUpdatePerStep();
  void resultComesBackFromAnotherThread_data();
  void resultComesBackFromAnotherThread();

 private:
  MainWindowWidget& window() { return app_->window(); }
  QAbstractButton& button(ControlId id) { return app_->button(id); }
  // The prompt answered with "abc" and the file chosen.
  ModalDriver& promptAndFile(ModalDriver& driver);
  // Returns how many dialogs the clicks opened.
  int clickEveryControlAndTheCloseBox();
  // What a user sees after any command: the cursor back, the window usable.
  void verifyGuiIsBack();

  ChineseQtTranslations translations_;
  QString dataFolder_;
  QString file_;
  std::unique_ptr<testing::GatedWindow> app_;
  GatedFiles* files_ = nullptr;
};

void ProgressWindowTest::init() {
  app_ = std::make_unique<testing::GatedWindow>();
  QVERIFY(app_->open());
  files_ = &app_->files();
  dataFolder_ = app_->folders().dataFolder;
  file_ = app_->folders().file;
}

void ProgressWindowTest::cleanup() {
  app_.reset();
  files_ = nullptr;
}

ModalDriver& ProgressWindowTest::promptAndFile(ModalDriver& driver) {
  return driver.watchProgressWindows()
      .then(testing::answerPrompt(QStringLiteral("abc"), Answer::ReturnKey))
      .then(testing::pickFile(file_));
}

int ProgressWindowTest::clickEveryControlAndTheCloseBox() {
  // A click that got through would open a dialog inside the click; it is
  // closed at once, so that a fault fails fast instead of waiting on it.
  const QPointer<QWidget> modalBefore = QApplication::activeModalWidget();
  int opened = 0;
  QTimer catcher;
  catcher.setInterval(0);
  connect(&catcher, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != modalBefore) {
      ++opened;
      modal->close();
    }
  });
  catcher.start();
  for (const ControlEntry& entry : kControlTable) {
    if (auto* control = window().findChild<QAbstractButton*>(toQString(entry.name))) {
      QTest::mouseClick(control, Qt::LeftButton);
      QTest::keyClick(control, Qt::Key_Space);
    }
  }
  window().windowHandle()->close();
  return opened;
}

void ProgressWindowTest::verifyGuiIsBack() {
  QCOMPARE(QApplication::overrideCursor(), nullptr);
  QVERIFY(window().isEnabled());
  QVERIFY(window().isVisible());
}

void ProgressWindowTest::longCommandShowsTheProgressWindowAfterTheDelay_data() {
  QTest::addColumn<ControlId>("command");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("notice");
  QTest::addColumn<int>("shift");
  QTest::newRow("加密") << ControlId::EncryptButton << QStringLiteral("正在加密")
                        << QStringLiteral("加密成功！") << kShiftOfAbc;
  QTest::newRow("解密") << ControlId::DecryptButton << QStringLiteral("正在解密")
                        << QStringLiteral("解密成功！") << -kShiftOfAbc;
}

void ProgressWindowTest::longCommandShowsTheProgressWindowAfterTheDelay() {
  QFETCH(ControlId, command);
  QFETCH(QString, title);
  QFETCH(QString, notice);
  QFETCH(int, shift);
  files_->holdAfterChunk = kHalfWay;
  const QStringList entriesBefore = entriesOf(dataFolder_);
  ProgressSeen progress;
  NoticeSeen noticeSeen;
  bool progressGoneAtNotice = false;
  ModalDriver driver;
  promptAndFile(driver)
      .then(testing::answerProgressWindow(*files_, std::nullopt, &progress))
      .then([&, dismiss = testing::dismissNotice(Answer::ReturnKey, &noticeSeen)](QWidget& box) {
        progressGoneAtNotice = progress.window.isNull();
        dismiss(box);
      });
  driver.start();
  QTest::mouseClick(&button(command), Qt::LeftButton);
  QVERIFY2(driver.succeeded(), driver.report());

  QVERIFY(progress.workHeld);
  QCOMPARE(progress.title, title);
  QCOMPARE(progress.buttons, QStringList{QStringLiteral("取消")});
  QCOMPARE(progress.bars, 1);
  QCOMPARE(progress.barValue, kProgressSteps / 2);
  // The file's name, the task over the bar, which names it to a screen
  // reader, and the line under the bar, empty for the first seconds.
  QCOMPARE(progress.texts, (QStringList{QFileInfo(file_).fileName(), title, QString()}));
  QCOMPARE(progress.barName, title);
  QVERIFY(progress.appModal);
  QCOMPARE(progress.parent, &window());
  const QPoint offCentre = progress.centre - window().frameGeometry().center();
  QVERIFY2(std::abs(offCentre.x()) <= testing::kCentringSlack &&
               std::abs(offCentre.y()) <= testing::kCentringSlack,
           qPrintable(QStringLiteral("off centre by %1,%2").arg(offCentre.x()).arg(offCentre.y())));
  QVERIFY(progress.busyCursor);
  QVERIFY(!progress.ownerEnabled);
  QVERIFY(progress.cancelEnabledAfterAnswer);
  QVERIFY2(progress.shownAfter >= kProgressWindowDelay * 9 / 10,
           qPrintable(QString::number(progress.shownAfter.count())));

  QVERIFY(progressGoneAtNotice);
  QCOMPARE(noticeSeen.text, notice);
  QCOMPARE(contentsOf(file_), shifted(allByteValues(), shift));
  QCOMPARE(entriesOf(dataFolder_), entriesBefore);
  verifyGuiIsBack();
  // The keyboard goes on where it was, past the progress window too.
  QCOMPARE(window().focusWidget(), &button(command));
}

// Whether label shows all of its text.
bool unclipped(const QLabel& label) {
  const QSize needed = label.fontMetrics().size(Qt::TextSingleLine, label.text());
  const QRect room = label.contentsRect();
  return needed.width() <= room.width() && needed.height() <= room.height();
}

void ProgressWindowTest::heldCommandNamesTheFileAndTellsTheBytesDone() {
  files_->holdAfterChunk = kHalfWay;
  // Half the file through, and no time told once the bytes have stood still
  // for kEstimateStall: a machine that held the work up until the window
  // showed lets it see them move, and tell a time for a while.
  const auto size = static_cast<std::uint64_t>(QFileInfo(file_).size());
  const QString stalled = toQString(progressDetailLine(size / 2, size, std::nullopt));
  QString name;
  QString detail;
  bool fits = false;
  ModalDriver driver;
  promptAndFile(driver)
      .then([&, step = testing::answerProgressWindow(*files_, std::nullopt)](QWidget& dialog) {
        const auto* nameLine = dialog.findChild<QLabel*>(QStringLiteral("fileName"));
        const auto* detailLine = dialog.findChild<QLabel*>(QStringLiteral("detail"));
        // The line comes once the window has been up a while; the work
        // holds until it has.
        if (nameLine != nullptr && detailLine != nullptr &&
            QTest::qWaitFor([&] { return detailLine->text() == stalled; }, kDetailWaitMs)) {
          name = nameLine->text();
          fits = unclipped(*nameLine) && unclipped(*detailLine);
        }
        detail = detailLine != nullptr ? detailLine->text() : QString();
        step(dialog);
      })
      .then(testing::dismissNotice(Answer::ReturnKey));
  driver.start();
  QTest::mouseClick(&button(ControlId::EncryptButton), Qt::LeftButton);
  QVERIFY2(driver.succeeded(), driver.report());

  QCOMPARE(name, QFileInfo(file_).fileName());
  QCOMPARE(detail, stalled);
  QVERIFY(fits);
  verifyGuiIsBack();
}

void ProgressWindowTest::widestLinesShowUnclipped() {
  // One file's window, and a batch's with its counter line.
  for (const std::optional<QString>& counter :
       {std::optional<QString>(), std::optional<QString>(toQString(widestCounterLine()))}) {
    ProgressWindow progress(&window(), QStringLiteral("正在解密"), toQString(widestFileNameLine()),
                            counter, [] {});
    progress.setDetail(toQString(widestDetailLine()));
    progress.show();
    QVERIFY(QTest::qWaitForWindowExposed(&progress));
    const QList<QLabel*> lines = progress.findChildren<QLabel*>();
    QCOMPARE(lines.size(), counter ? 4 : 3);
    for (const QLabel* line : lines) {
      QVERIFY2(unclipped(*line),
               qPrintable(QStringLiteral("%1 clipped at %2 DPI: %3 wide, %4 of room")
                              .arg(line->text())
                              .arg(line->logicalDpiY())
                              .arg(line->fontMetrics().horizontalAdvance(line->text()))
                              .arg(line->contentsRect().width())));
    }
  }
}

void ProgressWindowTest::shortCommandShowsNoProgressWindow() {
  // A rewrite that the machine held up past the delay, in its flush most
  // likely, rightly shows the window and tells nothing: the command is run
  // again on the file as it was.
  for (int attempt = 1; attempt <= kShortCommandAttempts; ++attempt) {
    QVERIFY(testing::writeFile(file_, allByteValues()));
    NoticeSeen notice;
    ModalDriver driver;
    // A progress window would have been an unexpected dialog.
    promptAndFile(driver).then(testing::dismissNotice(Answer::ReturnKey, &notice));
    driver.start();
    QTest::mouseClick(&button(ControlId::EncryptButton), Qt::LeftButton);
    if (files_->lastRewriteTook() >= kQuickRewrite) {
      continue;
    }
    QVERIFY2(driver.succeeded(), driver.report());
    QCOMPARE(notice.text, QStringLiteral("加密成功！"));
    QCOMPARE(contentsOf(file_), shifted(allByteValues(), kShiftOfAbc));
    verifyGuiIsBack();
    return;
  }
  QSKIP("no rewrite ended well within the progress window's delay");
}

void ProgressWindowTest::cancelLeavesTheFileAsItWasWithNoNotice_data() {
  QTest::addColumn<ControlId>("command");
  QTest::addColumn<Answer>("answer");
  QTest::newRow("加密, 取消") << ControlId::EncryptButton << Answer::CancelButton;
  QTest::newRow("解密, Escape") << ControlId::DecryptButton << Answer::EscapeKey;
  QTest::newRow("加密, close box") << ControlId::EncryptButton << Answer::CloseBox;
}

void ProgressWindowTest::cancelLeavesTheFileAsItWasWithNoNotice() {
  QFETCH(ControlId, command);
  QFETCH(Answer, answer);
  files_->holdAfterChunk = kHalfWay;
  const QStringList entriesBefore = entriesOf(dataFolder_);
  QStringList entriesWhileHeld;
  ProgressSeen progress;
  ModalDriver driver;
  // No notice step: one would be an unexpected dialog.
  promptAndFile(driver).then(
      [&, cancel = testing::answerProgressWindow(*files_, answer, &progress)](QWidget& dialog) {
        if (QTest::qWaitFor([this] { return files_->atGate(); })) {
          entriesWhileHeld = entriesOf(dataFolder_);
        }
        cancel(dialog);
      });
  driver.start();
  QTest::mouseClick(&button(command), Qt::LeftButton);
  QVERIFY2(driver.succeeded(), driver.report());

  QVERIFY(progress.workHeld);
  // Half the shifted copy was written when the user cancelled; it has no
  // name until just before the replace, so the folder showed nothing of it.
  QCOMPARE(entriesWhileHeld, entriesBefore);
  // The window greyed 取消 and waited for the rewrite to stop, then went.
  QVERIFY(progress.shownAfterAnswer);
  QVERIFY(!progress.cancelEnabledAfterAnswer);
  QVERIFY(progress.window.isNull());
  QCOMPARE(files_->lastStatus(), RewriteStatus::Cancelled);
  QCOMPARE(contentsOf(file_), allByteValues());
  QCOMPARE(entriesOf(dataFolder_), entriesBefore);
  verifyGuiIsBack();
}

void ProgressWindowTest::failureClosesTheWindowQuietly() {
  files_->holdAfterChunk = kHalfWay;
  files_->failAfterHold = true;
  const QStringList entriesBefore = entriesOf(dataFolder_);
  ProgressSeen progress;
  ModalDriver driver;
  promptAndFile(driver).then(testing::answerProgressWindow(*files_, std::nullopt, &progress));
  driver.start();
  QTest::mouseClick(&button(ControlId::EncryptButton), Qt::LeftButton);
  QVERIFY2(driver.succeeded(), driver.report());
  QVERIFY(progress.workHeld);
  QVERIFY(progress.window.isNull());
  QCOMPARE(files_->lastStatus(), RewriteStatus::Failed);
  QCOMPARE(contentsOf(file_), allByteValues());
  QCOMPARE(entriesOf(dataFolder_), entriesBefore);
  verifyGuiIsBack();
}

void ProgressWindowTest::clicksOnTheMainWindowDuringTheCommandDoNothing() {
  files_->holdAfterChunk = kHalfWay;
  const bool boxBefore = button(ControlId::NoticeCheckBox).isChecked();
  // Before the progress window is up, and again while it is.
  bool clickedBeforeWindow = false;
  int opened = 0;
  QTimer early;
  early.setInterval(std::chrono::milliseconds(10));
  // Blocked, with no dialog up: the command runs, its window not yet shown.
  // Not the work's hold, which a loaded disk may reach only after the window.
  connect(&early, &QTimer::timeout, [&] {
    if (!window().isEnabled() && QApplication::activeModalWidget() == nullptr) {
      early.stop();
      clickedBeforeWindow = true;
      opened += clickEveryControlAndTheCloseBox();
    }
  });
  ModalDriver driver;
  promptAndFile(driver)
      .then([&, step = testing::answerProgressWindow(*files_, std::nullopt)](QWidget& dialog) {
        static_cast<void>(QTest::qWaitFor([&] { return clickedBeforeWindow; }));
        opened += clickEveryControlAndTheCloseBox();
        step(dialog);
      })
      .then(testing::dismissNotice(Answer::ReturnKey));
  early.start();
  driver.start();
  QTest::mouseClick(&button(ControlId::EncryptButton), Qt::LeftButton);
  // The command's own dialogs came in order, and no others.
  QVERIFY2(driver.succeeded(), driver.report());
  QVERIFY(clickedBeforeWindow);
  QCOMPARE(opened, 0);
  QCOMPARE(button(ControlId::NoticeCheckBox).isChecked(), boxBefore);
  // Shifted once: no second command ran on it.
  QCOMPARE(contentsOf(file_), shifted(allByteValues(), kShiftOfAbc));
  verifyGuiIsBack();
}

void ProgressWindowTest::guiThreadHandlesTimersAndPaintsWhileTheWorkHolds_data() {
  QTest::addColumn<std::size_t>("holdAfter");
  QTest::newRow("half way") << kHalfWay;
  QTest::newRow("before the replace") << kBeforeTheReplace;
}

void ProgressWindowTest::guiThreadHandlesTimersAndPaintsWhileTheWorkHolds() {
  QFETCH(std::size_t, holdAfter);
  files_->holdAfterChunk = holdAfter;
  const PaintCounter counter(window());
  int ticksWhileHeld = 0;
  int paintsBefore = 0;
  QTimer ticker;
  ticker.setInterval(std::chrono::milliseconds(10));
  // Only a GUI thread that is free while the rewrite holds opens the gate.
  connect(&ticker, &QTimer::timeout, [&] {
    if (!files_->atGate()) {
      return;
    }
    if (++ticksWhileHeld == 1) {
      paintsBefore = counter.paints;
      window().update();
    } else if (counter.paints > paintsBefore) {
      files_->openGate();
      ticker.stop();
    }
  });
  ticker.start();
  const std::filesystem::path path = QFile::encodeName(file_).toStdString();
  const ChunkTransform shift = [](std::span<std::uint8_t> chunk) {
    shiftBytes(chunk, ShiftDirection::Encrypt, kShiftOfAbc);
  };
  const RewriteStatus status =
      app_->platform().ui().runWithProgress("正在加密", path, [&](const RewriteProgress& progress) {
        return app_->platform().files().rewriteInChunks(path, shift, progress);
      });
  QVERIFY(!files_->gaveUp());
  QCOMPARE(status, RewriteStatus::Done);
  QVERIFY(ticksWhileHeld >= 2);
  QVERIFY(counter.paints > paintsBefore);
  QCOMPARE(contentsOf(file_), shifted(allByteValues(), kShiftOfAbc));
}

void ProgressWindowTest::manyChunksPostOneUpdatePerStep() {
  constexpr std::uint64_t kChunks = 100000;
  const QueuedCallCounter counter;
  bool neverCancelled = true;
  const std::filesystem::path path = QFile::encodeName(file_).toStdString();
  const RewriteStatus status =
      app_->platform().ui().runWithProgress("正在加密", path, [&](const RewriteProgress& progress) {
        for (std::uint64_t done = 1; done <= kChunks; ++done) {
          neverCancelled = progress(done, kChunks) && neverCancelled;
        }
        return RewriteStatus::Done;
      });
  QCOMPARE(status, RewriteStatus::Done);
  QVERIFY(neverCancelled);
  // Steps 1 to kProgressSteps and the end.
  QVERIFY2(counter.calls <= kProgressSteps + 1, qPrintable(QString::number(counter.calls)));
}

void ProgressWindowTest::resultComesBackFromAnotherThread_data() {
  QTest::addColumn<int>("result");
  QTest::addColumn<bool>("throws");
  QTest::newRow("done") << static_cast<int>(RewriteStatus::Done) << false;
  QTest::newRow("cancelled") << static_cast<int>(RewriteStatus::Cancelled) << false;
  QTest::newRow("failed") << static_cast<int>(RewriteStatus::Failed) << false;
  QTest::newRow("out of memory fails") << static_cast<int>(RewriteStatus::Failed) << true;
}

void ProgressWindowTest::resultComesBackFromAnotherThread() {
  QFETCH(int, result);
  QFETCH(bool, throws);
  button(ControlId::DecryptButton).setFocus();
  std::thread::id workThread;
  const std::filesystem::path path = QFile::encodeName(file_).toStdString();
  const RewriteStatus status =
      app_->platform().ui().runWithProgress("正在解密", path, [&](const RewriteProgress& progress) {
        workThread = std::this_thread::get_id();
        if (throws) {
          throw std::bad_alloc();
        }
        static_cast<void>(progress(1, 2));
        return static_cast<RewriteStatus>(result);
      });
  QCOMPARE(status, static_cast<RewriteStatus>(result));
  QVERIFY(workThread != std::thread::id());
  QVERIFY(workThread != std::this_thread::get_id());
  verifyGuiIsBack();
  // The keyboard goes on where it was.
  QCOMPARE(window().focusWidget(), &button(ControlId::DecryptButton));
}

}  // namespace byteshift

QTEST_MAIN(byteshift::ProgressWindowTest)
#include "progress_window_test.moc"
