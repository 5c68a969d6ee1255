// Runs one real rewrite (the encrypt shift by 3) on the file it is given, to
// be killed at a random moment. With --named it is kept from nameless temps,
// as on a filesystem without them. Exit status: 0 done, 1 failed, 2 cancelled.
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "files/posix/file_services_posix.h"
#include "files/posix/system_calls.h"
#include "transform/byte_shift.h"

namespace {

int openWithoutNamelessFiles(int folder, const char* name, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return byteshift::posix::realSystemCalls().openat(folder, name, flags, mode);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    return 64;
  }
  if (argc > 2 && std::strcmp(argv[2], "--named") == 0) {
    byteshift::posix::systemCalls().openat = &openWithoutNamelessFiles;
  }
  byteshift::PosixFileServices files;
  const byteshift::RewriteStatus status =
      files.rewriteInChunks(std::filesystem::path(argv[1]),
                            [](std::span<std::uint8_t> chunk) {
                              byteshift::shiftBytes(chunk, byteshift::ShiftDirection::Encrypt, 3);
                            },
                            {});
  switch (status) {
    case byteshift::RewriteStatus::Done:
      return 0;
    case byteshift::RewriteStatus::Cancelled:
      return 2;
    case byteshift::RewriteStatus::Failed:
      break;
  }
  return 1;
}
