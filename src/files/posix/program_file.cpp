#include "files/posix/program_file.h"

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "files/posix/system_calls.h"

namespace byteshift::posix {
namespace {

constexpr std::size_t kFirstBuffer = 256;
constexpr std::size_t kLongestPath = std::size_t{1} << 20;

}  // namespace

std::filesystem::path programFile() {
  // readlink says nothing of a cut name but its length: a buffer it fills
  // whole may have been too short.
  for (std::size_t size = kFirstBuffer; size <= kLongestPath; size *= 2) {
    std::string buffer(size, '\0');
    const ssize_t length = systemCalls().readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0) {
      return {};
    }
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      return buffer.front() == '/' ? std::filesystem::path(buffer) : std::filesystem::path();
    }
  }
  return {};
}

}  // namespace byteshift::posix
