#include "files/posix/current_directory.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "files/posix/path_buffer.h"
#include "files/posix/system_calls.h"

namespace byteshift::posix {

std::filesystem::path currentDirectory() {
  return absolutePathFromGrowingBuffer([](std::string& buffer) {
    if (systemCalls().getcwd(buffer.data(), buffer.size()) == nullptr) {
      return errno == ERANGE ? PathFill::TooShort : PathFill::Failed;
    }
    buffer.resize(std::strlen(buffer.c_str()));
    return PathFill::Named;
  });
}

}  // namespace byteshift::posix
