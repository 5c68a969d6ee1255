#pragma once

#include <cstddef>
#include <filesystem>

#include "files/file_services.h"

namespace byteshift::posix {

// How a streaming rewrite moves the file. The defaults are the measured best
// (see docs/PERFORMANCE.md); other values exist for the benchmarks.
struct ChunkedRewriteOptions {
  std::size_t chunkSize = std::size_t{4} << 20;
  // Hands each written chunk to the disk at once instead of all at the end.
  bool startWritebackEarly = true;
};

// FileServices::rewriteInChunks on POSIX: the file at path (symlinks
// followed) read once, chunk by chunk, through transform into a locked temp
// copy in its folder, which replaces the file only if the path still names
// the file that was read, unchanged.
RewriteStatus rewriteInChunks(const std::filesystem::path& path, const ChunkTransform& transform,
                              const RewriteProgress& progress,
                              const ChunkedRewriteOptions& options = {});

}  // namespace byteshift::posix
