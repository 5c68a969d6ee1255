#pragma once

#include "files/file_services.h"

namespace byteshift::testing {

// A child's exit status for how its rewrite ended, as the tests that start
// it read it: 0 done, 1 failed, 2 cancelled.
inline int exitStatusOf(RewriteStatus status) {
  switch (status) {
    case RewriteStatus::Done:
      return 0;
    case RewriteStatus::Cancelled:
      return 2;
    case RewriteStatus::Failed:
      break;
  }
  return 1;
}

}  // namespace byteshift::testing
