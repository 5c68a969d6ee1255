#pragma once

namespace byteshift {

// The program's entry on the desktop's taskbar, which can show a bar: the
// main window's button on Windows, the launcher entry that a Linux dock or
// task manager shows for the program's desktop file.
class TaskbarEntry {
 public:
  virtual ~TaskbarEntry() = default;
  // The bar at step of kProgressSteps, shown.
  virtual void showProgress(int step) = 0;
  // No bar.
  virtual void clearProgress() = 0;
};

// The taskbar entry's bar gains a step only this far from the last one it
// showed (1 %): finer is below a pixel of a taskbar, and on Linux each change
// is a message to every dock on the session bus.
inline constexpr int kTaskbarStepChange = 10;

// When the taskbar entry shows the progress window's bar, for one window:
// from the first step on, each step kTaskbarStepChange or more from the last
// one shown, and the full bar; then nothing once stop comes (the cancel taken
// or the window gone), and the entry is cleared if it showed anything.
class TaskbarFollower {
 public:
  // entry may be null: there is no taskbar to show on.
  explicit TaskbarFollower(TaskbarEntry* entry) : entry_(entry) {}
  ~TaskbarFollower() { stop(); }
  TaskbarFollower(const TaskbarFollower&) = delete;
  TaskbarFollower& operator=(const TaskbarFollower&) = delete;

  // The progress window's bar is at step.
  void step(int step);
  void stop();

 private:
  TaskbarEntry* entry_;
  bool stopped_ = false;
  bool showing_ = false;
  int shownStep_ = 0;
};

}  // namespace byteshift
