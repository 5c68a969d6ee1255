#pragma once

#include <cstddef>

#include "files/file_services.h"
#include "files/win32/chunked_rewrite_win32.h"
#include "files/win32/file_calls_win32.h"

namespace byteshift::win32 {

// File access through the Windows API, with UTF-16 paths. A rewrite goes
// through a temporary file in the target's folder and a single rename, so the
// path always names either the old file or the new one. The streaming rewrite
// works in chunks of chunkBytes.
class Win32FileServices final : public FileServices {
 public:
  Win32FileServices() : calls_(defaultCalls_) {}
  explicit Win32FileServices(FileCalls& calls, std::size_t chunkBytes = kDefaultRewriteChunk)
      : calls_(calls), chunkBytes_(chunkBytes) {}
  Win32FileServices(const Win32FileServices&) = delete;
  Win32FileServices& operator=(const Win32FileServices&) = delete;

  ReadResult readWholeFile(const std::filesystem::path& path) override;
  bool writeWholeFile(const std::filesystem::path& path,
                      std::span<const std::uint8_t> bytes) override;
  RewriteStatus rewriteInChunks(const std::filesystem::path& path, const ChunkTransform& transform,
                                const RewriteProgress& progress) override;
  std::filesystem::path currentDirectory() override;

 private:
  FileCalls defaultCalls_;
  FileCalls& calls_;
  std::size_t chunkBytes_ = kDefaultRewriteChunk;
};

}  // namespace byteshift::win32
