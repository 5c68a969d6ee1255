#include "files/posix/file_services_posix.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "files/posix/atomic_rewrite.h"
#include "files/posix/chunked_rewrite.h"
#include "files/posix/whole_file_read.h"

namespace byteshift {
namespace {

constexpr std::size_t kFirstDirectoryBuffer = 256;
constexpr std::size_t kLongestDirectory = std::size_t{1} << 20;

}  // namespace

ReadResult PosixFileServices::readWholeFile(const std::filesystem::path& path) {
  return posix::readWholeRegularFile(path);
}

bool PosixFileServices::writeWholeFile(const std::filesystem::path& path,
                                       std::span<const std::uint8_t> bytes) {
  return posix::rewriteAtomically(path, bytes);
}

RewriteStatus PosixFileServices::rewriteInChunks(const std::filesystem::path& path,
                                                 const ChunkTransform& transform,
                                                 const RewriteProgress& progress) {
  return posix::rewriteInChunks(path, transform, progress);
}

std::filesystem::path PosixFileServices::currentDirectory() {
  for (std::size_t size = kFirstDirectoryBuffer; size <= kLongestDirectory; size *= 2) {
    std::vector<char> buffer(size);
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      // Linux may name a folder outside our root without a leading slash.
      return buffer[0] == '/' ? std::filesystem::path(buffer.data()) : std::filesystem::path();
    }
    if (errno != ERANGE) {
      break;
    }
  }
  return {};
}

void ignoreFileSizeSignal() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  static_cast<void>(sigaction(SIGXFSZ, &action, nullptr));
}

}  // namespace byteshift
