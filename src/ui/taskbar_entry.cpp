#include "ui/taskbar_entry.h"

#include <cstdlib>

#include "ui/long_work.h"

namespace byteshift {

void TaskbarFollower::step(int step) {
  if (entry_ == nullptr || stopped_) {
    return;
  }
  const bool worthShowing = !showing_ || std::abs(step - shownStep_) >= kTaskbarStepChange ||
                            (step == kProgressSteps && shownStep_ != kProgressSteps);
  if (!worthShowing) {
    return;
  }
  showing_ = true;
  shownStep_ = step;
  entry_->showProgress(step);
}

void TaskbarFollower::stop() {
  if (entry_ != nullptr && showing_) {
    entry_->clearProgress();
  }
  stopped_ = true;
  showing_ = false;
}

}  // namespace byteshift
