#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <deque>
#include <functional>
#include <vector>

namespace byteshift::testing {

// Answers the modal dialogs that the code under test opens, one step per
// dialog, in order. Steps run inside the dialog's own event loop, so they act
// and record; the test asserts after the blocking call has returned.
//
// So that no test can hang, a dialog nobody expected is closed, and so is one
// that stays open long after its step ran; both count as errors.
class ModalDriver {
 public:
  using Step = std::function<void(QWidget& dialog)>;

  ModalDriver();
  ModalDriver(const ModalDriver&) = delete;
  ModalDriver& operator=(const ModalDriver&) = delete;

  // Adds the step for the next dialog.
  ModalDriver& then(Step step);

  // Makes the progress window of a long command a dialog like the others,
  // with a step of its own. Otherwise it is passed over: whether a command
  // lasts long enough to show one depends on how busy the machine is.
  ModalDriver& watchProgressWindows();

  // Starts watching; call right before the call that blocks.
  void start();

  // Every step ran and nothing went wrong.
  bool succeeded() const { return steps_.empty() && errors_.isEmpty(); }
  // What went wrong, for the failure message.
  QByteArray report() const;

 private:
  void poll();
  void runNextStep(QWidget& dialog);
  void closeStuck(QWidget& dialog);
  bool handled(const QWidget* dialog) const;

  QTimer poller_;
  std::deque<Step> steps_;
  std::vector<QPointer<QWidget>> handled_;
  QElapsedTimer sinceLastStep_;
  int stepsRun_ = 0;
  bool watchProgressWindows_ = false;
  QStringList errors_;
};

// The nth widget of type T inside dialog, or null.
template <typename T>
T* findIn(QWidget& dialog, int index = 0) {
  const QList<T*> found = dialog.findChildren<T*>();
  return index < found.size() ? found.at(index) : nullptr;
}

}  // namespace byteshift::testing
