#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "files/file_layer.h"
#include "files/posix/file_descriptor.h"

namespace byteshift::posix {

// The file a rewrite replaces, after every symlink has been followed: its
// open folder and its name there. The folder is shared with the temps made
// in it, so that a temp can still remove its name if it outlives the target.
class PosixTarget final : public files::FileLayer::Target {
 public:
  std::shared_ptr<const FileDescriptor> folder;
  // The file's owner and mode as they were checked; nothing for a new file.
  std::optional<struct stat> status;
};

// Opens the folder of the file at path and checks that the file may be
// replaced: a regular file, or (with Create) no file at all, whose
// permission bits, folder and mount allow writing, even to root. A dangling
// symlink is refused, since where it points is not ours to create.
std::unique_ptr<PosixTarget> openRewriteTarget(const std::filesystem::path& path,
                                               files::MissingFile missing);

}  // namespace byteshift::posix
