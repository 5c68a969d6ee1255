#include "files/posix/temp_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "files/posix/retry_interrupted.h"
#include "files/posix/system_calls.h"

namespace byteshift::posix {
namespace {

using files::FileLayer;
using files::TempMade;

constexpr mode_t kPrivate = 0600;

bool lacksNamelessFiles(int error) {
  // Old kernels take O_TMPFILE for O_DIRECTORY and answer EISDIR.
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

bool lockForLife(const TempFile& temp) {
  return retryInterrupted([&] { return systemCalls().flock(temp.descriptor(), LOCK_EX); }) == 0;
}

// The link from the open file to the name: through /proc, which needs no
// privilege, and where there is no /proc, by the descriptor itself, which
// older kernels allow only to CAP_DAC_READ_SEARCH.
int linkName(int file, int folder, const std::string& name) {
  const std::string procPath = "/proc/self/fd/" + std::to_string(file);
  const int result =
      systemCalls().linkat(AT_FDCWD, procPath.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW);
  if (result == 0 || errno != ENOENT) {
    return result;
  }
  return systemCalls().linkat(file, "", folder, name.c_str(), AT_EMPTY_PATH);
}

}  // namespace

FileLayer::MadeTemp TempFile::makeNameless(Folder folder) {
  FileDescriptor file(retryInterrupted([&] {
    return systemCalls().openat(folder->get(), ".", O_TMPFILE | O_RDWR | O_NOCTTY | O_CLOEXEC,
                                kPrivate);
  }));
  if (!file.valid()) {
    return {lacksNamelessFiles(errno) ? TempMade::Unsupported : TempMade::Failed, nullptr};
  }
  std::unique_ptr<TempFile> temp(new TempFile(std::move(folder), std::string(), std::move(file)));
  if (!lockForLife(*temp)) {
    return {TempMade::Failed, nullptr};
  }
  return {TempMade::Made, std::move(temp)};
}

FileLayer::MadeTemp TempFile::makeNamed(Folder folder, const std::string& name) {
  FileDescriptor file(retryInterrupted([&] {
    return systemCalls().openat(folder->get(), name.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                                kPrivate);
  }));
  if (!file.valid()) {
    return {errno == EEXIST ? TempMade::NameTaken : TempMade::Failed, nullptr};
  }
  // Made first, so that a failed lock still removes the name.
  std::unique_ptr<TempFile> temp(new TempFile(std::move(folder), name, std::move(file)));
  if (!lockForLife(*temp)) {
    return {TempMade::Failed, nullptr};
  }
  return {TempMade::Made, std::move(temp)};
}

TempFile::TempFile(Folder folder, std::string name, FileDescriptor file)
    : folder_(std::move(folder)), name_(std::move(name)), file_(std::move(file)) {}

// The name goes while the lock is still held, so that nobody takes it for a
// stale temp in between.
TempFile::~TempFile() {
  if (!name_.empty()) {
    static_cast<void>(systemCalls().unlinkat(folder_->get(), name_.c_str(), 0));
  }
}

files::TempMade TempFile::giveName(const std::string& name) {
  if (!name_.empty() || name.empty()) {
    return TempMade::Failed;
  }
  if (linkName(file_.get(), folder_->get(), name) != 0) {
    return errno == EEXIST ? TempMade::NameTaken : TempMade::Failed;
  }
  name_ = name;
  return TempMade::Made;
}

std::optional<std::size_t> TempFile::write(std::span<const std::uint8_t> bytes) {
  if (writeback_.failed()) {
    errno = EIO;
    return std::nullopt;
  }
  const ssize_t written = retryInterrupted(
      [&] { return systemCalls().write(file_.get(), bytes.data(), bytes.size()); });
  if (written < 0) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(written);
}

bool TempFile::renameOver(int folder, const std::string& name) {
  if (name_.empty() ||
      systemCalls().renameat(folder_->get(), name_.c_str(), folder, name.c_str()) != 0) {
    return false;
  }
  name_.clear();
  return true;
}

}  // namespace byteshift::posix
