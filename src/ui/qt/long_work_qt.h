#pragma once

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "ui/long_work.h"
#include "ui/taskbar_entry.h"

namespace byteshift {

class ProgressWindow;

// The long-work runner's toolkit on Qt Widgets, for one run: queued calls to
// an object of the GUI thread, a QEventLoop, a QTimer, the owner disabled
// under the busy cursor, and a ProgressWindow owned by owner (which may be
// null), its bar also on the taskbar entry (which may be null) until the run
// ends or is cancelled.
class QtLongWorkToolkit final : public LongWorkToolkit {
 public:
  QtLongWorkToolkit(QWidget* owner, TaskbarEntry* taskbar);
  ~QtLongWorkToolkit() override;
  QtLongWorkToolkit(const QtLongWorkToolkit&) = delete;
  QtLongWorkToolkit& operator=(const QtLongWorkToolkit&) = delete;

  void post(const std::function<void()>& call) override;
  void runLoop(const std::function<void()>& onQuit) override;
  void stopLoop() override;
  void startTimer(std::chrono::milliseconds delay, const std::function<void()>& onTimeout) override;
  void stopTimer() override;
  void blockInput() override;
  void unblockInput() override;
  bool showWindow(std::string_view title, std::string_view fileName,
                  std::optional<std::string_view> counter,
                  const std::function<void()>& onCancel) override;
  void setWindowStep(int step) override;
  void setWindowFileName(std::string_view fileName) override;
  void setWindowCounter(std::string_view counter) override;
  void setWindowDetail(std::string_view detail) override;
  void greyCancel() override;
  void destroyWindow() override;

 private:
  class InputBlock;

  QPointer<QWidget> owner_;
  // Queued calls to it run on the GUI thread; those still queued go with it.
  QObject receiver_;
  QEventLoop loop_;
  bool stopped_ = false;
  QTimer timer_;
  const std::function<void()>* onTimeout_ = nullptr;
  std::unique_ptr<InputBlock> block_;
  std::unique_ptr<ProgressWindow> window_;
  TaskbarEntry* taskbarEntry_;
  // While the window is up.
  std::optional<TaskbarFollower> taskbar_;
};

}  // namespace byteshift
