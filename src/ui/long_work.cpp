#include "ui/long_work.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "ui/progress_text.h"
#include "ui/time_left_estimate.h"

namespace byteshift {
namespace {

// Runs its action however the scope is left.
template <typename Action>
class AtExit {
 public:
  explicit AtExit(Action action) : action_(std::move(action)) {}
  ~AtExit() { action_(); }
  AtExit(const AtExit&) = delete;
  AtExit& operator=(const AtExit&) = delete;

 private:
  Action action_;
};

// The worker, joined however the run is left. Cancelled first, so that a
// run left early waits only for the chunk in hand.
class WorkerThread {
 public:
  explicit WorkerThread(std::atomic<bool>& cancelled) : cancelled_(cancelled) {}
  ~WorkerThread() {
    if (thread_.joinable()) {
      cancelled_ = true;
      thread_.join();
    }
  }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  void start(const ThreadStarter& starter, std::function<void()> body) {
    thread_ = starter(std::move(body));
  }

 private:
  std::atomic<bool>& cancelled_;
  std::thread thread_;
};

std::string fileNameLine(const std::filesystem::path& file) {
  const std::u8string name = file.filename().u8string();
  return shortenFileName(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()),
                         kFileNameWidth);
}

// The window's lines that name the file under way: its name, and for a
// batch where it stands among the files.
struct FileLines {
  std::string name;
  std::string counter;
};

// The one file of a single rewrite, known before it starts.
struct OneFile {
  std::string name;
};

// One run, of a batch or of one file. The worker and the GUI thread share
// the atomics, and the file lines behind their lock; everything else the
// worker tells the GUI thread goes through the toolkit's posts.
class LongWorkRun {
 public:
  LongWorkRun(LongWorkToolkit& toolkit, std::string_view title, const UiServices::BatchWork& work,
              const SteadyClockSource& clock, std::optional<OneFile> oneFile)
      : toolkit_(toolkit), title_(title), work_(work), clock_(clock), batch_(!oneFile) {
    if (oneFile) {
      // Its name shows from the start, and every report is of it.
      lines_.name = std::move(oneFile->name);
      positionKnown_ = true;
      lastCount_ = 1;
    }
  }

  RewriteStatus run(const ThreadStarter& starter);

 private:
  // On the worker thread.
  void workOnWorker() noexcept;
  bool onProgress(const BatchPosition& at);
  bool movedToAnotherFile(const BatchPosition& at);
  // On the GUI thread.
  void showUntilEnd();
  void startTimer(std::chrono::milliseconds delay, const std::function<void()>& onTimeout);
  void onTimer();
  void onStep();
  void onEnd();
  void onDelay();
  void onDetailTick();
  void showDetail(std::chrono::steady_clock::time_point now);
  void showFileLines();
  FileLines fileLinesNow();
  void cancel();
  void closeWindow();

  LongWorkToolkit& toolkit_;
  const std::string_view title_;
  const UiServices::BatchWork& work_;
  const SteadyClockSource& clock_;
  // A batch's window has the counter line.
  const bool batch_;

  std::atomic<bool> cancelled_{false};
  std::atomic<bool> workEnded_{false};
  std::atomic<int> step_{0};
  // A step call is on its way; the worker posts no other until it has run.
  std::atomic<bool> stepCallWaiting_{false};
  // The latest figures, for the line under the bar, which reads them at its
  // own pace. Each read on its own: a total a report older than done only
  // puts the estimate off by one chunk.
  std::atomic<bool> reported_{false};
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> total_{0};
  // The lines of the file under way, written by the worker as it moves to
  // another; linesChanges_ counts the writes, so that the GUI thread reads
  // them only after one.
  std::mutex linesMutex_;
  FileLines lines_;
  std::atomic<unsigned> linesChanges_{0};
  // The worker's own.
  int lastStep_ = 0;
  bool positionKnown_ = false;
  std::size_t lastIndex_ = 0;
  std::size_t lastCount_ = 0;
  // Written by the worker, read once it is joined.
  RewriteStatus result_ = RewriteStatus::Failed;
  // The GUI thread's own.
  bool ended_ = false;
  // The timer's call, and when it is due by the run's clock.
  const std::function<void()>* timerCall_ = nullptr;
  std::chrono::steady_clock::time_point timerDue_;
  bool windowShown_ = false;
  int shownStep_ = 0;
  unsigned shownLinesChanges_ = 0;
  FileLines shownLines_;
  std::chrono::steady_clock::time_point shownAt_;
  TimeLeftEstimate estimate_;
  std::string shownDetail_;

  // What the toolkit calls back; they live as long as the run.
  const std::function<void()> timeoutCall_{[this] { onTimer(); }};
  const std::function<void()> stepCall_{[this] { onStep(); }};
  const std::function<void()> endCall_{[this] { onEnd(); }};
  const std::function<void()> delayCall_{[this] { onDelay(); }};
  const std::function<void()> detailCall_{[this] { onDetailTick(); }};
  const std::function<void()> cancelCall_{[this] { cancel(); }};
};

RewriteStatus LongWorkRun::run(const ThreadStarter& starter) {
  {
    WorkerThread worker(cancelled_);
    try {
      worker.start(starter, [this] { workOnWorker(); });
    } catch (...) {
      // No thread to be had: nothing was shown and the file was not touched.
      return RewriteStatus::Failed;
    }
    showUntilEnd();
  }
  return result_;
}

void LongWorkRun::workOnWorker() noexcept {
  try {
    result_ = work_([this](const BatchPosition& at) { return onProgress(at); });
  } catch (...) {
    // Out of memory, most likely. Escaping the thread it would end the
    // program; the file layer's temp file goes with its stack.
    result_ = RewriteStatus::Failed;
  }
  workEnded_ = true;
  toolkit_.post(endCall_);
}

bool LongWorkRun::onProgress(const BatchPosition& at) {
  done_ = at.doneBytes;
  total_ = at.totalBytes;
  reported_ = true;
  bool changed = movedToAnotherFile(at);
  const int step = progressStep(at.doneBytes, at.totalBytes);
  if (step != lastStep_) {
    lastStep_ = step;
    step_ = step;
    changed = true;
  }
  // One step call on its way at a time, which reads the latest step and
  // lines when it runs: a fast rewrite then never fills the GUI thread's
  // queue, where a waiting post holds back its timer, its paints and the
  // user's input.
  if (changed && !stepCallWaiting_.exchange(true)) {
    toolkit_.post(stepCall_);
  }
  // Also asked once more after the last chunk is on disk; a cancel then
  // still keeps the file as it was.
  return !cancelled_;
}

bool LongWorkRun::movedToAnotherFile(const BatchPosition& at) {
  if (positionKnown_ && at.index == lastIndex_ && at.count == lastCount_) {
    return false;
  }
  positionKnown_ = true;
  lastIndex_ = at.index;
  lastCount_ = at.count;
  // Made here, once a file, so that the GUI thread only copies them.
  FileLines lines{fileNameLine(at.file), fileCounterLine(std::uint64_t{at.index} + 1, at.count)};
  {
    const std::lock_guard lock(linesMutex_);
    lines_ = std::move(lines);
  }
  ++linesChanges_;
  return true;
}

void LongWorkRun::showUntilEnd() {
  // Undone in reverse: the timer, then the main window's input, then the
  // progress window, so that the activation returns to the main window as
  // its modal window goes.
  const AtExit window([this] { closeWindow(); });
  toolkit_.blockInput();
  const AtExit input([this] { toolkit_.unblockInput(); });
  startTimer(kProgressWindowDelay, delayCall_);
  const AtExit timer([this] {
    timerCall_ = nullptr;
    toolkit_.stopTimer();
  });
  if (!ended_) {
    toolkit_.runLoop(cancelCall_);
  }
}

void LongWorkRun::startTimer(std::chrono::milliseconds delay,
                             const std::function<void()>& onTimeout) {
  timerCall_ = &onTimeout;
  timerDue_ = clock_() + delay;
  toolkit_.startTimer(delay, timeoutCall_);
}

void LongWorkRun::onTimer() {
  if (const std::function<void()>* call = std::exchange(timerCall_, nullptr)) {
    (*call)();
  }
}

void LongWorkRun::onStep() {
  // Cleared before the step is read, so that a step stored after the read
  // posts again.
  stepCallWaiting_ = false;
  const int step = step_;
  if (windowShown_) {
    showFileLines();
  }
  if (windowShown_ && step != shownStep_) {
    shownStep_ = step;
    toolkit_.setWindowStep(step);
  }
  // A toolkit may hold its timer back while posts keep coming, as Windows
  // makes WM_TIMER only once no posted message waits; the steps then keep
  // the time.
  if (timerCall_ != nullptr && clock_() >= timerDue_) {
    toolkit_.stopTimer();
    onTimer();
  }
}

void LongWorkRun::onEnd() {
  ended_ = true;
  toolkit_.stopLoop();
}

void LongWorkRun::onDelay() {
  // Work that is through needs no window, even while its end is on its way.
  if (ended_ || workEnded_) {
    return;
  }
  // Without a window the work goes on; it just cannot be cancelled.
  shownLinesChanges_ = linesChanges_;
  shownLines_ = fileLinesNow();
  windowShown_ = toolkit_.showWindow(
      title_, shownLines_.name,
      batch_ ? std::optional<std::string_view>(shownLines_.counter) : std::nullopt, cancelCall_);
  if (!windowShown_) {
    return;
  }
  shownAt_ = clock_();
  showDetail(shownAt_);
  shownStep_ = step_;
  toolkit_.setWindowStep(shownStep_);
  if (cancelled_) {
    toolkit_.greyCancel();
  }
  startTimer(kDetailRefresh, detailCall_);
}

void LongWorkRun::onDetailTick() {
  if (!windowShown_) {
    return;
  }
  showDetail(clock_());
  startTimer(kDetailRefresh, detailCall_);
}

void LongWorkRun::showDetail(std::chrono::steady_clock::time_point now) {
  // Before the first figures there is nothing true to say.
  if (!reported_) {
    return;
  }
  const std::uint64_t done = done_;
  const std::uint64_t total = total_;
  // Fed from the window's first tick on, so that the estimate has seen the
  // pace by the time the line shows.
  estimate_.add(now, done, total);
  if (now - shownAt_ < kDetailDelay) {
    return;
  }
  std::string detail = progressDetailLine(done, total, estimate_.left(now));
  if (detail != shownDetail_) {
    shownDetail_ = std::move(detail);
    toolkit_.setWindowDetail(shownDetail_);
  }
}

void LongWorkRun::showFileLines() {
  // Read before the lines: a change stored after the read is seen again.
  const unsigned changes = linesChanges_;
  if (changes == shownLinesChanges_) {
    return;
  }
  shownLinesChanges_ = changes;
  FileLines lines = fileLinesNow();
  if (lines.name != shownLines_.name) {
    toolkit_.setWindowFileName(lines.name);
  }
  if (batch_ && lines.counter != shownLines_.counter) {
    toolkit_.setWindowCounter(lines.counter);
  }
  shownLines_ = std::move(lines);
}

FileLines LongWorkRun::fileLinesNow() {
  const std::lock_guard lock(linesMutex_);
  return lines_;
}

void LongWorkRun::cancel() {
  if (!cancelled_.exchange(true) && windowShown_) {
    toolkit_.greyCancel();
  }
}

void LongWorkRun::closeWindow() {
  if (windowShown_) {
    windowShown_ = false;
    toolkit_.destroyWindow();
  }
}

}  // namespace

std::thread startThread(std::function<void()> body) { return std::thread(std::move(body)); }

std::string widestFileNameLine() {
  // A CJK character takes two of the name's columns.
  std::string line;
  for (std::size_t column = 0; column + 2 <= kFileNameWidth; column += 2) {
    line += "文";
  }
  return line;
}

std::string widestCounterLine() {
  constexpr std::uint64_t kMostFiles = 4294967295;
  return fileCounterLine(kMostFiles, kMostFiles);
}

std::string widestDetailLine() {
  // The most digits a size shows, and the longest time short of days.
  constexpr std::uint64_t kMostDigits = (std::uint64_t{1} << 40) - 1;  // 1023.9 GB
  constexpr std::chrono::seconds kLongestTime = std::chrono::hours(23) + std::chrono::minutes(59);
  return progressDetailLine(kMostDigits, kMostDigits, kLongestTime);
}

std::chrono::steady_clock::time_point steadyClockNow() { return std::chrono::steady_clock::now(); }

RewriteStatus runLongWork(LongWorkToolkit& toolkit, std::string_view title,
                          const std::filesystem::path& file, const UiServices::LongWork& work,
                          const ThreadStarter& start, const SteadyClockSource& clock) {
  // A batch of this one file, which every report is of.
  const UiServices::BatchWork oneFile = [&work](const BatchProgress& progress) {
    BatchPosition at;
    at.count = 1;
    return work([&](std::uint64_t done, std::uint64_t total) {
      at.doneBytes = done;
      at.totalBytes = total;
      return progress(at);
    });
  };
  LongWorkRun run(toolkit, title, oneFile, clock, OneFile{fileNameLine(file)});
  return run.run(start);
}

RewriteStatus runBatchLongWork(LongWorkToolkit& toolkit, std::string_view title,
                               const UiServices::BatchWork& work, const ThreadStarter& start,
                               const SteadyClockSource& clock) {
  LongWorkRun run(toolkit, title, work, clock, std::nullopt);
  return run.run(start);
}

}  // namespace byteshift
