#include "ui/long_work.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "ui/progress_text.h"
#include "ui/time_left_estimate.h"

namespace byteshift {
namespace {

using Log = std::vector<std::string>;

// Far beyond any step here; only a run that stopped listening reaches it.
constexpr std::chrono::seconds kStepLimit{10};

// A toolkit whose GUI thread is the test's own. runLoop runs, in order, the
// posted calls and the events the work asks for from the worker: the delay
// running out, a click on 取消, a request to quit. Every call the runner
// makes on the GUI thread is logged.
class ScriptedToolkit final : public LongWorkToolkit {
 public:
  // What the runner asked for; read it on the GUI thread, or through logNow.
  Log log;
  bool windowCanBeMade = true;
  bool windowOpen = false;
  std::string shownFileName;
  // The counter line the window was made with; none for one file.
  std::optional<std::string> shownCounter;
  std::thread::id loopThread;

  // From the work: runs action on the GUI thread, after whatever was posted
  // before, and returns once it has run.
  void onGuiThread(const std::function<void()>& action) {
    std::unique_lock lock(mutex_);
    bool ran = false;
    events_.emplace_back([&] {
      action();
      const std::lock_guard done(mutex_);
      ran = true;
      changed_.notify_all();
    });
    changed_.notify_all();
    EXPECT_TRUE(changed_.wait_for(lock, kStepLimit, [&] { return ran; }))
        << "the GUI thread stopped handling events";
  }

  // From the work: returns once what was posted has run.
  void handled() {
    onGuiThread([] {});
  }

  // From the work: the log as it stands, once what was posted has arrived.
  Log logNow() {
    Log now;
    onGuiThread([&] { now = log; });
    return now;
  }

  void fireTimer() {
    onGuiThread([this] { fire(); });
  }
  void clickCancel() {
    onGuiThread([this] {
      if (onCancel_ != nullptr) {
        (*onCancel_)();
      }
    });
  }
  void requestQuit() {
    onGuiThread([this] {
      if (onQuit_ != nullptr) {
        (*onQuit_)();
      }
    });
  }
  // From the work: the delay runs out just ahead of the next post's call,
  // as a timer may while the work's end is on its way.
  void fireTimerAheadOfNextPost() {
    const std::lock_guard lock(mutex_);
    timerAheadOfNextPost_ = true;
  }

  // From the work: runs action while the GUI thread is busy with something
  // else, so that whatever action posts waits.
  void whileGuiThreadBusy(const std::function<void()>& action) {
    {
      const std::lock_guard lock(mutex_);
      busy_ = true;
      events_.emplace_back([this] {
        std::unique_lock wait(mutex_);
        changed_.wait(wait, [this] { return !busy_; });
      });
      changed_.notify_all();
    }
    action();
    const std::lock_guard lock(mutex_);
    busy_ = false;
    changed_.notify_all();
  }

  int posts() const {
    const std::lock_guard lock(mutex_);
    return posts_;
  }
  // The most posted calls that have waited at once.
  int mostWaiting() const {
    const std::lock_guard lock(mutex_);
    return mostWaiting_;
  }

  void post(const std::function<void()>& call) override {
    const std::lock_guard lock(mutex_);
    ++posts_;
    mostWaiting_ = std::max(mostWaiting_, ++waiting_);
    if (timerAheadOfNextPost_) {
      timerAheadOfNextPost_ = false;
      events_.emplace_back([this] { fire(); });
    }
    events_.emplace_back([this, &call] {
      {
        const std::lock_guard running(mutex_);
        --waiting_;
      }
      call();
    });
    changed_.notify_all();
  }

  void runLoop(const std::function<void()>& onQuit) override {
    log.emplace_back("loop");
    loopThread = std::this_thread::get_id();
    onQuit_ = &onQuit;
    while (!stopped_) {
      std::function<void()> next;
      {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, kStepLimit, [this] { return !events_.empty(); })) {
          ADD_FAILURE() << "the run never ended";
          break;
        }
        next = std::move(events_.front());
        events_.pop_front();
      }
      next();
    }
    onQuit_ = nullptr;
  }
  void stopLoop() override {
    log.emplace_back("stop loop");
    stopped_ = true;
  }

  void startTimer(std::chrono::milliseconds delay,
                  const std::function<void()>& onTimeout) override {
    log.push_back("timer " + std::to_string(delay.count()) + " ms");
    timer_ = &onTimeout;
  }
  void stopTimer() override {
    log.emplace_back("stop timer");
    timer_ = nullptr;
  }

  void blockInput() override { log.emplace_back("block"); }
  void unblockInput() override { log.emplace_back("unblock"); }

  bool showWindow(std::string_view title, std::string_view fileName,
                  std::optional<std::string_view> counter,
                  const std::function<void()>& onCancel) override {
    log.push_back("show " + std::string(title));
    shownFileName = fileName;
    shownCounter = counter ? std::optional<std::string>(*counter) : std::nullopt;
    if (windowCanBeMade) {
      windowOpen = true;
      onCancel_ = &onCancel;
    }
    return windowCanBeMade;
  }
  void setWindowStep(int step) override { log.push_back("step " + std::to_string(step)); }
  void setWindowFileName(std::string_view fileName) override {
    log.push_back("name " + std::string(fileName));
  }
  void setWindowCounter(std::string_view counter) override {
    log.push_back("counter " + std::string(counter));
  }
  void setWindowDetail(std::string_view detail) override {
    log.push_back("detail " + std::string(detail));
  }
  void greyCancel() override { log.emplace_back("grey"); }
  void destroyWindow() override {
    log.emplace_back("destroy");
    windowOpen = false;
    onCancel_ = nullptr;
  }

 private:
  // A one-shot timer: it fires once, and never once stopped.
  void fire() {
    if (timer_ != nullptr) {
      (*std::exchange(timer_, nullptr))();
    }
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> events_;
  int posts_ = 0;
  int waiting_ = 0;
  int mostWaiting_ = 0;
  bool busy_ = false;
  bool timerAheadOfNextPost_ = false;
  // The GUI thread's own.
  bool stopped_ = false;
  const std::function<void()>* timer_ = nullptr;
  const std::function<void()>* onCancel_ = nullptr;
  const std::function<void()>* onQuit_ = nullptr;
};

// How a run ends when no window was ever shown.
const Log kRunWithoutWindow{"block", "timer 500 ms", "loop", "stop loop", "stop timer", "unblock"};

std::size_t count(const Log& log, const std::string& entry) {
  return static_cast<std::size_t>(std::count(log.begin(), log.end(), entry));
}

bool contains(const Log& log, const std::string& entry) { return count(log, entry) > 0; }

// Where entry first stands in log, or past its end.
std::size_t indexOf(const Log& log, const std::string& entry) {
  return static_cast<std::size_t>(std::find(log.begin(), log.end(), entry) - log.begin());
}

struct StepCase {
  std::uint64_t done;
  std::uint64_t total;
  int step;
};

class ProgressStepTable : public ::testing::TestWithParam<StepCase> {};

TEST_P(ProgressStepTable, PlacesTheBarByTheShareOfBytesDone) {
  EXPECT_EQ(progressStep(GetParam().done, GetParam().total), GetParam().step)
      << GetParam().done << " of " << GetParam().total;
}

constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Shares, ProgressStepTable,
    ::testing::Values(StepCase{0, 0, kProgressSteps}, StepCase{0, 100, 0}, StepCase{1, 1000, 1},
                      StepCase{1, 3, 333}, StepCase{999, 1000, 999},
                      StepCase{1000, 1000, kProgressSteps}, StepCase{2000, 1000, kProgressSteps},
                      StepCase{std::uint64_t{3} << 30, std::uint64_t{6} << 30, 500},
                      StepCase{kLargest - 1, kLargest, 999}, StepCase{kLargest / 2, kLargest, 499},
                      StepCase{1, kLargest, 0}));

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A path from UTF-8 on every platform, as Windows' narrow strings are not.
std::filesystem::path utf8Path(std::string_view text) {
  return std::u8string(text.begin(), text.end());
}

class LongWorkTest : public ::testing::Test {
 protected:
  RewriteStatus run(const UiServices::LongWork& work,
                    const std::filesystem::path& file = utf8Path("/data/照片.jpg")) {
    return runLongWork(toolkit, "加密框", file, work, startThread, [this] { return now.load(); });
  }
  RewriteStatus runBatch(const UiServices::BatchWork& work) {
    return runBatchLongWork(toolkit, "加密框", work, startThread, [this] { return now.load(); });
  }

  // The time the runner reads; only the test moves it.
  std::atomic<Clock::time_point> now{Clock::time_point{} + std::chrono::hours(1)};
  ScriptedToolkit toolkit;
};

// The detail entries of a log, in order.
Log detailsOf(const Log& log) {
  Log details;
  std::copy_if(log.begin(), log.end(), std::back_inserter(details),
               [](const std::string& entry) { return entry.starts_with("detail "); });
  return details;
}

struct ResultCase {
  const char* name;
  std::function<RewriteStatus()> work;
  RewriteStatus expected;

  friend void PrintTo(const ResultCase& row, std::ostream* out) { *out << row.name; }
};

class LongWorkResults : public LongWorkTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(LongWorkResults, ComeBackFromTheWorkerWithNoWindowForShortWork) {
  std::thread::id worker;
  const RewriteStatus status = run([&](const RewriteProgress& /*progress*/) {
    worker = std::this_thread::get_id();
    return GetParam().work();
  });
  EXPECT_EQ(status, GetParam().expected);
  EXPECT_NE(worker, std::thread::id());
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_EQ(toolkit.loopThread, std::this_thread::get_id());
  EXPECT_EQ(toolkit.log, kRunWithoutWindow);
  EXPECT_EQ(toolkit.posts(), 1) << "the end, and nothing else";
}

INSTANTIATE_TEST_SUITE_P(
    Ends, LongWorkResults,
    ::testing::Values(
        ResultCase{"Done", [] { return RewriteStatus::Done; }, RewriteStatus::Done},
        ResultCase{"Cancelled", [] { return RewriteStatus::Cancelled; }, RewriteStatus::Cancelled},
        ResultCase{"Failed", [] { return RewriteStatus::Failed; }, RewriteStatus::Failed},
        ResultCase{"OutOfMemoryFails", []() -> RewriteStatus { throw std::bad_alloc(); },
                   RewriteStatus::Failed},
        ResultCase{"AnyExceptionFails",
                   []() -> RewriteStatus { throw std::runtime_error("disk gone"); },
                   RewriteStatus::Failed},
        ResultCase{"EvenANonStandardOne", []() -> RewriteStatus { throw 7; },
                   RewriteStatus::Failed}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(LongWorkTest, AThreadThatCannotStartFailsQuietlyWithNoWindow) {
  bool worked = false;
  const RewriteStatus status = runLongWork(
      toolkit, "加密框", "/data/照片.jpg",
      [&](const RewriteProgress& /*progress*/) {
        worked = true;
        return RewriteStatus::Done;
      },
      [](const std::function<void()>& /*body*/) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      });
  EXPECT_EQ(status, RewriteStatus::Failed);
  EXPECT_FALSE(worked);
  EXPECT_EQ(toolkit.log, Log{}) << "no input blocked, no timer, no window";
  EXPECT_EQ(toolkit.posts(), 0);
}

TEST_F(LongWorkTest, StepsArePostedOnlyWhenTheyChange) {
  constexpr std::uint64_t kChunks = 3 * kProgressSteps;
  int posts = 0;
  Log atHalf;
  const RewriteStatus status = run([&](const RewriteProgress& progress) {
    for (std::uint64_t done = 0; done <= kChunks; ++done) {
      // Twice each: the second call must post nothing.
      progress(done, kChunks);
      progress(done, kChunks);
      // Each step's call has run before the next report, so each change posts.
      toolkit.handled();
      if (done == kChunks / 2) {
        toolkit.fireTimer();
        atHalf = toolkit.logNow();
      }
    }
    posts = toolkit.posts();
    return RewriteStatus::Done;
  });
  EXPECT_EQ(status, RewriteStatus::Done);
  // Steps 1 to kProgressSteps, the bar starting at 0.
  EXPECT_EQ(posts, kProgressSteps);
  EXPECT_EQ(toolkit.posts(), kProgressSteps + 1) << "and the end";
  const auto lastStep = std::find_if(atHalf.rbegin(), atHalf.rend(), [](const std::string& entry) {
    return entry.starts_with("step ");
  });
  ASSERT_NE(lastStep, atHalf.rend());
  EXPECT_EQ(*lastStep, "step " + std::to_string(kProgressSteps / 2));
  EXPECT_EQ(count(toolkit.log, "step " + std::to_string(kProgressSteps)), 1u);
}

// The step entries of a log, in order.
Log stepsOf(const Log& log) {
  Log steps;
  std::copy_if(log.begin(), log.end(), std::back_inserter(steps),
               [](const std::string& entry) { return entry.starts_with("step "); });
  return steps;
}

TEST_F(LongWorkTest, AFloodOfStepsWaitsForTheGuiThreadAsOnePostThatShowsTheLatest) {
  constexpr std::uint64_t kChunks = 4 * kProgressSteps;
  int postsInFlood = 0;
  int postsAfter = 0;
  Log afterFlood;
  const RewriteStatus status = run([&](const RewriteProgress& progress) {
    toolkit.fireTimer();
    const int before = toolkit.posts();
    toolkit.whileGuiThreadBusy([&] {
      for (std::uint64_t done = 1; done <= kChunks * 3 / 4; ++done) {
        progress(done, kChunks);
      }
      postsInFlood = toolkit.posts() - before;
    });
    afterFlood = toolkit.logNow();
    // Once that call has run, the next change posts again.
    progress(kChunks, kChunks);
    toolkit.handled();
    postsAfter = toolkit.posts() - before;
    return RewriteStatus::Done;
  });
  EXPECT_EQ(status, RewriteStatus::Done);
  EXPECT_EQ(postsInFlood, 1) << "of " << kChunks * 3 / 4 << " reports";
  EXPECT_EQ(stepsOf(afterFlood), (Log{"step 0", "step " + std::to_string(kProgressSteps * 3 / 4)}));
  EXPECT_EQ(postsAfter, 2);
  EXPECT_EQ(stepsOf(toolkit.log).back(), "step " + std::to_string(kProgressSteps));
}

TEST_F(LongWorkTest, WindowShowsWhenTheDelayRunsOutAndGoesBeforeTheRunReturns) {
  Log whileShown;
  const RewriteStatus status = run([&](const RewriteProgress& progress) {
    progress(1, 4);
    toolkit.fireTimer();
    whileShown = toolkit.logNow();
    progress(4, 4);
    return RewriteStatus::Done;
  });
  EXPECT_EQ(status, RewriteStatus::Done);
  EXPECT_EQ(whileShown, (Log{"block", "timer 500 ms", "loop", "show 加密框",
                             "step " + std::to_string(progressStep(1, 4)),
                             "timer " + std::to_string(kDetailRefresh.count()) + " ms"}));
  EXPECT_EQ(toolkit.shownFileName, "照片.jpg");
  EXPECT_EQ(toolkit.shownCounter, std::nullopt) << "one file has no counter line";
  EXPECT_FALSE(toolkit.windowOpen);
  // The main window takes input again before its modal window goes.
  const Log ending(toolkit.log.end() - 4, toolkit.log.end());
  EXPECT_EQ(ending, (Log{"stop loop", "stop timer", "unblock", "destroy"}));
}

TEST_F(LongWorkTest, NoWindowWhenTheWorkIsThroughBeforeTheDelayFires) {
  const RewriteStatus status = run([&](const RewriteProgress& progress) {
    progress(4, 4);
    toolkit.fireTimerAheadOfNextPost();
    return RewriteStatus::Done;
  });
  EXPECT_EQ(status, RewriteStatus::Done);
  EXPECT_FALSE(contains(toolkit.log, "show 加密框"));
  EXPECT_FALSE(contains(toolkit.log, "destroy"));
}

TEST_F(LongWorkTest, CancelFromTheWindowMakesTheHookAnswerFalseAndGreysCancelOnce) {
  std::vector<bool> answers;
  const RewriteStatus status = run([&](const RewriteProgress& progress) {
    toolkit.fireTimer();
    answers.push_back(progress(1, 4));
    toolkit.clickCancel();
    // Esc or the close box after the click.
    toolkit.clickCancel();
    answers.push_back(progress(2, 4));
    answers.push_back(progress(3, 4));
    return answers.back() ? RewriteStatus::Done : RewriteStatus::Cancelled;
  });
  EXPECT_EQ(status, RewriteStatus::Cancelled);
  EXPECT_EQ(answers, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(count(toolkit.log, "grey"), 1u);
  EXPECT_LT(indexOf(toolkit.log, "grey"), indexOf(toolkit.log, "destroy"));
  EXPECT_FALSE(toolkit.windowOpen);
}

TEST_F(LongWorkTest, CancelAfterTheLastChunkIsHeardWhenTheHookIsAskedAgain) {
  bool lastChunk = false;
  bool afterFlush = true;
  int postsBeforeFlush = 0;
  int postsAfterFlush = 0;
  const RewriteStatus status = run([&](const RewriteProgress& progress) {
    toolkit.fireTimer();
    lastChunk = progress(4, 4);
    toolkit.clickCancel();
    postsBeforeFlush = toolkit.posts();
    // As the file layer asks once more, with the copy flushed.
    afterFlush = progress(4, 4);
    postsAfterFlush = toolkit.posts();
    return afterFlush ? RewriteStatus::Done : RewriteStatus::Cancelled;
  });
  EXPECT_TRUE(lastChunk);
  EXPECT_FALSE(afterFlush);
  EXPECT_EQ(status, RewriteStatus::Cancelled);
  EXPECT_EQ(postsAfterFlush, postsBeforeFlush) << "the unchanged step posted";
  EXPECT_TRUE(contains(toolkit.log, "grey"));
}

TEST_F(LongWorkTest, QuitRequestCancelsAndGreysCancelOnceTheWindowShows) {
  std::vector<bool> answers;
  const RewriteStatus status = run([&](const RewriteProgress& progress) {
    answers.push_back(progress(1, 4));
    toolkit.requestQuit();
    answers.push_back(progress(2, 4));
    toolkit.fireTimer();
    return RewriteStatus::Cancelled;
  });
  EXPECT_EQ(status, RewriteStatus::Cancelled);
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));
  const std::size_t shown = indexOf(toolkit.log, "show 加密框");
  ASSERT_LT(shown, toolkit.log.size());
  EXPECT_EQ(count(toolkit.log, "grey"), 1u);
  EXPECT_GT(indexOf(toolkit.log, "grey"), shown);
}

TEST_F(LongWorkTest, WorkGoesOnWhenTheWindowCannotBeMade) {
  toolkit.windowCanBeMade = false;
  bool answered = false;
  const RewriteStatus status = run([&](const RewriteProgress& progress) {
    toolkit.fireTimer();
    answered = progress(2, 4) && progress(4, 4);
    return RewriteStatus::Done;
  });
  EXPECT_EQ(status, RewriteStatus::Done);
  EXPECT_TRUE(answered);
  EXPECT_TRUE(contains(toolkit.log, "show 加密框"));
  EXPECT_EQ(std::count_if(toolkit.log.begin(), toolkit.log.end(),
                          [](const std::string& entry) { return entry.starts_with("step"); }),
            0);
  EXPECT_FALSE(contains(toolkit.log, "destroy"));
}

// The entries of a log that name or count the file under way, in order.
Log fileLinesOf(const Log& log) {
  Log lines;
  std::copy_if(log.begin(), log.end(), std::back_inserter(lines), [](const std::string& entry) {
    return entry.starts_with("name ") || entry.starts_with("counter ");
  });
  return lines;
}

// A batch of three files of 100 bytes, the last with a long name.
class BatchRunTest : public LongWorkTest {
 protected:
  static constexpr std::uint64_t kFileSize = 100;
  static constexpr std::size_t kFiles = 3;
  static constexpr std::uint64_t kTotal = kFileSize * kFiles;

  static BatchPosition at(std::size_t index, std::uint64_t doneInFile) {
    static const std::vector<std::filesystem::path> files{utf8Path("/data/照片.jpg"),
                                                          utf8Path("/data/旅行/笔记.txt"),
                                                          utf8Path("/data/" + longName())};
    return {index, kFiles, files[index], index * kFileSize + doneInFile, kTotal};
  }
  static std::string longName() {
    return std::string(30, 'a') + "照片照片照片照片照片" + std::string(30, 'z') + ".jpg";
  }
};

TEST_F(BatchRunTest, TheWindowNamesAndCountsEachFileWithTheBarOverTheWhole) {
  Log atShow;
  std::optional<std::string> counterAtShow;
  std::string nameAtShow;
  Log afterEachFile[kFiles];
  const RewriteStatus status = runBatch([&](const BatchProgress& progress) {
    // Each report's call runs before the next report.
    const auto report = [&](const BatchPosition& position) {
      progress(position);
      toolkit.handled();
    };
    for (std::size_t file = 0; file < kFiles; ++file) {
      report(at(file, 0));
      report(at(file, kFileSize / 2));
      if (file == 0) {
        toolkit.fireTimer();
        atShow = toolkit.logNow();
        toolkit.onGuiThread([&] {
          nameAtShow = toolkit.shownFileName;
          counterAtShow = toolkit.shownCounter;
        });
      }
      afterEachFile[file] = toolkit.logNow();
    }
    report(at(kFiles - 1, kFileSize));
    return RewriteStatus::Done;
  });
  EXPECT_EQ(status, RewriteStatus::Done);
  EXPECT_EQ(nameAtShow, "照片.jpg");
  EXPECT_EQ(counterAtShow, "第 1 / 3 个");
  // Half of the first file is a sixth of the whole.
  EXPECT_EQ(stepsOf(atShow), Log{"step " + std::to_string(progressStep(kFileSize / 2, kTotal))});
  EXPECT_EQ(fileLinesOf(afterEachFile[0]), Log{});
  EXPECT_EQ(fileLinesOf(afterEachFile[1]), (Log{"name 笔记.txt", "counter 第 2 / 3 个"}));
  EXPECT_EQ(fileLinesOf(afterEachFile[2]),
            (Log{"name 笔记.txt", "counter 第 2 / 3 个",
                 "name " + shortenFileName(longName(), kFileNameWidth), "counter 第 3 / 3 个"}));
  // The bar never goes back at a new file, and is full at the end.
  EXPECT_EQ(stepsOf(toolkit.log),
            (Log{"step 166", "step 333", "step 500", "step 666", "step 833", "step 1000"}));
}

TEST_F(BatchRunTest, ABusyGuiThreadShowsOnlyTheLatestFile) {
  constexpr std::size_t kMany = 500;
  Log afterFlood;
  int postsInFlood = 0;
  const RewriteStatus status = runBatch([&](const BatchProgress& progress) {
    const auto position = [&](std::size_t index) {
      return BatchPosition{index, kMany, utf8Path("/data/" + std::to_string(index) + ".txt"), index,
                           kMany};
    };
    progress(position(0));
    toolkit.fireTimer();
    const int before = toolkit.posts();
    toolkit.whileGuiThreadBusy([&] {
      for (std::size_t index = 1; index < kMany; ++index) {
        progress(position(index));
      }
      postsInFlood = toolkit.posts() - before;
    });
    afterFlood = toolkit.logNow();
    return RewriteStatus::Done;
  });
  EXPECT_EQ(status, RewriteStatus::Done);
  EXPECT_EQ(postsInFlood, 1);
  EXPECT_EQ(fileLinesOf(afterFlood), (Log{"name 499.txt", "counter 第 500 / 500 个"}));
}

TEST_F(BatchRunTest, LinesAreEmptyUntilTheFirstReport) {
  Log afterFirst;
  std::string nameAtShow = "unset";
  std::optional<std::string> counterAtShow;
  runBatch([&](const BatchProgress& progress) {
    toolkit.fireTimer();
    toolkit.onGuiThread([&] {
      nameAtShow = toolkit.shownFileName;
      counterAtShow = toolkit.shownCounter;
    });
    progress(at(0, 0));
    afterFirst = toolkit.logNow();
    return RewriteStatus::Done;
  });
  EXPECT_EQ(nameAtShow, "");
  EXPECT_EQ(counterAtShow, "") << "a batch's window has its counter line from the start";
  EXPECT_EQ(fileLinesOf(afterFirst), (Log{"name 照片.jpg", "counter 第 1 / 3 个"}));
}

TEST_F(BatchRunTest, CancelStopsTheWholeBatch) {
  std::vector<bool> answers;
  const RewriteStatus status = runBatch([&](const BatchProgress& progress) {
    toolkit.fireTimer();
    answers.push_back(progress(at(1, 10)));
    toolkit.clickCancel();
    answers.push_back(progress(at(1, 20)));
    // The next file's start hears it too.
    answers.push_back(progress(at(2, 0)));
    return RewriteStatus::Cancelled;
  });
  EXPECT_EQ(status, RewriteStatus::Cancelled);
  EXPECT_EQ(answers, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(count(toolkit.log, "grey"), 1u);
  EXPECT_FALSE(toolkit.windowOpen);
}

TEST_F(BatchRunTest, TheDetailLineTellsTheBytesOfTheWhole) {
  Log details;
  const RewriteStatus status = runBatch([&](const BatchProgress& progress) {
    progress(at(0, 0));
    toolkit.fireTimer();
    for (std::size_t file = 0; file < kFiles; ++file) {
      for (std::uint64_t done = 0; done < kFileSize; done += 10) {
        progress(at(file, done));
        toolkit.handled();
        now = now.load() + kDetailRefresh;
        toolkit.fireTimer();
      }
    }
    details = detailsOf(toolkit.logNow());
    return RewriteStatus::Done;
  });
  EXPECT_EQ(status, RewriteStatus::Done);
  ASSERT_FALSE(details.empty());
  EXPECT_TRUE(details.back().starts_with(
      "detail " + progressDetailLine(2 * kFileSize + 90, kTotal, std::nullopt)))
      << details.back();
  EXPECT_NE(details.back().find("剩余约"), std::string::npos) << details.back();
}

// The work runs at a steady pace in a run whose clock only the test moves:
// each tick moves it one refresh on and fires the runner's timer.
class DetailLineTest : public LongWorkTest {
 protected:
  static constexpr std::uint64_t kTotal = std::uint64_t{4} << 30;
  static constexpr std::uint64_t kPerTick = std::uint64_t{16} << 20;

  // From the work: the window up, with done bytes reported.
  void showWindow(const RewriteProgress& progress) {
    progress(done, kTotal);
    toolkit.fireTimer();
    shownAt = now;
    mirror.add(now, done, kTotal);
  }

  // From the work: the bytes through in several reports (so several between
  // two looks at the line) when moving, then one refresh on, and the timer.
  // The steps' calls run before the clock moves, so that only the timer finds
  // the refresh due.
  void tick(const RewriteProgress& progress, bool moving) {
    for (int report = 0; moving && report < 4; ++report) {
      done += kPerTick / 4;
      progress(done, kTotal);
    }
    toolkit.handled();
    now = now.load() + kDetailRefresh;
    toolkit.fireTimer();
    // The detail lines the runner should have shown by then go to expected.
    mirror.add(now, done, kTotal);
    if (now.load() - shownAt >= kDetailDelay) {
      const std::string line = "detail " + progressDetailLine(done, kTotal, mirror.left(now));
      if (expected.empty() || expected.back() != line) {
        expected.push_back(line);
      }
    }
    EXPECT_EQ(detailsOf(toolkit.logNow()), expected)
        << "after " << std::chrono::duration_cast<milliseconds>(now.load() - shownAt).count()
        << " ms";
  }

  // An estimate fed what the runner's own must be fed: a sample at the show
  // and at every tick.
  TimeLeftEstimate mirror;
  std::uint64_t done = kPerTick;
  Clock::time_point shownAt;
  Log expected;
};

TEST_F(DetailLineTest, ShowsOnceTheWindowHasBeenUpForTheDelayAndFollowsTheEstimate) {
  const RewriteStatus status = run([&](const RewriteProgress& progress) {
    showWindow(progress);
    for (int ticks = 0; ticks < 16; ++ticks) {
      tick(progress, true);
    }
    return RewriteStatus::Done;
  });
  EXPECT_EQ(status, RewriteStatus::Done);
  ASSERT_GT(expected.size(), 1u) << "the line never changed";
  // First at the tick that reached the delay, with the bytes through by then.
  const milliseconds ticksToDelay = kDetailDelay / kDetailRefresh * kDetailRefresh;
  const auto doneAtDelay = kPerTick * static_cast<std::uint64_t>(1 + ticksToDelay / kDetailRefresh);
  EXPECT_TRUE(expected.front().starts_with("detail " +
                                           progressDetailLine(doneAtDelay, kTotal, std::nullopt)))
      << expected.front();
  EXPECT_NE(expected.back().find("剩余约"), std::string::npos) << "no time told at a steady pace";
  EXPECT_EQ(detailsOf(toolkit.log), expected);
}

// A rewrite from the page cache: a chunk of 4 MiB after another, each a step
// of the bar, a flood of posts; and a toolkit whose timer never fires, as
// Windows makes no WM_TIMER while a posted message waits. The first chunk
// of each refresh finds the timer due: the window shows at the delay, the line
// at kDetailDelay after, and its figures change at every refresh.
TEST_F(DetailLineTest, KeepsTimeThroughAFloodOfStepsThatHoldsTheTimerBack) {
  constexpr std::uint64_t kChunk = std::uint64_t{4} << 20;
  // One step a chunk.
  constexpr std::uint64_t kFloodTotal = kChunk * kProgressSteps;
  constexpr int kChunksPerTick = 64;
  constexpr int kTicks = 15;
  constexpr int kShowTick = kProgressWindowDelay / kDetailRefresh;
  constexpr int kFirstLineTick = kShowTick + kDetailDelay / kDetailRefresh;
  std::vector<int> shownAtTicks;
  std::vector<int> newLineAtTicks;
  int mostWaiting = 0;
  const RewriteStatus status = run([&](const RewriteProgress& progress) {
    // The delay started before the clock moves.
    toolkit.handled();
    done = 0;
    for (int tick = 1; tick <= kTicks; ++tick) {
      now = now.load() + kDetailRefresh;
      done += kChunk;
      progress(done, kFloodTotal);
      toolkit.handled();
      const Log log = toolkit.logNow();
      if (count(log, "show 加密框") == 1 && shownAtTicks.empty()) {
        shownAtTicks.push_back(tick);
        shownAt = now;
        mirror.add(now, done, kFloodTotal);
      } else if (!shownAtTicks.empty()) {
        mirror.add(now, done, kFloodTotal);
        if (now.load() - shownAt >= kDetailDelay) {
          expected.push_back("detail " + progressDetailLine(done, kFloodTotal, mirror.left(now)));
        }
      }
      if (detailsOf(log).size() > newLineAtTicks.size()) {
        newLineAtTicks.push_back(tick);
      }
      for (int chunk = 1; chunk < kChunksPerTick; ++chunk) {
        done += kChunk;
        progress(done, kFloodTotal);
      }
      toolkit.handled();
    }
    mostWaiting = toolkit.mostWaiting();
    return RewriteStatus::Done;
  });
  EXPECT_EQ(status, RewriteStatus::Done);
  EXPECT_EQ(shownAtTicks, std::vector<int>{kShowTick});
  std::vector<int> everyTick;
  for (int tick = kFirstLineTick; tick <= kTicks; ++tick) {
    everyTick.push_back(tick);
  }
  EXPECT_EQ(newLineAtTicks, everyTick);
  EXPECT_EQ(detailsOf(toolkit.log), expected);
  EXPECT_EQ(mostWaiting, 1) << "posts waiting at once";
}

TEST_F(DetailLineTest, DropsTheTimeLeftAfterAStall) {
  const RewriteStatus status = run([&](const RewriteProgress& progress) {
    showWindow(progress);
    for (int ticks = 0; ticks < 12; ++ticks) {
      tick(progress, true);
    }
    const milliseconds stallTicks =
        kEstimateStall / kDetailRefresh * kDetailRefresh + kDetailRefresh;
    for (int ticks = 0; ticks < stallTicks / kDetailRefresh; ++ticks) {
      tick(progress, false);
    }
    return RewriteStatus::Done;
  });
  EXPECT_EQ(status, RewriteStatus::Done);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(expected.back(), "detail " + progressDetailLine(done, kTotal, std::nullopt));
  EXPECT_NE(std::find_if(
                expected.begin(), expected.end(),
                [](const std::string& line) { return line.find("剩余约") != std::string::npos; }),
            expected.end())
      << "the time was told before the stall";
}

TEST_F(DetailLineTest, SaysNothingBeforeTheFirstFigures) {
  const RewriteStatus status = run([&](const RewriteProgress& /*progress*/) {
    toolkit.fireTimer();
    for (int ticks = 0; ticks < 16; ++ticks) {
      now = now.load() + kDetailRefresh;
      toolkit.fireTimer();
    }
    return RewriteStatus::Done;
  });
  EXPECT_EQ(status, RewriteStatus::Done);
  EXPECT_TRUE(contains(toolkit.log, "show 加密框"));
  EXPECT_EQ(detailsOf(toolkit.log), Log{});
}

TEST_F(DetailLineTest, NeverShowsInAWindowGoneBeforeTheDelay) {
  const RewriteStatus status = run([&](const RewriteProgress& progress) {
    showWindow(progress);
    while (now.load() + kDetailRefresh - shownAt < kDetailDelay) {
      tick(progress, true);
    }
    return RewriteStatus::Done;
  });
  EXPECT_EQ(status, RewriteStatus::Done);
  EXPECT_EQ(detailsOf(toolkit.log), Log{});
  // Gone with the window: the timer stopped, and nothing came after.
  const Log ending(toolkit.log.end() - 4, toolkit.log.end());
  EXPECT_EQ(ending, (Log{"stop loop", "stop timer", "unblock", "destroy"}));
}

TEST_F(DetailLineTest, IsNotLookedForWithoutAWindow) {
  toolkit.windowCanBeMade = false;
  const RewriteStatus status = run([&](const RewriteProgress& progress) {
    showWindow(progress);
    return RewriteStatus::Done;
  });
  EXPECT_EQ(status, RewriteStatus::Done);
  EXPECT_EQ(count(toolkit.log, "timer " + std::to_string(kDetailRefresh.count()) + " ms"), 0u);
}

struct NameCase {
  const char* name;
  std::filesystem::path file;
  std::string line;

  friend void PrintTo(const NameCase& row, std::ostream* out) { *out << row.name; }
};

class FileNameLine : public LongWorkTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(FileNameLine, NamesTheFileWithoutItsFolder) {
  run(
      [&](const RewriteProgress& /*progress*/) {
        toolkit.fireTimer();
        return RewriteStatus::Done;
      },
      GetParam().file);
  EXPECT_EQ(toolkit.shownFileName, GetParam().line);
}

const std::string kLongName =
    std::string(30, 'a') + "照片照片照片照片照片" + std::string(30, 'z') + ".jpg";

INSTANTIATE_TEST_SUITE_P(
    Names, FileNameLine,
    ::testing::Values(NameCase{"Short", utf8Path("/data/照片.jpg"), "照片.jpg"},
                      NameCase{"InTheWorkingFolder", utf8Path("照片.jpg"), "照片.jpg"},
                      NameCase{"LongShortenedInTheMiddle", utf8Path("/data/" + kLongName),
                               shortenFileName(kLongName, kFileNameWidth)}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FileNameLineTable, ALongNameKeepsItsStartAndExtension) {
  const std::string line = shortenFileName(kLongName, kFileNameWidth);
  EXPECT_LT(line.size(), kLongName.size());
  EXPECT_TRUE(line.starts_with("aaaa"));
  EXPECT_TRUE(line.ends_with("zz.jpg"));
}

TEST(WidestLines, AreTheWidestTheRunnerGives) {
  // A shortened name takes at most kFileNameWidth columns, two a CJK
  // character.
  EXPECT_EQ(shortenFileName(widestFileNameLine(), kFileNameWidth), widestFileNameLine());
  EXPECT_EQ(widestFileNameLine().size(), kFileNameWidth / 2 * std::string("文").size());
  EXPECT_EQ(widestDetailLine(), "已处理 1023.9 GB / 1023.9 GB，剩余约 23 小时 59 分钟");
  EXPECT_EQ(widestCounterLine(), fileCounterLine(4294967295, 4294967295));
}

}  // namespace
}  // namespace byteshift
