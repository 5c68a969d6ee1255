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
// other writer; a lease keeps writers off where the kernel grants one
// (file_lease.h), and the engine's identity checks catch a writer where it
// does not.
class SourceFile final : public files::FileLayer::Source {
 public:
  FileDescriptor file;
  // Gives back the pages behind each read. Set on a rewrite's source: the
  // rename frees them anyway, and until then they would push out what other
  // programs keep in the cache.
  bool dropBehind = false;

  // Up to buffer.size() bytes from where the last read ended; 0 at the end.
  std::optional<std::size_t> read(std::span<std::uint8_t> buffer);

 private:
  std::uint64_t position_ = 0;
};

// The regular file at path, symlinks followed. Missing only when open says
// there is no such file.
files::FileLayer::OpenedToRead openFileToRead(const std::filesystem::path& path);

// The target's regular file, opened by its name in the checked folder (a
// symlink put there since is not followed), with the hint that it is read
// from start to end.
std::unique_ptr<SourceFile> openTargetSource(const PosixTarget& target);

}  // namespace byteshift::posix
