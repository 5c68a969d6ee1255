#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/posix/file_descriptor.h"

namespace byteshift::posix {

// A file created exclusively, mode 0600, under an unpredictable name beside
// the file it will replace. It is removed when it goes, unless kept.
class TempFile {
 public:
  // Creates ".<target name>.<random>" in the open folder.
  static std::optional<TempFile> createBeside(int folder, std::string_view targetName);

  ~TempFile();
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int descriptor() const noexcept { return file_.get(); }
  const std::string& name() const noexcept { return name_; }

  bool close() noexcept { return file_.close(); }

  // After the rename the name belongs to the target, so it must not be removed.
  void keep() noexcept { name_.clear(); }

 private:
  TempFile(int folder, std::string name, FileDescriptor file);

  int folder_;
  std::string name_;
  FileDescriptor file_;
};

}  // namespace byteshift::posix
