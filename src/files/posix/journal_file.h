#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "files/file_layer.h"
#include "files/posix/file_descriptor.h"

namespace byteshift::posix {

// The folder of this user's journals: $XDG_STATE_HOME/byteshift, or
// ~/.local/state/byteshift; empty when neither can be told.
std::filesystem::path userJournalFolder();

// A journal open to be read and written, under an exclusive flock for its
// whole life, which tells a living command's journal from a dead one's.
class JournalFile final : public files::FileLayer::Journal {
 public:
  using Folder = std::shared_ptr<const FileDescriptor>;

  JournalFile(Folder folder, std::string name, FileDescriptor file)
      : folder_(std::move(folder)), name_(std::move(name)), file_(std::move(file)) {}

  int descriptor() const noexcept { return file_.get(); }

  std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> buffer);
  std::optional<std::size_t> writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  bool sync();
  // Removes its name while the lock is still held, and makes the folder
  // durable; true once the name is gone.
  bool remove();

 private:
  Folder folder_;
  std::string name_;
  FileDescriptor file_;
};

// A new journal of this name in folder, made private to this user with the
// folders that lead to it, and its name made durable.
files::FileLayer::MadeJournal makeJournalFile(const std::filesystem::path& folder,
                                              const std::string& name);

// The names in the folder: none if there is no such folder or it is not
// this user's alone; nothing if it cannot be read.
std::optional<std::vector<std::string>> journalFileNames(const std::filesystem::path& folder);

// The named journal, if this user's command made it and no living one holds
// it: a regular file with one link, owned by this user, in a folder that no
// one else may write.
std::unique_ptr<JournalFile> openJournalFile(const std::filesystem::path& folder,
                                             const std::string& name);

// The named journal open only to be read, if it is a regular file.
std::unique_ptr<JournalFile> peekJournalFile(const std::filesystem::path& folder,
                                             const std::string& name);

}  // namespace byteshift::posix
