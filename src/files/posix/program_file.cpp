#include "files/posix/program_file.h"

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "files/posix/path_buffer.h"
#include "files/posix/system_calls.h"

namespace byteshift::posix {

std::filesystem::path programFile() {
  return absolutePathFromGrowingBuffer([](std::string& buffer) {
    const ssize_t length = systemCalls().readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0) {
      return PathFill::Failed;
    }
    // readlink says nothing of a cut name but its length: a buffer it fills
    // whole may have been too short.
    if (static_cast<std::size_t>(length) == buffer.size()) {
      return PathFill::TooShort;
    }
    buffer.resize(static_cast<std::size_t>(length));
    return PathFill::Named;
  });
}

}  // namespace byteshift::posix
