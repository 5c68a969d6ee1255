#include "ui/time_left_estimate.h"

#include <cmath>

namespace byteshift {

namespace {

using Seconds = std::chrono::duration<double>;

// A rate taken over a shorter span is mostly the noise of one chunk.
constexpr std::chrono::milliseconds kRateSpan{250};

// Far beyond any run; keeps the conversion to whole seconds defined.
constexpr double kLongestSeconds = 1e12;

// Whole seconds, any part of one counting as one; the slack keeps a figure that
// is exact but for rounding from gaining a second.
std::chrono::seconds wholeSecondsUp(double seconds) {
  const double rounded = std::ceil(seconds - 1e-6);
  if (rounded < 1) {
    return std::chrono::seconds{1};
  }
  return std::chrono::seconds{static_cast<std::int64_t>(std::fmin(rounded, kLongestSeconds))};
}

}  // namespace

void TimeLeftEstimate::restart(Clock::time_point now, std::uint64_t done, std::uint64_t total) {
  started_ = true;
  mark_ = {now, done};
  progress_ = {now, done};
  lastSample_ = now;
  total_ = total;
  bytesPerSecond_.reset();
}

void TimeLeftEstimate::add(Clock::time_point now, std::uint64_t done, std::uint64_t total) {
  if (!started_ || done < progress_.done) {
    restart(now, done, total);
    return;
  }
  if (now < lastSample_) {
    return;
  }
  lastSample_ = now;
  total_ = total;
  // Samples between chunks tell nothing of the pace; the next chunk's arrival
  // does, over the whole wait.
  if (done == progress_.done) {
    return;
  }
  // Work that resumes after a stall has a new pace to learn, and the pause
  // says nothing of it.
  if (now - progress_.time >= kEstimateStall) {
    restart(now, done, total);
    return;
  }
  progress_ = {now, done};
  updateRate(now, done);
}

void TimeLeftEstimate::updateRate(Clock::time_point now, std::uint64_t done) {
  const Seconds span = now - mark_.time;
  // The first figure is the plain average over the whole warm-up.
  if (span < (bytesPerSecond_ ? kRateSpan : kEstimateWarmUp)) {
    return;
  }
  const double rate = static_cast<double>(done - mark_.done) / span.count();
  if (bytesPerSecond_) {
    const double weight = 1 - std::exp(-span / Seconds{kEstimateSmoothing});
    *bytesPerSecond_ += weight * (rate - *bytesPerSecond_);
  } else {
    bytesPerSecond_ = rate;
  }
  mark_ = {now, done};
}

std::optional<std::chrono::seconds> TimeLeftEstimate::left(Clock::time_point now) const {
  if (!bytesPerSecond_ || *bytesPerSecond_ <= 0 || progress_.done >= total_) {
    return std::nullopt;
  }
  if (now - progress_.time >= kEstimateStall) {
    return std::nullopt;
  }
  // The clock runs on between chunks.
  const double atProgress = static_cast<double>(total_ - progress_.done) / *bytesPerSecond_;
  const Seconds since = now > progress_.time ? Seconds{now - progress_.time} : Seconds{0};
  return wholeSecondsUp(atProgress - since.count());
}

}  // namespace byteshift
