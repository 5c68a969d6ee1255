#include "files/posix/current_directory.h"

#include <cerrno>
#include <cstddef>
#include <vector>

#include "files/posix/system_calls.h"

namespace byteshift::posix {
namespace {

constexpr std::size_t kFirstBuffer = 256;
constexpr std::size_t kLongestDirectory = std::size_t{1} << 20;

}  // namespace

std::filesystem::path currentDirectory() {
  for (std::size_t size = kFirstBuffer; size <= kLongestDirectory; size *= 2) {
    std::vector<char> buffer(size);
    if (systemCalls().getcwd(buffer.data(), buffer.size()) != nullptr) {
      // Linux may name a folder outside our root without a leading slash.
      return buffer[0] == '/' ? std::filesystem::path(buffer.data()) : std::filesystem::path();
    }
    if (errno != ERANGE) {
      break;
    }
  }
  return {};
}

}  // namespace byteshift::posix
