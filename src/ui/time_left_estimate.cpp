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
  last_ = {now, done};
  lastProgress_ = now;
  total_ = total;
  bytesPerSecond_.reset();
}

void TimeLeftEstimate::add(Clock::time_point now, std::uint64_t done, std::uint64_t total) {
  if (!started_ || done < last_.done) {
    restart(now, done, total);
    return;
  }
  if (now < last_.time) {
    return;
  }
  if (done > last_.done) {
    // Work that resumes after a stall has a new pace to learn, and the pause
    // says nothing of it.
    if (now - lastProgress_ >= kEstimateStall) {
      restart(now, done, total);
      return;
    }
    lastProgress_ = now;
  }
  last_ = {now, done};
  total_ = total;
  updateRate(now, done);
}

void TimeLeftEstimate::updateRate(Clock::time_point now, std::uint64_t done) {
  const Seconds span = now - mark_.time;
  if (!bytesPerSecond_) {
    // The first figure is the plain average over the whole warm-up.
    if (span < kEstimateWarmUp || done == mark_.done) {
      return;
    }
  } else if (span < kRateSpan) {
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
  if (!bytesPerSecond_ || *bytesPerSecond_ <= 0 || last_.done >= total_) {
    return std::nullopt;
  }
  if (now - lastProgress_ >= kEstimateStall) {
    return std::nullopt;
  }
  const double atLastSample = static_cast<double>(total_ - last_.done) / *bytesPerSecond_;
  const Seconds since = now > last_.time ? Seconds{now - last_.time} : Seconds{0};
  return wholeSecondsUp(atLastSample - since.count());
}

}  // namespace byteshift
