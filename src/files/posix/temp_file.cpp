#include "files/posix/temp_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <utility>
#include <vector>

#include "files/posix/system_calls.h"

namespace byteshift::posix {
namespace {

constexpr std::size_t kSuffixLength = 10;
constexpr int kCreateAttempts = 100;
constexpr std::string_view kMarker = ".byteshift-";
constexpr std::string_view kEnding = ".tmp";
constexpr std::size_t kStemLimit = NAME_MAX - 1 - kMarker.size() - kSuffixLength - kEnding.size();
constexpr std::string_view kSuffixAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::array<std::uint8_t, kSuffixLength> randomBytes() {
  std::array<std::uint8_t, kSuffixLength> bytes{};
  if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    // The exclusive create keeps this safe; the clock only keeps names apart.
    auto ticks =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (std::uint8_t& byte : bytes) {
      ticks = ticks * 6364136223846793005u + 1442695040888963407u;
      byte = static_cast<std::uint8_t>(ticks >> 56);
    }
  }
  return bytes;
}

// Cuts a UTF-8 name to at most length bytes without splitting a character.
std::string_view truncateName(std::string_view name, std::size_t length) {
  if (name.size() <= length) {
    return name;
  }
  while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xc0u) == 0x80u) {
    --length;
  }
  return name.substr(0, length);
}

std::string tempNamePrefix(std::string_view targetName) {
  std::string prefix = ".";
  prefix += truncateName(targetName, kStemLimit);
  prefix += kMarker;
  return prefix;
}

std::string tempName(std::string_view targetName) {
  std::string name = tempNamePrefix(targetName);
  for (const std::uint8_t byte : randomBytes()) {
    name += kSuffixAlphabet[byte % kSuffixAlphabet.size()];
  }
  name += kEnding;
  return name;
}

bool lacksNamelessFiles(int error) {
  // Old kernels take O_TMPFILE for O_DIRECTORY and answer EISDIR.
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

FileDescriptor createNameless(int folder) {
  return FileDescriptor(
      systemCalls().openat(folder, ".", O_TMPFILE | O_WRONLY | O_NOCTTY | O_CLOEXEC, 0600));
}

FileDescriptor createNamed(int folder, const std::string& name) {
  return FileDescriptor(systemCalls().openat(
      folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
}

bool sameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// A temp whose lock can be taken has no live writer. A writer between its
// create and its flock may lose its name here; its rename then fails, and
// the target is untouched.
void removeIfStale(int folder, const std::string& name) {
  const FileDescriptor file(systemCalls().openat(
      folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
  struct stat opened {};
  struct stat named {};
  if (!file.valid() || systemCalls().fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
      systemCalls().flock(file.get(), LOCK_EX | LOCK_NB) != 0 ||
      systemCalls().fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !sameFile(opened, named)) {
    return;
  }
  static_cast<void>(systemCalls().unlinkat(folder, name.c_str(), 0));
}

}  // namespace

std::optional<TempFile> TempFile::createBeside(int folder, std::string_view targetName) {
  FileDescriptor nameless = createNameless(folder);
  if (nameless.valid()) {
    if (systemCalls().flock(nameless.get(), LOCK_EX) != 0) {
      return std::nullopt;
    }
    return TempFile(folder, std::string(targetName), std::string(), std::move(nameless));
  }
  if (!lacksNamelessFiles(errno)) {
    return std::nullopt;
  }
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::string name = tempName(targetName);
    FileDescriptor file = createNamed(folder, name);
    if (file.valid()) {
      // Made first, so that a failed lock still removes the name.
      TempFile temp(folder, std::string(targetName), std::move(name), std::move(file));
      if (systemCalls().flock(temp.descriptor(), LOCK_EX) != 0) {
        return std::nullopt;
      }
      return temp;
    }
    if (errno != EEXIST && errno != EINTR) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

TempFile::TempFile(int folder, std::string targetName, std::string name, FileDescriptor file)
    : folder_(folder),
      targetName_(std::move(targetName)),
      name_(std::move(name)),
      file_(std::move(file)) {}

TempFile::TempFile(TempFile&& other) noexcept
    : folder_(other.folder_),
      targetName_(std::move(other.targetName_)),
      name_(std::exchange(other.name_, std::string())),
      file_(std::move(other.file_)) {}

// The name goes while the lock is still held, so that nobody mistakes it for
// a stale temp in between.
TempFile::~TempFile() {
  if (!name_.empty()) {
    static_cast<void>(systemCalls().unlinkat(folder_, name_.c_str(), 0));
  }
}

bool TempFile::writeAll(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written =
        systemCalls().write(file_.get(), bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

bool TempFile::giveName() {
  const std::string procPath = "/proc/self/fd/" + std::to_string(file_.get());
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::string name = tempName(targetName_);
    int result =
        systemCalls().linkat(AT_FDCWD, procPath.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW);
    if (result != 0 && errno == ENOENT) {
      // No /proc; this way needs more privilege, but needs no /proc.
      result = systemCalls().linkat(file_.get(), "", folder_, name.c_str(), AT_EMPTY_PATH);
    }
    if (result == 0) {
      name_ = std::move(name);
      return true;
    }
    if (errno != EEXIST) {
      return false;
    }
  }
  return false;
}

bool TempFile::replaceTarget(const std::function<bool()>& mayReplace) {
  if (name_.empty() && !giveName()) {
    return false;
  }
  if ((mayReplace && !mayReplace()) ||
      systemCalls().renameat(folder_, name_.c_str(), folder_, targetName_.c_str()) != 0) {
    return false;
  }
  name_.clear();
  return true;
}

bool isTempNameFor(std::string_view name, std::string_view targetName) {
  const std::string prefix = tempNamePrefix(targetName);
  if (name.size() != prefix.size() + kSuffixLength + kEnding.size() || !name.starts_with(prefix) ||
      !name.ends_with(kEnding)) {
    return false;
  }
  const std::string_view suffix = name.substr(prefix.size(), kSuffixLength);
  return std::all_of(suffix.begin(), suffix.end(),
                     [](char c) { return kSuffixAlphabet.find(c) != std::string_view::npos; });
}

void removeStaleTemps(int folder, std::string_view targetName) {
  std::vector<std::string> names;
  if (systemCalls().listFolder(folder, &names) != 0) {
    return;
  }
  for (const std::string& name : names) {
    if (isTempNameFor(name, targetName)) {
      removeIfStale(folder, name);
    }
  }
}

}  // namespace byteshift::posix
