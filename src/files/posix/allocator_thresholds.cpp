#include "files/posix/allocator_thresholds.h"

#include <malloc.h>

namespace byteshift {

void pinAllocatorThresholds() {
  // glibc's own starting value for both; setting either keeps both still.
  constexpr int kThresholdBytes = 128 * 1024;
  static_cast<void>(mallopt(M_MMAP_THRESHOLD, kThresholdBytes));
  static_cast<void>(mallopt(M_TRIM_THRESHOLD, kThresholdBytes));
}

}  // namespace byteshift
