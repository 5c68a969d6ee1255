// Runs one real rewrite (the encrypt shift by 3) through the Linux engine and
// layer, held at one call so that the test that kills it picks the moment
// instead of racing the disk. Arguments: the file, the call to hold at
// ("read", "sync", "install", or "end" for once the command has returned) and
// which occurrence of it. Held, it writes one byte to standard output, and it
// goes on once a byte arrives on standard input; the end of standard input
// fails the held call instead. Exit status: 0 done, 1 failed, 2 cancelled.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "files/posix/file_layer_posix.h"
#include "files/rewrite_engine.h"
#include "held_file_layer.h"
#include "rewrite_exit_status.h"
#include "transform/byte_shift.h"

namespace {

constexpr int kUsage = 64;

bool holdUntilLetGo() {
  char signal = 'h';
  if (::write(STDOUT_FILENO, &signal, 1) != 1) {
    return false;
  }
  return ::read(STDIN_FILENO, &signal, 1) == 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    return kUsage;
  }
  const std::string call = argv[2];
  byteshift::posix::PosixFileLayer real;
  byteshift::testing::HeldFileLayer held(real, call, std::atoi(argv[3]), &holdUntilLetGo);
  byteshift::files::LayeredFileServices files(held);
  const byteshift::RewriteStatus status =
      files.rewriteInChunks(std::filesystem::path(argv[1]),
                            [](std::span<std::uint8_t> chunk) {
                              byteshift::shiftBytes(chunk, byteshift::ShiftDirection::Encrypt, 3);
                            },
                            {});
  if (call == "end") {
    holdUntilLetGo();
  }
  return byteshift::testing::exitStatusOf(status);
}
