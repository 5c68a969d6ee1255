#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "files/posix/file_descriptor.h"

namespace byteshift::posix {

// A private (mode 0600) copy in the making beside the file it will replace.
// Where the filesystem allows, it has no name until just before the rename,
// so a crash leaves nothing behind; elsewhere it gets a hidden name tied to
// the target. Either way it holds an exclusive flock for its whole life,
// which tells a live temp from one a killed process left. It is removed
// when it goes, unless it has replaced the target.
class TempFile {
 public:
  static std::optional<TempFile> createBeside(int folder, std::string_view targetName);

  ~TempFile();
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int descriptor() const noexcept { return file_.get(); }

  // Writes all of bytes at the current offset, or fails.
  bool writeAll(std::span<const std::uint8_t> bytes);

  // Puts the temp in the target's place in one rename. mayReplace, if set,
  // runs once the temp has a name, as close to the rename as possible; a
  // false from it stops the replace.
  bool replaceTarget(const std::function<bool()>& mayReplace);

 private:
  TempFile(int folder, std::string targetName, std::string name, FileDescriptor file);
  bool giveName();

  int folder_;
  std::string targetName_;
  std::string name_;  // empty while the temp has no name, and once it is in place
  FileDescriptor file_;
};

// True when name is one that a temp for targetName gets.
bool isTempNameFor(std::string_view name, std::string_view targetName);

// Removes the temps for targetName in the folder that no live process holds
// locked: what a killed run left behind.
void removeStaleTemps(int folder, std::string_view targetName);

}  // namespace byteshift::posix
