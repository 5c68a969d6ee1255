#pragma once

#include <windows.h>

#include <chrono>

namespace byteshift::win32::testing {

// How long any one step of a program may take before the case fails: far
// beyond what a step needs on a loaded machine, so only a hang reaches it.
inline constexpr std::chrono::milliseconds kStepLimit{10000};

// Polls probe until it gives a true value or limit has passed; returns its
// last result either way.
template <typename Probe>
auto waitFor(Probe probe, std::chrono::milliseconds limit = kStepLimit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto result = probe();
    if (result || std::chrono::steady_clock::now() >= deadline) {
      return result;
    }
    Sleep(10);
  }
}

}  // namespace byteshift::win32::testing
