#pragma once

#include <cstddef>

#include "files/file_services.h"
#include "files/rewrite_engine.h"
#include "files/win32/file_calls_win32.h"
#include "files/win32/file_layer_win32.h"

namespace byteshift::win32 {

// File access through the Windows API: the rewrite engine over the Windows
// file layer. chunkBytes is the streaming rewrite's chunk, for the tests and
// the benchmarks.
class Win32FileServices final : public FileServices {
 public:
  Win32FileServices() : Win32FileServices(defaultCalls_) {}
  explicit Win32FileServices(FileCalls& calls, std::size_t chunkBytes = files::kChunkSize)
      : layer_(calls), services_(layer_, chunkBytes) {}
  Win32FileServices(const Win32FileServices&) = delete;
  Win32FileServices& operator=(const Win32FileServices&) = delete;

  ReadResult readWholeFile(const std::filesystem::path& path) override {
    return services_.readWholeFile(path);
  }
  bool writeWholeFile(const std::filesystem::path& path,
                      std::span<const std::uint8_t> bytes) override {
    return services_.writeWholeFile(path, bytes);
  }
  RewriteStatus rewriteInChunks(const std::filesystem::path& path, const ChunkTransform& transform,
                                const RewriteProgress& progress) override {
    return services_.rewriteInChunks(path, transform, progress);
  }
  std::filesystem::path currentDirectory() override { return services_.currentDirectory(); }

 private:
  FileCalls defaultCalls_;
  Win32FileLayer layer_;
  files::LayeredFileServices services_;
};

}  // namespace byteshift::win32
