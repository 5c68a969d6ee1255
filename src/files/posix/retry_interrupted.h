#pragma once

#include <cerrno>

namespace byteshift::posix {

// Makes a system call again for as long as a signal interrupts it; for calls
// that report failure as -1 with errno set.
template <typename Call>
auto retryInterrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) {
      return result;
    }
  }
}

}  // namespace byteshift::posix
