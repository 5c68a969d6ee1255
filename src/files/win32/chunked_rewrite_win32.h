#pragma once

#include <cstddef>
#include <filesystem>

#include "files/file_services.h"
#include "files/win32/file_calls_win32.h"

namespace byteshift::win32 {

// Large enough that the per-call costs vanish, small enough to stay in the
// cache between the read, the shift and the write.
inline constexpr std::size_t kDefaultRewriteChunk = std::size_t{4} << 20;

// Streams the file at path through transform into a temp copy beside it,
// which then replaces it with one rename; see FileServices::rewriteInChunks.
// chunkBytes must fit a DWORD.
RewriteStatus rewriteFileInChunks(FileCalls& calls, const std::filesystem::path& path,
                                  const ChunkTransform& transform, const RewriteProgress& progress,
                                  std::size_t chunkBytes);

}  // namespace byteshift::win32
