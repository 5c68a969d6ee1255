#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace byteshift::posix {

// What one call that names a path into a caller's buffer gave.
enum class PathFill { Named, TooShort, Failed };

// Calls fill with ever larger buffers, from 256 bytes up to 1 MiB, until the
// path fits; fill leaves the buffer cut to the name when it returns Named.
// Returns the path, or an empty path when it fails, never fits, or is not
// absolute (Linux may name a place outside our root without a leading slash).
std::filesystem::path absolutePathFromGrowingBuffer(
    const std::function<PathFill(std::string& buffer)>& fill);

}  // namespace byteshift::posix
