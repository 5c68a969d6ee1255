#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "files/file_layer.h"
#include "files/posix/file_descriptor.h"
#include "files/posix/rewrite_target.h"

namespace byteshift::posix {

// A regular file open for reading. POSIX locks are advisory and stop no
// other writer, so none is taken; the engine's identity checks catch a
// writer instead.
class SourceFile final : public files::FileLayer::Source {
 public:
  FileDescriptor file;
};

// The regular file at path, symlinks followed. Missing only when open says
// there is no such file.
files::FileLayer::OpenedToRead openFileToRead(const std::filesystem::path& path);

// The target's regular file, opened by its name in the checked folder (a
// symlink put there since is not followed), with the hint that it is read
// from start to end.
std::unique_ptr<SourceFile> openTargetSource(const PosixTarget& target);

// Up to buffer.size() bytes; 0 at the end of the file.
std::optional<std::size_t> readSome(int descriptor, std::span<std::uint8_t> buffer);

}  // namespace byteshift::posix
