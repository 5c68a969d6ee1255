#include "files/posix/file_lease.h"

#include <fcntl.h>
#include <signal.h>

#include <cerrno>
#include <memory>

#include "files/posix/system_calls.h"

namespace byteshift::posix {
namespace {

// The kernel tells a holder of a break by a signal, SIGIO unless another is
// set, and SIGIO's default action ends the process. SIGURG's default is to
// ignore it, so the kernel drops it unsent: no handler runs and no call of
// any thread is cut short, Qt's event loop included. Nothing in this program
// handles SIGURG. Being no real-time signal it is never refused for a full
// queue either, which would make the kernel send SIGIO after all. The break
// is read with F_GETLEASE instead.
constexpr int kBreakSignal = SIGURG;

}  // namespace

FileLease::~FileLease() {
  // Given back even where a child process shares the open: a close alone
  // would not end the lease then.
  static_cast<void>(systemCalls().fcntl(held_.get(), F_SETLEASE, F_UNLCK));
}

bool FileLease::unbroken() const {
  return systemCalls().fcntl(held_.get(), F_GETLEASE, 0) == type_;
}

files::FileLayer::HeldOff takeLease(int descriptor, int type) {
  FileDescriptor held(systemCalls().fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
  if (!held.valid()) {
    return {files::OthersKept::Failed, nullptr};
  }
  // Before the lease, so that no break can ever come as SIGIO.
  if (systemCalls().fcntl(held.get(), F_SETSIG, kBreakSignal) != 0) {
    return {files::OthersKept::Unsupported, nullptr};
  }
  if (systemCalls().fcntl(held.get(), F_SETLEASE, type) != 0) {
    return {errno == EAGAIN ? files::OthersKept::InUse : files::OthersKept::Unsupported, nullptr};
  }
  return {files::OthersKept::Out, std::make_unique<FileLease>(std::move(held), type)};
}

}  // namespace byteshift::posix
