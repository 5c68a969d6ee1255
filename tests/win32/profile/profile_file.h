#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace byteshift::profile {

// A settings file in the temp folder for one comparison, removed afterwards.
// Its path is ASCII, so the ANSI profile functions take it as it is.
class ScratchIni {
 public:
  // nullopt: the path names no file yet.
  explicit ScratchIni(std::optional<std::string_view> contents);
  ~ScratchIni();
  ScratchIni(const ScratchIni&) = delete;
  ScratchIni& operator=(const ScratchIni&) = delete;

  const std::string& path() const { return path_; }
  // The file's bytes; nullopt if there is no file.
  std::optional<std::string> bytes() const;

 private:
  std::string path_;
};

// GetPrivateProfileStringA with no default and the 10240-byte buffer.
std::string profileRead(const ScratchIni& file, std::string_view section, std::string_view key);

// WritePrivateProfileStringA.
bool profileWrite(const ScratchIni& file, std::string_view section, std::string_view key,
                  std::string_view value);

// Everything the profile reader finds in the file: each section name, and each
// of its key names with the value read for it.
std::string profileView(const ScratchIni& file);

}  // namespace byteshift::profile
