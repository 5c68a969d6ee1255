#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace byteshift::posix {

// Replaces the contents of the regular file at path (a symlink's target, or a
// new file) through a temporary file in the same folder and one rename.
// Refuses a file or folder whose permission bits give no write access, even
// to root, and anything on a read-only mount. On false nothing has changed.
bool rewriteAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace byteshift::posix
