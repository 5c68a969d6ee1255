#pragma once

#include "files/file_services.h"

namespace byteshift {

// File services that hand every call to others: the base of a wrapper that
// changes only a few of them and overrides just those.
class ForwardingFileServices : public FileServices {
 public:
  // inner may still be in the making (a member of the wrapper): it is only
  // kept here, and first called once the wrapper is whole.
  explicit ForwardingFileServices(FileServices& inner) : inner_(inner) {}

  ReadResult readWholeFile(const std::filesystem::path& path) override {
    return inner_.readWholeFile(path);
  }
  bool writeWholeFile(const std::filesystem::path& path,
                      std::span<const std::uint8_t> bytes) override {
    return inner_.writeWholeFile(path, bytes);
  }
  RewriteStatus rewriteInChunks(const std::filesystem::path& path, const ChunkTransform& transform,
                                const RewriteProgress& progress) override {
    return inner_.rewriteInChunks(path, transform, progress);
  }
  RewriteResult rewriteFile(const std::filesystem::path& path,
                            const RewriteRequest& request) override {
    return inner_.rewriteFile(path, request);
  }
  RewriteStatus rewriteFiles(std::span<const BatchFile> batch, const ChunkTransform& transform,
                             const BatchFileProgress& progress,
                             const BatchFileResult& result) override {
    return inner_.rewriteFiles(batch, transform, progress, result);
  }
  bool syncFolder(const std::filesystem::path& folder) override {
    return inner_.syncFolder(folder);
  }
  std::filesystem::path currentDirectory() override { return inner_.currentDirectory(); }
  bool isRegularFile(const std::filesystem::path& path) override {
    return inner_.isRegularFile(path);
  }
  bool enterFolder(const std::filesystem::path& folder) override {
    return inner_.enterFolder(folder);
  }
  std::optional<std::vector<FolderEntry>> listFolder(const std::filesystem::path& folder) override {
    return inner_.listFolder(folder);
  }
  EntryKind entryKind(const std::filesystem::path& path) override { return inner_.entryKind(path); }
  std::optional<FileStamp> stampOf(const std::filesystem::path& path) override {
    return inner_.stampOf(path);
  }
  std::filesystem::path programFile() override { return inner_.programFile(); }

 private:
  FileServices& inner_;
};

}  // namespace byteshift
