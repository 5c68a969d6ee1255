#include "files/posix/journal_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "files/posix/retry_interrupted.h"
#include "files/posix/system_calls.h"

namespace byteshift::posix {
namespace {

using files::TempMade;

constexpr mode_t kPrivateFolder = 0700;
constexpr mode_t kPrivateFile = 0600;
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

// Each folder on the way, made where missing; the last one private.
bool makeFolders(const std::filesystem::path& folder) {
  std::filesystem::path upTo;
  for (const std::filesystem::path& part : folder) {
    upTo /= part;
    if (systemCalls().mkdirat(AT_FDCWD, upTo.c_str(), kPrivateFolder) != 0 && errno != EEXIST) {
      return false;
    }
  }
  return true;
}

// The folder open, if it is a real folder (not a symlink) of this user's
// that no one else may write into. unreadable tells a folder that may be
// all that, but cannot be opened or looked at now, from one that is not.
JournalFile::Folder openPrivateFolder(const std::filesystem::path& folder, bool& unreadable) {
  unreadable = false;
  if (folder.empty()) {
    return nullptr;
  }
  auto opened = std::make_shared<const FileDescriptor>(systemCalls().openat(
      AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
  if (!opened->valid()) {
    unreadable = errno != ENOENT && errno != ENOTDIR && errno != ELOOP;
    return nullptr;
  }
  struct stat status {};
  if (systemCalls().fstat(opened->get(), &status) != 0) {
    unreadable = true;
    return nullptr;
  }
  if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
      (status.st_mode & kWritableByOthers) != 0) {
    return nullptr;
  }
  return opened;
}

JournalFile::Folder openPrivateFolder(const std::filesystem::path& folder) {
  bool unreadable = false;
  return openPrivateFolder(folder, unreadable);
}

bool lockForLife(int descriptor) {
  return retryInterrupted([&] { return systemCalls().flock(descriptor, LOCK_EX | LOCK_NB); }) == 0;
}

bool syncFolder(int folder) {
  return retryInterrupted([&] { return systemCalls().fsync(folder); }) == 0;
}

}  // namespace

std::filesystem::path userJournalFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') {
    return std::filesystem::path(state) / "byteshift";
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return std::filesystem::path(home) / ".local" / "state" / "byteshift";
  }
  return {};
}

std::optional<std::size_t> JournalFile::readAt(std::uint64_t offset,
                                               std::span<std::uint8_t> buffer) {
  const ssize_t got = retryInterrupted([&] {
    return systemCalls().pread(file_.get(), buffer.data(), buffer.size(),
                               static_cast<off_t>(offset));
  });
  return got < 0 ? std::nullopt : std::optional(static_cast<std::size_t>(got));
}

std::optional<std::size_t> JournalFile::writeAt(std::uint64_t offset,
                                                std::span<const std::uint8_t> bytes) {
  const ssize_t written = retryInterrupted([&] {
    return systemCalls().pwrite(file_.get(), bytes.data(), bytes.size(),
                                static_cast<off_t>(offset));
  });
  return written < 0 ? std::nullopt : std::optional(static_cast<std::size_t>(written));
}

bool JournalFile::sync() {
  if (retryInterrupted([&] { return systemCalls().fsync(file_.get()); }) != 0) {
    return false;
  }
  // What is on the disk is read again only after a crash.
  static_cast<void>(systemCalls().fadvise(file_.get(), 0, 0, POSIX_FADV_DONTNEED));
  return true;
}

// Once its name is gone no command finds the journal, so the rewrite it
// spoke of stands as it is, whatever the folder's sync reports: as a rename
// does once it is made. Told as a failure, a finished rewrite would be
// reported failed with every byte of the file new.
bool JournalFile::remove() {
  if (systemCalls().unlinkat(folder_->get(), name_.c_str(), 0) != 0) {
    return false;
  }
  static_cast<void>(syncFolder(folder_->get()));
  return true;
}

files::FileLayer::MadeJournal makeJournalFile(const std::filesystem::path& folder,
                                              const std::string& name) {
  if (folder.empty() || !makeFolders(folder)) {
    return {TempMade::Failed, nullptr};
  }
  JournalFile::Folder opened = openPrivateFolder(folder);
  if (!opened) {
    return {TempMade::Failed, nullptr};
  }
  FileDescriptor file(retryInterrupted([&] {
    return systemCalls().openat(opened->get(), name.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                                kPrivateFile);
  }));
  if (!file.valid()) {
    return {errno == EEXIST ? TempMade::NameTaken : TempMade::Failed, nullptr};
  }
  auto journal = std::make_unique<JournalFile>(opened, name, std::move(file));
  // Until it is locked, another command could take it for a dead one's:
  // the name goes again if the lock or the folder's sync cannot be had.
  if (!lockForLife(journal->descriptor()) || !syncFolder(opened->get())) {
    static_cast<void>(journal->remove());
    return {TempMade::Failed, nullptr};
  }
  return {TempMade::Made, std::move(journal)};
}

std::optional<std::vector<std::string>> journalFileNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  bool unreadable = false;
  const JournalFile::Folder opened = openPrivateFolder(folder, unreadable);
  if (!opened) {
    return unreadable ? std::nullopt : std::optional(names);
  }
  if (systemCalls().listFolder(opened->get(), &names) != 0) {
    return std::nullopt;
  }
  return names;
}

namespace {

// The named regular file in the private folder, opened with these flags
// (never following a symlink), and what it is; nothing otherwise.
struct OpenedJournal {
  JournalFile::Folder folder;
  FileDescriptor file;
  struct stat status {};
};

std::optional<OpenedJournal> openRegularFile(const std::filesystem::path& folder,
                                             const std::string& name, int flags) {
  OpenedJournal opened{openPrivateFolder(folder), FileDescriptor(), {}};
  if (!opened.folder) {
    return std::nullopt;
  }
  opened.file = FileDescriptor(retryInterrupted([&] {
    return systemCalls().openat(opened.folder->get(), name.c_str(),
                                flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  }));
  if (!opened.file.valid() || systemCalls().fstat(opened.file.get(), &opened.status) != 0 ||
      !S_ISREG(opened.status.st_mode)) {
    return std::nullopt;
  }
  return opened;
}

}  // namespace

std::unique_ptr<JournalFile> openJournalFile(const std::filesystem::path& folder,
                                             const std::string& name) {
  std::optional<OpenedJournal> opened = openRegularFile(folder, name, O_RDWR);
  struct stat named {};
  if (!opened || opened->status.st_nlink != 1 || opened->status.st_uid != ::geteuid() ||
      !lockForLife(opened->file.get()) ||
      systemCalls().fstatat(opened->folder->get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) !=
          0 ||
      named.st_dev != opened->status.st_dev || named.st_ino != opened->status.st_ino) {
    return nullptr;
  }
  return std::make_unique<JournalFile>(opened->folder, name, std::move(opened->file));
}

std::unique_ptr<JournalFile> peekJournalFile(const std::filesystem::path& folder,
                                             const std::string& name) {
  std::optional<OpenedJournal> opened = openRegularFile(folder, name, O_RDONLY);
  return opened ? std::make_unique<JournalFile>(opened->folder, name, std::move(opened->file))
                : nullptr;
}

}  // namespace byteshift::posix
