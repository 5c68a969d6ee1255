#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "files/file_layer.h"
#include "files/posix/file_descriptor.h"
#include "files/posix/writeback_window.h"

namespace byteshift::posix {

// A private (mode 0600) copy in the making in a target's folder: nameless
// (O_TMPFILE) until it is named just before its rename, or named from the
// start where the file system has no nameless files. Either way it holds an
// exclusive flock for its whole life, which tells a live temp from one that
// a killed process left. Its name goes when it does, unless it has been
// renamed over the target.
class TempFile final : public files::FileLayer::Temp {
 public:
  using Folder = std::shared_ptr<const FileDescriptor>;

  // Unsupported where the file system (or an old kernel) has no nameless
  // files.
  static files::FileLayer::MadeTemp makeNameless(Folder folder);
  // NameTaken when anything, a symlink too, has that name already.
  static files::FileLayer::MadeTemp makeNamed(Folder folder, const std::string& name);

  ~TempFile() override;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int descriptor() const noexcept { return file_.get(); }

  // Gives a nameless temp its name; NameTaken when the name is in use.
  files::TempMade giveName(const std::string& name);

  // Appends up to bytes.size() bytes; how many it took. Nothing more once
  // its writeback has failed.
  std::optional<std::size_t> write(std::span<const std::uint8_t> bytes);

  // Its written ranges on their way to the disk, for a layer that sends them
  // early.
  WritebackWindow& writeback() noexcept { return writeback_; }

  // Puts the named temp in place of the name in that folder; from then on
  // the temp is that file and is no longer removed.
  bool renameOver(int folder, const std::string& name);

 private:
  TempFile(Folder folder, std::string name, FileDescriptor file);

  Folder folder_;
  std::string name_;  // empty while nameless, and once renamed
  FileDescriptor file_;
  WritebackWindow writeback_;
};

}  // namespace byteshift::posix
