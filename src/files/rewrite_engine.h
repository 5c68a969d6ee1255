#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "files/chunk_sizes.h"
#include "files/file_layer.h"
#include "files/file_services.h"

namespace byteshift::files {

// FileServices::readWholeFile over a platform's layer.
ReadResult readWholeFile(FileLayer& layer, const std::filesystem::path& path);

// FileServices::writeWholeFile over a platform's layer.
bool writeWholeFile(FileLayer& layer, const std::filesystem::path& path,
                    std::span<const std::uint8_t> bytes);

// FileServices::rewriteFile over a platform's layer. chunkSize exists for the
// tests and the benchmarks.
RewriteResult rewriteFile(FileLayer& layer, const std::filesystem::path& path,
                          const RewriteRequest& request, std::size_t chunkSize = kChunkSize);

// FileServices::rewriteInChunks over a platform's layer: rewriteFile with no
// stamp, the folder synced at once.
RewriteStatus rewriteInChunks(FileLayer& layer, const std::filesystem::path& path,
                              const ChunkTransform& transform, const RewriteProgress& progress,
                              std::size_t chunkSize = kChunkSize);

// FileServices::rewriteFiles over a platform's layer: files of one chunk at
// most are staged in groups (kSyncGroupFiles, kSyncGroupBytes) whose temps
// are synced one after another before any of the group is renamed.
RewriteStatus rewriteFiles(FileLayer& layer, std::span<const BatchFile> batch,
                           const ChunkTransform& transform, const BatchFileProgress& progress,
                           const BatchFileResult& result, std::size_t chunkSize = kChunkSize);

// The file services of a platform: the engine over its layer. A platform's
// services that own their layer derive from a holder of it first, then from
// this.
class LayeredFileServices : public FileServices {
 public:
  explicit LayeredFileServices(FileLayer& layer, std::size_t chunkSize = kChunkSize)
      : layer_(layer), chunkSize_(chunkSize) {}

  ReadResult readWholeFile(const std::filesystem::path& path) override {
    return files::readWholeFile(layer_, path);
  }
  bool writeWholeFile(const std::filesystem::path& path,
                      std::span<const std::uint8_t> bytes) override {
    return files::writeWholeFile(layer_, path, bytes);
  }
  RewriteStatus rewriteInChunks(const std::filesystem::path& path, const ChunkTransform& transform,
                                const RewriteProgress& progress) override {
    return files::rewriteInChunks(layer_, path, transform, progress, chunkSize_);
  }
  RewriteResult rewriteFile(const std::filesystem::path& path,
                            const RewriteRequest& request) override {
    return files::rewriteFile(layer_, path, request, chunkSize_);
  }
  RewriteStatus rewriteFiles(std::span<const BatchFile> batch, const ChunkTransform& transform,
                             const BatchFileProgress& progress,
                             const BatchFileResult& result) override {
    return files::rewriteFiles(layer_, batch, transform, progress, result, chunkSize_);
  }
  bool syncFolder(const std::filesystem::path& folder) override {
    return layer_.syncFolder(folder);
  }
  std::filesystem::path currentDirectory() override { return layer_.currentDirectory(); }
  bool isRegularFile(const std::filesystem::path& path) override {
    return layer_.isRegularFile(path);
  }
  bool enterFolder(const std::filesystem::path& folder) override {
    return layer_.enterFolder(folder);
  }
  std::optional<std::vector<FolderEntry>> listFolder(const std::filesystem::path& folder) override {
    return layer_.listFolder(folder);
  }
  EntryKind entryKind(const std::filesystem::path& path) override { return layer_.entryKind(path); }
  std::optional<FileStamp> stampOf(const std::filesystem::path& path) override;
  std::filesystem::path programFile() override { return layer_.programFile(); }

 private:
  FileLayer& layer_;
  std::size_t chunkSize_;
};

}  // namespace byteshift::files
