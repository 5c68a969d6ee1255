#include "ui/time_left_estimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <vector>

namespace byteshift {
namespace {

using Clock = TimeLeftEstimate::Clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr std::uint64_t kMB = 1'000'000;

// Fixed points on the clock, never the real time.
Clock::time_point at(milliseconds since) {
  return Clock::time_point{} + std::chrono::hours{1} + since;
}

// Samples every period from `from` to `to` (both included) of work moving at
// bytesPerMs from doneAtFrom; returns done at `to`.
std::uint64_t feed(TimeLeftEstimate& estimate, milliseconds from, milliseconds to,
                   milliseconds period, std::uint64_t doneAtFrom, std::uint64_t bytesPerMs,
                   std::uint64_t total) {
  std::uint64_t done = doneAtFrom;
  for (milliseconds t = from; t <= to; t += period) {
    done = doneAtFrom + bytesPerMs * static_cast<std::uint64_t>((t - from).count());
    estimate.add(at(t), done, total);
  }
  return done;
}

struct SteadyCase {
  const char* what;
  std::uint64_t bytesPerMs;
  std::uint64_t total;
  milliseconds period;
  milliseconds lastSample;
  milliseconds asked;
  seconds left;

  friend void PrintTo(const SteadyCase& row, std::ostream* out) { *out << row.what; }
};

class SteadyRateTable : public ::testing::TestWithParam<SteadyCase> {};

TEST_P(SteadyRateTable, GivesTheTimeTheRestTakesAtThatRate) {
  const SteadyCase& row = GetParam();
  TimeLeftEstimate estimate;
  feed(estimate, milliseconds{0}, row.lastSample, row.period, 0, row.bytesPerMs, row.total);
  EXPECT_EQ(estimate.left(at(row.asked)), row.left);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, SteadyRateTable,
    ::testing::Values(SteadyCase{"10 MB/s, asked at a sample", 10'000, 100 * kMB, milliseconds{100},
                                 milliseconds{2000}, milliseconds{2000}, seconds{8}},
                      SteadyCase{"part of a second rounds up", 10'000, 101 * kMB, milliseconds{100},
                                 milliseconds{2000}, milliseconds{2000}, seconds{9}},
                      SteadyCase{"counts down between samples", 10'000, 100 * kMB,
                                 milliseconds{100}, milliseconds{2000}, milliseconds{3000},
                                 seconds{7}},
                      SteadyCase{"a 4 MiB chunk every 80 ms", 4 * 1024 * 1024 / 80 * 1,
                                 std::uint64_t{1} << 30, milliseconds{80}, milliseconds{4000},
                                 milliseconds{4000}, seconds{17}},
                      SteadyCase{"1 MB/s over hours", 1'000, 10'000 * kMB, milliseconds{250},
                                 milliseconds{5000}, milliseconds{5000}, seconds{9995}},
                      SteadyCase{"samples far apart", 2'000, 100 * kMB, milliseconds{1000},
                                 milliseconds{10000}, milliseconds{10000}, seconds{40}}));

struct ChangeCase {
  const char* what;
  std::uint64_t bytesPerMsBefore;
  std::uint64_t bytesPerMsAfter;

  friend void PrintTo(const ChangeCase& row, std::ostream* out) { *out << row.what; }
};

class RateChangeTable : public ::testing::TestWithParam<ChangeCase> {};

// Seconds the rest takes at a rate.
double secondsAt(std::uint64_t remaining, std::uint64_t bytesPerMs) {
  return static_cast<double>(remaining) / static_cast<double>(bytesPerMs) / 1000;
}

// The bytes per millisecond an estimate of the rest goes by.
double paceOf(std::uint64_t remaining, seconds left) {
  return static_cast<double>(remaining) / static_cast<double>(left.count()) / 1000;
}

TEST_P(RateChangeTable, MovesTowardTheNewPaceInBoundedStepsAndSettlesThere) {
  const ChangeCase& row = GetParam();
  constexpr std::uint64_t kTotal = 100'000 * kMB;
  TimeLeftEstimate estimate;
  std::uint64_t done = feed(estimate, milliseconds{0}, milliseconds{5000}, milliseconds{250}, 0,
                            row.bytesPerMsBefore, kTotal);
  ASSERT_EQ(estimate.left(at(milliseconds{5000})),
            seconds{static_cast<std::int64_t>(secondsAt(kTotal - done, row.bytesPerMsBefore))});

  // One chunk at the new pace moves the figure the right way, by a small part
  // of the change: time is the inverse of the pace, so the pace is bounded.
  done += 250 * row.bytesPerMsAfter;
  estimate.add(at(milliseconds{5250}), done, kTotal);
  const auto once = estimate.left(at(milliseconds{5250}));
  ASSERT_TRUE(once.has_value());
  const double before = static_cast<double>(row.bytesPerMsBefore);
  const double change = static_cast<double>(row.bytesPerMsAfter) - before;
  const double step = paceOf(kTotal - done, *once) - before;
  EXPECT_GT(step * change, 0) << once->count();
  EXPECT_LT(std::abs(step), std::abs(change) / 5) << once->count();

  done = feed(estimate, milliseconds{5500}, milliseconds{35250}, milliseconds{250},
              done + 250 * row.bytesPerMsAfter, row.bytesPerMsAfter, kTotal);
  const double settled = secondsAt(kTotal - done, row.bytesPerMsAfter);
  const auto later = estimate.left(at(milliseconds{35250}));
  ASSERT_TRUE(later.has_value());
  EXPECT_NEAR(static_cast<double>(later->count()), settled, settled / 100 + 1);
}

INSTANTIATE_TEST_SUITE_P(Changes, RateChangeTable,
                         ::testing::Values(ChangeCase{"slows to a tenth", 10'000, 1'000},
                                           ChangeCase{"speeds up tenfold", 1'000, 10'000},
                                           ChangeCase{"halves", 8'000, 4'000}));

// What the estimate says after a history of samples, asked at one time.
struct Sample {
  milliseconds time;
  std::uint64_t done;
  std::uint64_t total;
};

struct SilenceCase {
  const char* what;
  std::vector<Sample> samples;
  milliseconds asked;
  std::optional<seconds> left;

  friend void PrintTo(const SilenceCase& row, std::ostream* out) { *out << row.what; }
};

class SilenceTable : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(SilenceTable, SaysNothingRatherThanSomethingWrong) {
  TimeLeftEstimate estimate;
  for (const Sample& sample : GetParam().samples) {
    estimate.add(at(sample.time), sample.done, sample.total);
  }
  EXPECT_EQ(estimate.left(at(GetParam().asked)), GetParam().left);
}

constexpr std::uint64_t kTotal = 100 * kMB;

INSTANTIATE_TEST_SUITE_P(
    Histories, SilenceTable,
    ::testing::Values(
        SilenceCase{"no samples", {}, milliseconds{0}, std::nullopt},
        SilenceCase{"one sample", {{milliseconds{0}, 0, kTotal}}, milliseconds{0}, std::nullopt},
        SilenceCase{"under the warm-up",
                    {{milliseconds{0}, 0, kTotal}, {milliseconds{999}, 10 * kMB, kTotal}},
                    milliseconds{999},
                    std::nullopt},
        SilenceCase{"warm-up over",
                    {{milliseconds{0}, 0, kTotal}, {milliseconds{1000}, 10 * kMB, kTotal}},
                    milliseconds{1000},
                    seconds{9}},
        SilenceCase{"no bytes moved yet",
                    {{milliseconds{0}, 0, kTotal}, {milliseconds{2000}, 0, kTotal}},
                    milliseconds{2000},
                    std::nullopt},
        SilenceCase{"no sample since the warm-up ran out",
                    {{milliseconds{0}, 0, kTotal}, {milliseconds{500}, 5 * kMB, kTotal}},
                    milliseconds{2000},
                    std::nullopt},
        SilenceCase{"short of a stall",
                    {{milliseconds{0}, 0, kTotal},
                     {milliseconds{1000}, 10 * kMB, kTotal},
                     {milliseconds{3999}, 10 * kMB, kTotal}},
                    milliseconds{3999},
                    seconds{7}},
        SilenceCase{"stalled, samples still coming",
                    {{milliseconds{0}, 0, kTotal},
                     {milliseconds{1000}, 10 * kMB, kTotal},
                     {milliseconds{2500}, 10 * kMB, kTotal},
                     {milliseconds{4000}, 10 * kMB, kTotal}},
                    milliseconds{4000},
                    std::nullopt},
        SilenceCase{"stalled, no samples",
                    {{milliseconds{0}, 0, kTotal}, {milliseconds{1000}, 10 * kMB, kTotal}},
                    milliseconds{4000},
                    std::nullopt},
        // The pause is not taken into the pace; it is learnt afresh.
        SilenceCase{"resumed, warming up again",
                    {{milliseconds{0}, 0, kTotal},
                     {milliseconds{1000}, 10 * kMB, kTotal},
                     {milliseconds{9000}, 11 * kMB, kTotal},
                     {milliseconds{9500}, 12 * kMB, kTotal}},
                    milliseconds{9500},
                    std::nullopt},
        SilenceCase{"resumed at a new pace",
                    {{milliseconds{0}, 0, kTotal},
                     {milliseconds{1000}, 10 * kMB, kTotal},
                     {milliseconds{9000}, 11 * kMB, kTotal},
                     {milliseconds{10000}, 13 * kMB, kTotal}},
                    milliseconds{10000},
                    seconds{44}},
        SilenceCase{"done",
                    {{milliseconds{0}, 0, kTotal},
                     {milliseconds{1000}, 50 * kMB, kTotal},
                     {milliseconds{2000}, kTotal, kTotal}},
                    milliseconds{2000},
                    std::nullopt},
        SilenceCase{"past the total",
                    {{milliseconds{0}, 0, kTotal},
                     {milliseconds{1000}, 50 * kMB, kTotal},
                     {milliseconds{2000}, kTotal + 1, kTotal}},
                    milliseconds{2000},
                    std::nullopt},
        SilenceCase{"an empty file",
                    {{milliseconds{0}, 0, 0}, {milliseconds{2000}, 0, 0}},
                    milliseconds{2000},
                    std::nullopt}));

class NeverZeroTable : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(NeverZeroTable, SaysAtLeastASecondWhileWorkRemains) {
  TimeLeftEstimate estimate;
  for (const Sample& sample : GetParam().samples) {
    estimate.add(at(sample.time), sample.done, sample.total);
  }
  EXPECT_EQ(estimate.left(at(GetParam().asked)), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, NeverZeroTable,
    ::testing::Values(
        SilenceCase{
            "a tenth of a second left",
            {{milliseconds{0}, 0, kTotal}, {milliseconds{1000}, 99 * kMB + 900'000, kTotal}},
            milliseconds{1000},
            seconds{1}},
        SilenceCase{"one byte left",
                    {{milliseconds{0}, 0, kTotal}, {milliseconds{1000}, kTotal - 1, kTotal}},
                    milliseconds{1000},
                    seconds{1}},
        SilenceCase{"past the expected end",
                    {{milliseconds{0}, 0, kTotal}, {milliseconds{1000}, 90 * kMB, kTotal}},
                    milliseconds{2500},
                    seconds{1}},
        SilenceCase{"asked before the last sample",
                    {{milliseconds{0}, 0, kTotal}, {milliseconds{1000}, 10 * kMB, kTotal}},
                    milliseconds{0},
                    seconds{9}},
        SilenceCase{"a byte a second through the largest file",
                    {{milliseconds{0}, 0, std::numeric_limits<std::uint64_t>::max()},
                     {milliseconds{1000}, 1, std::numeric_limits<std::uint64_t>::max()}},
                    milliseconds{1000},
                    seconds{1'000'000'000'000}}));

TEST(TimeLeftEstimate, IgnoresASampleFromBeforeTheLastOne) {
  TimeLeftEstimate estimate;
  feed(estimate, milliseconds{0}, milliseconds{2000}, milliseconds{100}, 0, 10'000, kTotal);
  ASSERT_EQ(estimate.left(at(milliseconds{2000})), seconds{8});
  estimate.add(at(milliseconds{1500}), 90 * kMB, kTotal);
  EXPECT_EQ(estimate.left(at(milliseconds{2000})), seconds{8});
}

TEST(TimeLeftEstimate, StartsOverWhenDoneGoesBack) {
  TimeLeftEstimate estimate;
  feed(estimate, milliseconds{0}, milliseconds{2000}, milliseconds{100}, 0, 10'000, kTotal);
  ASSERT_EQ(estimate.left(at(milliseconds{2000})), seconds{8});
  estimate.add(at(milliseconds{2100}), 5 * kMB, kTotal);
  EXPECT_EQ(estimate.left(at(milliseconds{2100})), std::nullopt);
  // The new watch goes by the new samples alone: 5 MB/s over its warm-up.
  feed(estimate, milliseconds{2200}, milliseconds{3100}, milliseconds{100}, 5 * kMB + 500'000,
       5'000, kTotal);
  EXPECT_EQ(estimate.left(at(milliseconds{3100})), seconds{18});
}

}  // namespace
}  // namespace byteshift
