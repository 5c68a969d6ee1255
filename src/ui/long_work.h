#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "ui/ui_services.h"

namespace byteshift {

// Work that ends sooner than this shows no progress window at all.
inline constexpr std::chrono::milliseconds kProgressWindowDelay{500};

// The line under the bar is looked at no more often than this: a few changes
// a second are all a reader can follow.
inline constexpr std::chrono::milliseconds kDetailRefresh{250};

// The bar runs from 0 to this on every platform: finer than a pixel of it at
// any DPI, and still few posts to the GUI thread for a whole run.
inline constexpr int kProgressSteps = 1000;

// Where the bar stands when done of total bytes are through: kProgressSteps
// once all are, and for an empty file. Whole numbers only, so that every
// platform puts it at the same step.
constexpr int progressStep(std::uint64_t done, std::uint64_t total) {
  if (total == 0 || done >= total) {
    return kProgressSteps;
  }
  // done * kProgressSteps must fit; beyond 18 PB both drop their low bits.
  constexpr std::uint64_t kExactUpTo = std::numeric_limits<std::uint64_t>::max() / kProgressSteps;
  while (total > kExactUpTo) {
    done >>= 1;
    total >>= 1;
  }
  // Short of the end, short of full.
  return std::min(static_cast<int>(done * kProgressSteps / total), kProgressSteps - 1);
}

// What the long-work runner needs of a GUI toolkit, for one run. Every call
// but post comes on the GUI thread.
class LongWorkToolkit {
 public:
  virtual ~LongWorkToolkit() = default;

  // From the worker thread: has call run on the GUI thread, inside runLoop,
  // in the order of the posts. The call lives until the run is over, so only
  // a reference need travel. No post is ever lost: a full queue is waited on.
  virtual void post(const std::function<void()>& call) = 0;

  // Handles the GUI thread's events, the posted calls and the timer among
  // them, until one of them calls stopLoop. A request to end the program that
  // arrives meanwhile calls onQuit, and is passed on once the loop is over.
  virtual void runLoop(const std::function<void()>& onQuit) = 0;
  virtual void stopLoop() = 0;

  // Calls onTimeout once, from runLoop, after delay, unless stopTimer comes
  // first; later, it may be, while posted calls wait. onTimeout may start the
  // timer again; it lives until the run is over.
  virtual void startTimer(std::chrono::milliseconds delay,
                          const std::function<void()>& onTimeout) = 0;
  virtual void stopTimer() = 0;

  // From blockInput to unblockInput the main window takes no input and will
  // not close, and the cursor shows that the program is busy. Afterwards the
  // keyboard focus is back where it was.
  virtual void blockInput() = 0;
  virtual void unblockInput() = 0;

  // Shows the progress window: modal, owned by and centred on the main
  // window, captioned title; a line with fileName, for a batch a line with
  // counter under it, then title again over a bar from 0 to kProgressSteps,
  // naming it for screen readers; an empty line under the bar for
  // setWindowDetail; and one 取消 that, like Esc and the close box, calls
  // onCancel (which lives until destroyWindow). Every line has room for the
  // widest text the runner gives it. False if it could not be made.
  virtual bool showWindow(std::string_view title, std::string_view fileName,
                          std::optional<std::string_view> counter,
                          const std::function<void()>& onCancel) = 0;
  virtual void setWindowStep(int step) = 0;
  // The name line, as the batch moves to its next file.
  virtual void setWindowFileName(std::string_view fileName) = 0;
  // The counter line of a batch's window.
  virtual void setWindowCounter(std::string_view counter) = 0;
  // The line under the bar: how much is done and how long is left.
  virtual void setWindowDetail(std::string_view detail) = 0;
  // Shows that the cancel was taken while the work finishes its chunk.
  virtual void greyCancel() = 0;
  virtual void destroyWindow() = 0;
};

// Starts body on a thread of its own, or throws as std::thread does when no
// thread can be made. Replaceable so that tests can refuse.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;
std::thread startThread(std::function<void()> body);

// The widest texts the runner gives the window's name line, the counter line
// (for a batch of up to 4,294,967,295 files) and the line under the bar, for
// a toolkit to size them by.
std::string widestFileNameLine();
std::string widestCounterLine();
std::string widestDetailLine();

// What the runner reads the time from. Replaceable so that tests need no real
// time.
using SteadyClockSource = std::function<std::chrono::steady_clock::time_point()>;
std::chrono::steady_clock::time_point steadyClockNow();

// UiServices::runWithProgress over a toolkit. The work runs on a worker
// thread; its progress hook posts the bar's step only when it changes, one
// call at a time (which shows the latest step), and answers false once 取消
// was used or the program was asked to end. The main window is blocked for
// the whole run; the progress window shows if the run lasts
// kProgressWindowDelay, names file (shortened in the middle), and is gone by
// the time this returns. Once it has been up kDetailDelay, the line
// under the bar tells the bytes done and the time left, from the figures the
// hook heard; it changes at most every kDetailRefresh. The delay and the
// refresh keep to the clock even while the toolkit's timer is held back by
// the steps' posts: a step that finds the timer due runs it. A worker that
// cannot start, or work that throws, fails the run quietly.
RewriteStatus runLongWork(LongWorkToolkit& toolkit, std::string_view title,
                          const std::filesystem::path& file, const UiServices::LongWork& work,
                          const ThreadStarter& start = startThread,
                          const SteadyClockSource& clock = steadyClockNow);

// UiServices::runBatchWithProgress over a toolkit: runLongWork for a whole
// batch, of which runLongWork is the one-file case. The bar, the bytes and
// the time left are those of the whole batch; the name line names the file
// the hook last told of (shortened in the middle) and the counter line counts
// it, both changing as the hook tells of the next file. Until the first
// report both lines are empty.
RewriteStatus runBatchLongWork(LongWorkToolkit& toolkit, std::string_view title,
                               const UiServices::BatchWork& work,
                               const ThreadStarter& start = startThread,
                               const SteadyClockSource& clock = steadyClockNow);

}  // namespace byteshift
