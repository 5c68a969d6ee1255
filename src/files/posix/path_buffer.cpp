#include "files/posix/path_buffer.h"

#include <cstddef>

namespace byteshift::posix {
namespace {

constexpr std::size_t kFirstBuffer = 256;
constexpr std::size_t kLongestPath = std::size_t{1} << 20;

}  // namespace

std::filesystem::path absolutePathFromGrowingBuffer(
    const std::function<PathFill(std::string& buffer)>& fill) {
  for (std::size_t size = kFirstBuffer; size <= kLongestPath; size *= 2) {
    std::string buffer(size, '\0');
    switch (fill(buffer)) {
      case PathFill::Named:
        return !buffer.empty() && buffer.front() == '/' ? std::filesystem::path(buffer)
                                                        : std::filesystem::path();
      case PathFill::TooShort:
        continue;
      case PathFill::Failed:
        return {};
    }
  }
  return {};
}

}  // namespace byteshift::posix
