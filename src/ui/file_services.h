#pragma once

#include <filesystem>
#include <span>

#include "ui/bytes.h"

namespace byteshift {

enum class ReadStatus {
  Complete,  // bytes holds the file's whole contents (possibly none)
  Missing,   // no file at that path
  Failed,    // the file exists but could not be read whole
};

struct ReadResult {
  ReadStatus status = ReadStatus::Failed;
  Bytes bytes;
};

// File access of the platform. Kept apart from the dialogs so that each can
// be replaced on its own.
class FileServices {
 public:
  virtual ~FileServices() = default;

  // Reads the whole file, or tells why it could not.
  virtual ReadResult readWholeFile(const std::filesystem::path& path) = 0;

  // Replaces the file's contents as one step: afterwards the file holds either
  // all of bytes or exactly what it held before. A missing file is created.
  // A read-only file is refused. Returns true only when bytes are in place.
  virtual bool writeWholeFile(const std::filesystem::path& path,
                              std::span<const std::uint8_t> bytes) = 0;

  // The process working directory, or an empty path if it cannot be told.
  virtual std::filesystem::path currentDirectory() = 0;
};

}  // namespace byteshift
