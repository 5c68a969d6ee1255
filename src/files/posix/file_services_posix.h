#pragma once

#include <cstddef>

#include "files/file_services.h"
#include "files/posix/file_layer_posix.h"
#include "files/rewrite_engine.h"

namespace byteshift {

// File access on POSIX systems: the portable engine over the Linux file
// layer. Rewrites go through a temporary file in the target's folder and one
// rename, so the target is never left half-written; the streaming one
// replaces the file only if it is still the one it read, unchanged.
class PosixFileServices final : public FileServices {
 public:
  PosixFileServices() = default;
  explicit PosixFileServices(posix::PosixFileLayerOptions options,
                             std::size_t chunkSize = files::kChunkSize)
      : layer_(options), engine_(layer_, chunkSize) {}
  PosixFileServices(const PosixFileServices&) = delete;
  PosixFileServices& operator=(const PosixFileServices&) = delete;

  ReadResult readWholeFile(const std::filesystem::path& path) override {
    return engine_.readWholeFile(path);
  }
  bool writeWholeFile(const std::filesystem::path& path,
                      std::span<const std::uint8_t> bytes) override {
    return engine_.writeWholeFile(path, bytes);
  }
  RewriteStatus rewriteInChunks(const std::filesystem::path& path, const ChunkTransform& transform,
                                const RewriteProgress& progress) override {
    return engine_.rewriteInChunks(path, transform, progress);
  }
  std::filesystem::path currentDirectory() override { return engine_.currentDirectory(); }

 private:
  posix::PosixFileLayer layer_;
  files::LayeredFileServices engine_{layer_};
};

// A size limit (RLIMIT_FSIZE) then fails the write instead of killing us.
void ignoreFileSizeSignal();

}  // namespace byteshift
