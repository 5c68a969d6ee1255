#include "ui/qt/long_work_qt.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <thread>

#include "ui/progress_step.h"
#include "ui/qt/progress_window_qt.h"

namespace byteshift {
namespace {

constexpr int kPercentSteps = 100;

class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// A disabled window takes no clicks or keys and refuses to close; its focus
// comes back when it is enabled again.
class InputBlock {
 public:
  explicit InputBlock(QWidget* window)
      : window_(window), focus_(window != nullptr ? window->focusWidget() : nullptr) {
    if (window_ != nullptr && window_->isEnabled()) {
      blocked_ = true;
      window_->setEnabled(false);
    }
  }
  ~InputBlock() {
    if (!blocked_ || window_.isNull()) {
      return;
    }
    window_->setEnabled(true);
    if (!focus_.isNull()) {
      focus_->setFocus();
    }
  }
  InputBlock(const InputBlock&) = delete;
  InputBlock& operator=(const InputBlock&) = delete;

 private:
  QPointer<QWidget> window_;
  QPointer<QWidget> focus_;
  bool blocked_ = false;
};

// The work on a thread of its own. Its progress reaches the GUI thread as a
// queued call to onPercent, one for each new percentage however many chunks
// there are, and its end as one to onEnd; both run in receiver's thread.
class Worker {
 public:
  Worker(const UiServices::LongWork& work, QObject& receiver, std::function<void(int)> onPercent,
         std::function<void()> onEnd)
      : thread_([this, &work, &receiver, onPercent = std::move(onPercent),
                 onEnd = std::move(onEnd)] { run(work, receiver, onPercent, onEnd); }) {}
  ~Worker() { wait(); }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Makes the progress hook answer false from now on.
  void cancel() { cancelled_ = true; }

  // Waits for the work's end and returns its result.
  RewriteStatus wait() {
    if (thread_.joinable()) {
      thread_.join();
    }
    return status_;
  }

 private:
  void run(const UiServices::LongWork& work, QObject& receiver,
           const std::function<void(int)>& onPercent, const std::function<void()>& onEnd) {
    int posted = -1;
    const RewriteProgress progress = [&](std::uint64_t done, std::uint64_t total) {
      const int percent = progressStep(done, total, kPercentSteps);
      if (percent != posted) {
        posted = percent;
        QMetaObject::invokeMethod(
            &receiver, [onPercent, percent] { onPercent(percent); }, Qt::QueuedConnection);
      }
      return !cancelled_.load();
    };
    try {
      status_ = work(progress);
    } catch (...) {
      // Out of memory, most likely. Escaping the thread it would end the
      // program; the file layer's temp file goes with its stack.
      status_ = RewriteStatus::Failed;
    }
    QMetaObject::invokeMethod(&receiver, onEnd, Qt::QueuedConnection);
  }

  std::atomic<bool> cancelled_{false};
  // Written by the thread, read after the join.
  RewriteStatus status_ = RewriteStatus::Failed;
  std::thread thread_;
};

}  // namespace

RewriteStatus runLongWork(QWidget* owner, const QString& title, const UiServices::LongWork& work) {
  const BusyCursor cursor;
  const InputBlock block(owner);
  QEventLoop loop;
  QObject receiver;
  bool ended = false;
  int percent = 0;
  std::unique_ptr<ProgressWindow> window;
  Worker worker(
      work, receiver,
      [&](int now) {
        percent = now;
        if (window) {
          window->setPercent(now);
        }
      },
      [&] {
        ended = true;
        loop.quit();
      });
  QTimer delay;
  delay.setSingleShot(true);
  delay.setTimerType(Qt::PreciseTimer);
  QObject::connect(&delay, &QTimer::timeout, [&] {
    window = std::make_unique<ProgressWindow>(owner, title, [&worker] { worker.cancel(); });
    window->setPercent(percent);
    window->show();
  });
  delay.start(kProgressWindowDelay);
  if (!ended) {
    loop.exec();
  }
  delay.stop();
  // Gone before the caller shows its notice.
  window.reset();
  return worker.wait();
}

}  // namespace byteshift
