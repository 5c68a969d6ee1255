#include "ui/posix/system_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace byteshift::posix {
namespace {

// openat is variadic, so it needs a wrapper of fixed arity.
int openAt(int folder, const char* name, int flags, mode_t mode) {
  return ::openat(folder, name, flags, mode);
}

SystemCalls makeRealSystemCalls() {
  SystemCalls calls{};
  calls.openat = &openAt;
  calls.close = &::close;
  calls.fstat = &::fstat;
  calls.fstatvfs = &::fstatvfs;
  calls.read = &::read;
  calls.write = &::write;
  calls.fsync = &::fsync;
  calls.fchmod = &::fchmod;
  calls.fchown = &::fchown;
  calls.renameat = &::renameat;
  calls.unlinkat = &::unlinkat;
  return calls;
}

}  // namespace

const SystemCalls& realSystemCalls() {
  static const SystemCalls calls = makeRealSystemCalls();
  return calls;
}

SystemCalls& systemCalls() {
  static SystemCalls calls = realSystemCalls();
  return calls;
}

}  // namespace byteshift::posix
