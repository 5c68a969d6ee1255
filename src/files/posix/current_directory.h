#pragma once

#include <filesystem>

namespace byteshift::posix {

// The process working directory, or an empty path if it cannot be told.
std::filesystem::path currentDirectory();

}  // namespace byteshift::posix
