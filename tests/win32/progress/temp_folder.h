#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace byteshift::win32::testing {

// A folder of its own under the system's temp folder, removed at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // So that a temp file left behind shows.
  std::vector<std::wstring> names() const;

 private:
  std::filesystem::path path_;
};

using Bytes = std::vector<std::uint8_t>;

bool writeBytes(const std::filesystem::path& path, const Bytes& bytes);
Bytes readBytes(const std::filesystem::path& path);

}  // namespace byteshift::win32::testing
