#include "ui/taskbar_entry.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ui/long_work.h"

namespace byteshift {
namespace {

using Log = std::vector<std::string>;

class LoggedEntry final : public TaskbarEntry {
 public:
  Log log;
  void showProgress(int step) override { log.push_back("show " + std::to_string(step)); }
  void clearProgress() override { log.push_back("clear"); }
};

// What the toolkit tells the follower: the bar's step, or a stop.
constexpr int kStop = -1;

struct FollowCase {
  const char* name;
  std::vector<int> calls;
  Log shown;
  // When the follower goes, as the window does.
  bool clearedAtTheEnd;
};

std::ostream& operator<<(std::ostream& out, const FollowCase& followCase) {
  return out << followCase.name;
}

class TaskbarFollowerTable : public ::testing::TestWithParam<FollowCase> {};

TEST_P(TaskbarFollowerTable, ShowsStepsAPercentApartAndClearsWhatItShowed) {
  LoggedEntry entry;
  std::optional<TaskbarFollower> follower(&entry);
  for (const int call : GetParam().calls) {
    if (call == kStop) {
      follower->stop();
    } else {
      follower->step(call);
    }
  }
  EXPECT_EQ(entry.log, GetParam().shown);
  follower.reset();
  Log atTheEnd = GetParam().shown;
  if (GetParam().clearedAtTheEnd) {
    atTheEnd.emplace_back("clear");
  }
  EXPECT_EQ(entry.log, atTheEnd);
}

std::vector<int> everyStepFrom(int first, int last) {
  std::vector<int> steps;
  for (int step = first; step <= last; ++step) {
    steps.push_back(step);
  }
  return steps;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, TaskbarFollowerTable,
    ::testing::Values(
        FollowCase{"NothingShownNothingCleared", {}, {}, false},
        FollowCase{"FirstStepShowsWhereverTheBarIs", {437}, {"show 437"}, true},
        FollowCase{"EveryStepOfAWholeRunInPercents", everyStepFrom(0, kProgressSteps),
                   [] {
                     Log log;
                     for (int step = 0; step <= kProgressSteps; step += kTaskbarStepChange) {
                       log.push_back("show " + std::to_string(step));
                     }
                     return log;
                   }(),
                   true},
        FollowCase{"StepsJustShortOfAPercentWait",
                   {500, 509, 505, 510, 519, 520},
                   {"show 500", "show 510", "show 520"},
                   true},
        FollowCase{
            "TheFullBarShowsHoweverClose", {995, 1000, 1000}, {"show 995", "show 1000"}, true},
        FollowCase{"StopClearsOnceAndLaterStepsShowNothing",
                   {500, kStop, 1000, kStop},
                   {"show 500", "clear"},
                   false},
        FollowCase{"StopBeforeAnyStepClearsNothing", {kStop, 300}, {}, false}),
    [](const ::testing::TestParamInfo<FollowCase>& run) { return std::string(run.param.name); });

}  // namespace
}  // namespace byteshift
