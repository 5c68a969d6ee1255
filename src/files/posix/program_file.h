#pragma once

#include <filesystem>

namespace byteshift::posix {

// The running executable, as the kernel names it (/proc/self/exe), or an
// empty path if it cannot be told.
std::filesystem::path programFile();

}  // namespace byteshift::posix
