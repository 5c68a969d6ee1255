#include "ui/qt/long_work_qt.h"

#include <QApplication>

#include "ui/qt/progress_window_qt.h"
#include "ui/qt/utf8_text_qt.h"

namespace byteshift {

// The busy cursor, and the window disabled: it takes no clicks or keys and
// refuses to close. Its focus comes back when it is enabled again.
class QtLongWorkToolkit::InputBlock {
 public:
  explicit InputBlock(QWidget* window)
      : window_(window), focus_(window != nullptr ? window->focusWidget() : nullptr) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    if (window_ != nullptr && window_->isEnabled()) {
      blocked_ = true;
      window_->setEnabled(false);
    }
  }
  ~InputBlock() {
    if (blocked_ && !window_.isNull()) {
      window_->setEnabled(true);
      if (!focus_.isNull()) {
        focus_->setFocus();
      }
    }
    QApplication::restoreOverrideCursor();
  }
  InputBlock(const InputBlock&) = delete;
  InputBlock& operator=(const InputBlock&) = delete;

 private:
  QPointer<QWidget> window_;
  QPointer<QWidget> focus_;
  bool blocked_ = false;
};

QtLongWorkToolkit::QtLongWorkToolkit(QWidget* owner, TaskbarEntry* taskbar)
    : owner_(owner), taskbarEntry_(taskbar) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, &receiver_, [this] {
    if (onTimeout_ != nullptr) {
      (*onTimeout_)();
    }
  });
}

QtLongWorkToolkit::~QtLongWorkToolkit() = default;

void QtLongWorkToolkit::post(const std::function<void()>& call) {
  QMetaObject::invokeMethod(
      &receiver_, [&call] { call(); }, Qt::QueuedConnection);
}

void QtLongWorkToolkit::runLoop(const std::function<void()>& onQuit) {
  if (stopped_) {
    return;
  }
  loop_.exec();
  // Ended without stopLoop: the application is quitting, which also ends
  // every loop it runs from here on, so the run can only wait for the work.
  if (!stopped_) {
    onQuit();
  }
}

void QtLongWorkToolkit::stopLoop() {
  stopped_ = true;
  loop_.quit();
}

void QtLongWorkToolkit::startTimer(std::chrono::milliseconds delay,
                                   const std::function<void()>& onTimeout) {
  onTimeout_ = &onTimeout;
  timer_.start(delay);
}

void QtLongWorkToolkit::stopTimer() { timer_.stop(); }

void QtLongWorkToolkit::blockInput() { block_ = std::make_unique<InputBlock>(owner_.data()); }

void QtLongWorkToolkit::unblockInput() { block_.reset(); }

bool QtLongWorkToolkit::showWindow(std::string_view title, std::string_view fileName,
                                   std::optional<std::string_view> counter,
                                   const std::function<void()>& onCancel) {
  window_ = std::make_unique<ProgressWindow>(
      owner_.data(), toQString(title), toQString(fileName),
      counter ? std::optional<QString>(toQString(*counter)) : std::nullopt, onCancel);
  window_->show();
  taskbar_.emplace(taskbarEntry_);
  return true;
}

void QtLongWorkToolkit::setWindowStep(int step) {
  if (window_) {
    window_->setStep(step);
  }
  if (taskbar_) {
    taskbar_->step(step);
  }
}

void QtLongWorkToolkit::setWindowFileName(std::string_view fileName) {
  if (window_) {
    window_->setFileName(toQString(fileName));
  }
}

void QtLongWorkToolkit::setWindowCounter(std::string_view counter) {
  if (window_) {
    window_->setCounter(toQString(counter));
  }
}

void QtLongWorkToolkit::setWindowDetail(std::string_view detail) {
  if (window_) {
    window_->setDetail(toQString(detail));
  }
}

void QtLongWorkToolkit::greyCancel() {
  if (window_) {
    window_->greyCancel();
  }
  // The work only finishes its chunk now: the dock no longer says it runs.
  if (taskbar_) {
    taskbar_->stop();
  }
}

void QtLongWorkToolkit::destroyWindow() {
  taskbar_.reset();
  window_.reset();
}

}  // namespace byteshift
