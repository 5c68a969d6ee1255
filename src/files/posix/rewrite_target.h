#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "files/posix/file_descriptor.h"

namespace byteshift::posix {

// The file a rewrite replaces, after every symlink has been followed: its
// open folder and its name there.
struct RewriteTarget {
  FileDescriptor folder;
  std::string name;
  // What the name held when it was checked; nothing for a new file.
  std::optional<struct stat> existing;
};

enum class MissingFile { Refuse, Create };

// Opens the folder of the file at path and checks that the file may be
// replaced: a regular file, or (when allowed) no file at all, whose
// permission bits, folder and mount allow writing, even to root. A dangling
// symlink is refused, since where it points is not ours to create.
std::optional<RewriteTarget> openRewriteTarget(const std::filesystem::path& path,
                                               MissingFile missing);

// The mode a new file gets under the process's umask.
mode_t newFileMode();

}  // namespace byteshift::posix
