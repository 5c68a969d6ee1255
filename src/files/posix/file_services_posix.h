#pragma once

#include "files/file_services.h"

namespace byteshift {

// File access on POSIX systems. Rewrites go through a temporary file in the
// target's folder and one rename, so the target is never left half-written;
// the streaming one replaces the file only if it is still the one it read,
// unchanged. Reads take no lock, since POSIX locks are advisory and stop no
// other writer; a file that changes size while it is read is reported as
// Failed.
class PosixFileServices final : public FileServices {
 public:
  ReadResult readWholeFile(const std::filesystem::path& path) override;
  bool writeWholeFile(const std::filesystem::path& path,
                      std::span<const std::uint8_t> bytes) override;
  RewriteStatus rewriteInChunks(const std::filesystem::path& path, const ChunkTransform& transform,
                                const RewriteProgress& progress) override;
  std::filesystem::path currentDirectory() override;
};

// A size limit (RLIMIT_FSIZE) then fails the write instead of killing us.
void ignoreFileSizeSignal();

}  // namespace byteshift
