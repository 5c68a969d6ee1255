#pragma once

#include "ui/file_services.h"
#include "ui/win32/file_calls_win32.h"

namespace byteshift::win32 {

// File access through the Windows API, with UTF-16 paths. A rewrite goes
// through a temporary file in the target's folder and a single rename, so the
// path always names either the old file or the new one.
class Win32FileServices final : public FileServices {
 public:
  Win32FileServices() : calls_(defaultCalls_) {}
  explicit Win32FileServices(FileCalls& calls) : calls_(calls) {}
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
};

}  // namespace byteshift::win32
