#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "files/file_layer.h"
#include "files/posix/file_descriptor.h"

namespace byteshift::posix {

// A regular file open to be read and written where it is. It holds an
// exclusive flock while open: POSIX locks stop no other program, but they
// keep out another of our commands and a sweep that would restore the file.
class PosixInPlace final : public files::FileLayer::InPlace {
 public:
  FileDescriptor file;

  std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> buffer);
  std::optional<std::size_t> writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  // Waits for what was written, then gives back the pages the rewrite read
  // and wrote since the last sync, so that a rewrite of any size leaves the
  // page cache as it found it.
  bool sync();
  // Its identity as it is now.
  bool takeIdentityAgain();

 private:
  std::uint64_t touchedFrom_ = UINT64_MAX;
  std::uint64_t touchedTo_ = 0;
  std::size_t lastRead_ = 0;  // since the last sync: how far ahead to read

  void touched(std::uint64_t offset, std::size_t length);
};

// The regular file of that name in the folder, a symlink not followed;
// nothing when another command holds it.
std::unique_ptr<PosixInPlace> openInPlace(int folder, const std::string& name);

}  // namespace byteshift::posix
