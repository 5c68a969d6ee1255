#include "files/posix/file_services_posix.h"

#include <signal.h>

namespace byteshift {

void ignoreFileSizeSignal() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  static_cast<void>(sigaction(SIGXFSZ, &action, nullptr));
}

}  // namespace byteshift
