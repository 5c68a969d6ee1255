#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace byteshift {

// The time a piece of work has left, from (time, bytes done, total) samples.
// It says nothing rather than something wrong: not before it has watched bytes
// move for kEstimateWarmUp, not after kEstimateStall without progress (and it
// watches afresh once work resumes), not once all is done. While work remains
// it never says less than 1 s. The rate is weighted exponentially over time,
// so that one fast or slow moment does not make the figure jump.
class TimeLeftEstimate {
 public:
  using Clock = std::chrono::steady_clock;

  // Samples may come at any pace. One earlier than the last is ignored; done
  // going back starts the watch over from that sample.
  void add(Clock::time_point now, std::uint64_t done, std::uint64_t total);

  std::optional<std::chrono::seconds> left(Clock::time_point now) const;

 private:
  struct Point {
    Clock::time_point time;
    std::uint64_t done = 0;
  };

  void restart(Clock::time_point now, std::uint64_t done, std::uint64_t total);
  void updateRate(Clock::time_point now, std::uint64_t done);

  bool started_ = false;
  Point mark_;      // where the current rate interval began
  Point progress_;  // the latest sample that moved
  Clock::time_point lastSample_;
  std::uint64_t total_ = 0;
  std::optional<double> bytesPerSecond_;
};

// How long bytes must be seen to move before the first figure.
inline constexpr std::chrono::milliseconds kEstimateWarmUp{1000};

// No progress for this long and the estimate says nothing.
inline constexpr std::chrono::milliseconds kEstimateStall{3000};

// The rate's memory: a change of pace shows about two thirds by this time.
inline constexpr std::chrono::milliseconds kEstimateSmoothing{3000};

}  // namespace byteshift
