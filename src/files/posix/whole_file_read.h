#pragma once

#include <filesystem>

#include "files/file_services.h"

namespace byteshift::posix {

// Reads a regular file whole, following symlinks. Anything short of the
// complete contents, as they were when the file was opened, is Failed.
ReadResult readWholeRegularFile(const std::filesystem::path& path);

}  // namespace byteshift::posix
