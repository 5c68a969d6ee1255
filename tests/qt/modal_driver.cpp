#include "modal_driver.h"

#include <QApplication>
#include <QDialog>

#include "ui/qt/progress_window_qt.h"

namespace byteshift::testing {
namespace {

using std::chrono_literals::operator""ms;

constexpr auto kPollInterval = 10ms;
// Far beyond what a step needs, even under the sanitizers; only a hang hits it.
constexpr qint64 kStuckAfterMs = 10000;

}  // namespace

ModalDriver::ModalDriver() {
  poller_.setInterval(kPollInterval);
  QObject::connect(&poller_, &QTimer::timeout, [this] { poll(); });
}

ModalDriver& ModalDriver::then(Step step) {
  steps_.push_back(std::move(step));
  return *this;
}

ModalDriver& ModalDriver::watchProgressWindows() {
  watchProgressWindows_ = true;
  return *this;
}

void ModalDriver::start() {
  sinceLastStep_.start();
  poller_.start();
}

QByteArray ModalDriver::report() const {
  QStringList lines = errors_;
  if (!steps_.empty()) {
    lines << QStringLiteral("%1 dialog(s) never came after %2 step(s) ran")
                 .arg(steps_.size())
                 .arg(stepsRun_);
  }
  return lines.join(QStringLiteral("; ")).toUtf8();
}

void ModalDriver::poll() {
  QWidget* dialog = QApplication::activeModalWidget();
  if (dialog == nullptr ||
      (!watchProgressWindows_ && dynamic_cast<ProgressWindow*>(dialog) != nullptr)) {
    return;
  }
  if (!handled(dialog)) {
    handled_.emplace_back(dialog);
    if (steps_.empty()) {
      errors_ << QStringLiteral("unexpected %1 \"%2\"")
                     .arg(QString::fromLatin1(dialog->metaObject()->className()),
                          dialog->windowTitle());
      closeStuck(*dialog);
      return;
    }
    runNextStep(*dialog);
    return;
  }
  if (sinceLastStep_.hasExpired(kStuckAfterMs)) {
    errors_ << QStringLiteral("dialog \"%1\" stayed open").arg(dialog->windowTitle());
    closeStuck(*dialog);
  }
}

void ModalDriver::runNextStep(QWidget& dialog) {
  Step step = std::move(steps_.front());
  steps_.pop_front();
  ++stepsRun_;
  sinceLastStep_.restart();
  // Run from a timer of its own, so this poller keeps watching for a dialog
  // that the step itself may open.
  QTimer::singleShot(0, &dialog, [step = std::move(step), &dialog] { step(dialog); });
}

void ModalDriver::closeStuck(QWidget& dialog) {
  sinceLastStep_.restart();
  if (auto* modal = qobject_cast<QDialog*>(&dialog)) {
    modal->reject();
  } else {
    dialog.close();
  }
}

bool ModalDriver::handled(const QWidget* dialog) const {
  return std::any_of(handled_.begin(), handled_.end(),
                     [dialog](const QPointer<QWidget>& seen) { return seen == dialog; });
}

}  // namespace byteshift::testing
