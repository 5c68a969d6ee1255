#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <cstdio>
#include <memory>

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
#include "ui/qt/launcher_entry_qt.h"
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
constexpr int kShiftOfAbc = 3;
constexpr char kInterface[] = "com.canonical.Unity.LauncherEntry";
// The test's own signal, sent after the program's on the same connection.
constexpr char kMarkerInterface[] = "org.byteshift.Test";

// One Update signal as a dock hears it, as text: "shown 0.500" or "hidden",
// or what else it carried.
QString describe(const QString& appUri, const QVariantMap& properties) {
  if (appUri != QString::fromLatin1(kLauncherAppUri)) {
    return QStringLiteral("for %1").arg(appUri);
  }
  const QVariant visible = properties.value(QStringLiteral("progress-visible"));
  if (visible.typeId() != QMetaType::Bool) {
    return QStringLiteral("no progress-visible");
  }
  if (!visible.toBool()) {
    return properties.size() == 1 ? QStringLiteral("hidden") : QStringLiteral("hidden, and more");
  }
  const QVariant progress = properties.value(QStringLiteral("progress"));
  if (progress.typeId() != QMetaType::Double || properties.size() != 2) {
    return QStringLiteral("shown without a lone double progress");
  }
  return QStringLiteral("shown %1").arg(progress.toDouble(), 0, 'f', 3);
}

// Every launcher entry's Update on the session bus, heard as a dock hears
// it: from any sender and path, on a connection of its own.
class DockListener final : public QObject {
  Q_OBJECT

 public:
  DockListener()
      : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                           QStringLiteral("byteshift-test-dock"))) {}
  ~DockListener() override { QDBusConnection::disconnectFromBus(bus_.name()); }
  DockListener(const DockListener&) = delete;
  DockListener& operator=(const DockListener&) = delete;

  // Listening, and the bus knows it: a call answered after the match rules
  // were sent means they are in place.
  bool listen() {
    return bus_.isConnected() &&
           bus_.connect(QString(), QString(), QString::fromLatin1(kInterface),
                        QStringLiteral("Update"), this,
                        SLOT(onUpdate(QString, QVariantMap, QDBusMessage))) &&
           bus_.connect(QString(), QString(), QString::fromLatin1(kMarkerInterface),
                        QStringLiteral("Marker"), this, SLOT(onMarker(int))) &&
           bus_.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")).value();
  }

  // Waits until every signal the program sent so far has been heard: the bus
  // keeps one sender's signals in order.
  bool catchUp() {
    QDBusMessage marker = QDBusMessage::createSignal(
        QStringLiteral("/"), QString::fromLatin1(kMarkerInterface), QStringLiteral("Marker"));
    const int sent = ++markersSent_;
    marker << sent;
    return QDBusConnection::sessionBus().send(marker) &&
           QTest::qWaitFor([this, sent] { return markerHeard_ == sent; });
  }

  QStringList heard;
  // Any Update whose path is not an object path of the launcher entries.
  QStringList strayPaths;

 private slots:
  void onUpdate(const QString& appUri, const QVariantMap& properties, const QDBusMessage& message) {
    if (!message.path().startsWith(QStringLiteral("/com/canonical/unity/launcherentry/"))) {
      strayPaths << message.path();
    }
    heard << describe(appUri, properties);
  }
  void onMarker(int serial) { markerHeard_ = serial; }

 private:
  QDBusConnection bus_;
  int markersSent_ = 0;
  int markerHeard_ = 0;
};

// What is wrong with lines that should all be "shown", each a percent or
// more past the one before, the last at last; empty when nothing is.
QString notRisingTo(const QStringList& lines, const QString& last) {
  const QString all = lines.join(QStringLiteral(", "));
  if (lines.isEmpty() || lines.last() != last) {
    return QStringLiteral("not ending at %1: %2").arg(last, all);
  }
  double before = -1;
  for (const QString& line : lines) {
    bool number = false;
    const double progress = line.startsWith(QStringLiteral("shown "))
                                ? line.mid(QStringLiteral("shown ").size()).toDouble(&number)
                                : 0;
    if (!number || progress - before < 0.01 - 1e-9) {
      return QStringLiteral("not rising a percent at a time: %1").arg(all);
    }
    before = progress;
  }
  return {};
}

// What the process writes to its standard error meanwhile, where libdbus
// would complain; Qt's own messages go to the test log.
class StandardErrorCapture {
 public:
  StandardErrorCapture() : file_(std::tmpfile()), saved_(dup(STDERR_FILENO)) {
    std::fflush(stderr);
    if (file_ != nullptr) {
      dup2(fileno(file_), STDERR_FILENO);
    }
  }
  ~StandardErrorCapture() {
    restore();
    if (file_ != nullptr) {
      std::fclose(file_);
    }
  }
  StandardErrorCapture(const StandardErrorCapture&) = delete;
  StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

  // Ends the capture and returns what came.
  QByteArray finish() {
    restore();
    QByteArray text;
    if (file_ == nullptr) {
      return QByteArrayLiteral("<no capture>");
    }
    std::rewind(file_);
    char buffer[512];
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, file_)) {
      text.append(buffer, static_cast<qsizetype>(read));
    }
    return text;
  }

 private:
  void restore() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
    }
  }

  std::FILE* file_;
  int saved_;
};

}  // namespace

// The progress window's bar on the program's launcher entry, as a dock on a
// session bus of the test's own hears it; and a program that says nothing
// when there is no bus.
class LauncherEntryTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void finishedCommandShowsRisingProgressThenHidesIt_data();
  void finishedCommandShowsRisingProgressThenHidesIt();
  void cancelAndFailureHideTheProgressAtOnce_data();
  void cancelAndFailureHideTheProgressAtOnce();
  // Run without a session bus.
  void withoutASessionBusTheCommandRunsQuietly();

 private:
  QAbstractButton& button(ControlId id) { return app_->button(id); }
  ModalDriver& promptAndFile(ModalDriver& driver) {
    return driver.watchProgressWindows()
        .then(testing::answerPrompt(QStringLiteral("abc"), Answer::ReturnKey))
        .then(testing::pickFile(file_));
  }
  // The progress window's step: what the dock had heard by the time the
  // window was up and the work held, then the answer of answerProgressWindow.
  ModalDriver::Step recordWhileHeld(std::optional<Answer> answer, QStringList& heardWhileHeld);

  QString dataFolder_;
  QString file_;
  std::unique_ptr<testing::GatedWindow> app_;
  GatedFiles* files_ = nullptr;
  std::unique_ptr<DockListener> dock_;
};

void LauncherEntryTest::init() {
  app_ = std::make_unique<testing::GatedWindow>();
  QVERIFY(app_->open());
  files_ = &app_->files();
  dataFolder_ = app_->folders().dataFolder;
  file_ = app_->folders().file;
  files_->holdAfterChunk = kHalfWay;
}

void LauncherEntryTest::cleanup() {
  dock_.reset();
  app_.reset();
  files_ = nullptr;
}

ModalDriver::Step LauncherEntryTest::recordWhileHeld(std::optional<Answer> answer,
                                                     QStringList& heardWhileHeld) {
  return [this, &heardWhileHeld,
          step = testing::answerProgressWindow(*files_, answer)](QWidget& dialog) {
    if (QTest::qWaitFor([this] { return files_->atGate(); }) && dock_->catchUp()) {
      heardWhileHeld = dock_->heard;
    }
    step(dialog);
  };
}

void LauncherEntryTest::finishedCommandShowsRisingProgressThenHidesIt_data() {
  QTest::addColumn<ControlId>("command");
  QTest::addColumn<int>("shift");
  QTest::newRow("加密") << ControlId::EncryptButton << kShiftOfAbc;
  QTest::newRow("解密") << ControlId::DecryptButton << -kShiftOfAbc;
}

void LauncherEntryTest::finishedCommandShowsRisingProgressThenHidesIt() {
  QFETCH(ControlId, command);
  QFETCH(int, shift);
  dock_ = std::make_unique<DockListener>();
  QVERIFY(dock_->listen());
  QStringList heardWhileHeld;
  NoticeSeen notice;
  ModalDriver driver;
  promptAndFile(driver)
      .then(recordWhileHeld(std::nullopt, heardWhileHeld))
      .then(testing::dismissNotice(Answer::ReturnKey, &notice));
  driver.start();
  QTest::mouseClick(&button(command), Qt::LeftButton);
  QVERIFY2(driver.succeeded(), driver.report());
  QVERIFY(dock_->catchUp());

  // Up to half way by the time the window was up and the work held, for
  // the program's own desktop entry; then on to the full bar, and hidden at
  // the end.
  const QString held = notRisingTo(heardWhileHeld, QStringLiteral("shown 0.500"));
  QVERIFY2(held.isEmpty(), qPrintable(held));
  QCOMPARE(dock_->strayPaths, QStringList());
  QStringList heard = dock_->heard;
  QCOMPARE(heard.mid(0, heardWhileHeld.size()), heardWhileHeld);
  QVERIFY(!heard.isEmpty());
  QCOMPARE(heard.takeLast(), QStringLiteral("hidden"));
  const QString run = notRisingTo(heard, QStringLiteral("shown 1.000"));
  QVERIFY2(run.isEmpty(), qPrintable(run));
  QCOMPARE(notice.text, command == ControlId::EncryptButton ? QStringLiteral("加密成功！")
                                                            : QStringLiteral("解密成功！"));
  QCOMPARE(contentsOf(file_), shifted(allByteValues(), shift));
}

void LauncherEntryTest::cancelAndFailureHideTheProgressAtOnce_data() {
  // A failure holds, unanswered, and fails once let go.
  QTest::addColumn<bool>("fails");
  QTest::addColumn<Answer>("answer");
  QTest::newRow("取消") << false << Answer::CancelButton;
  QTest::newRow("Escape") << false << Answer::EscapeKey;
  QTest::newRow("close box") << false << Answer::CloseBox;
  QTest::newRow("failure") << true << Answer::CancelButton;
}

void LauncherEntryTest::cancelAndFailureHideTheProgressAtOnce() {
  QFETCH(bool, fails);
  QFETCH(Answer, answer);
  files_->failAfterHold = fails;
  dock_ = std::make_unique<DockListener>();
  QVERIFY(dock_->listen());
  const QStringList entriesBefore = entriesOf(dataFolder_);
  QStringList heardWhileHeld;
  ModalDriver driver;
  // No notice step: one would be an unexpected dialog.
  promptAndFile(driver).then(
      recordWhileHeld(fails ? std::nullopt : std::optional<Answer>(answer), heardWhileHeld));
  driver.start();
  QTest::mouseClick(&button(ControlId::EncryptButton), Qt::LeftButton);
  QVERIFY2(driver.succeeded(), driver.report());
  QVERIFY(dock_->catchUp());

  const QString held = notRisingTo(heardWhileHeld, QStringLiteral("shown 0.500"));
  QVERIFY2(held.isEmpty(), qPrintable(held));
  // Hidden at once; the chunk the work still finished showed nowhere.
  QCOMPARE(dock_->heard.join(QStringLiteral(", ")),
           (heardWhileHeld + QStringList{QStringLiteral("hidden")}).join(QStringLiteral(", ")));
  QCOMPARE(files_->lastStatus(), fails ? RewriteStatus::Failed : RewriteStatus::Cancelled);
  QCOMPARE(contentsOf(file_), allByteValues());
  QCOMPARE(entriesOf(dataFolder_), entriesBefore);
}

void LauncherEntryTest::withoutASessionBusTheCommandRunsQuietly() {
  QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
  StandardErrorCapture standardError;
  ProgressSeen progress;
  NoticeSeen notice;
  ModalDriver driver;
  promptAndFile(driver)
      .then(testing::answerProgressWindow(*files_, std::nullopt, &progress))
      .then(testing::dismissNotice(Answer::ReturnKey, &notice));
  driver.start();
  QTest::mouseClick(&button(ControlId::EncryptButton), Qt::LeftButton);
  QVERIFY2(driver.succeeded(), driver.report());
  const QByteArray written = standardError.finish();

  // The program looked for the bus at the command, and found none.
  QVERIFY(progress.workHeld);
  QVERIFY(!QDBusConnection::sessionBus().isConnected());
  QCOMPARE(written, QByteArray());
  QCOMPARE(notice.text, QStringLiteral("加密成功！"));
  QCOMPARE(contentsOf(file_), shifted(allByteValues(), kShiftOfAbc));
}

}  // namespace byteshift

QTEST_MAIN(byteshift::LauncherEntryTest)
#include "launcher_entry_test.moc"
