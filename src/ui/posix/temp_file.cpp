#include "ui/posix/temp_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <utility>

namespace byteshift::posix {
namespace {

constexpr std::size_t kSuffixLength = 10;
constexpr int kCreateAttempts = 100;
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

std::string tempName(std::string_view targetName) {
  constexpr std::size_t kStemLimit = NAME_MAX - kSuffixLength - 2;
  std::string name = ".";
  name += truncateName(targetName, kStemLimit);
  name += '.';
  for (const std::uint8_t byte : randomBytes()) {
    name += kSuffixAlphabet[byte % kSuffixAlphabet.size()];
  }
  return name;
}

}  // namespace

std::optional<TempFile> TempFile::createBeside(int folder, std::string_view targetName) {
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::string name = tempName(targetName);
    FileDescriptor file(systemCalls().openat(
        folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
        0600));
    if (file.valid()) {
      return TempFile(folder, std::move(name), std::move(file));
    }
    if (errno != EEXIST && errno != EINTR) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

TempFile::TempFile(int folder, std::string name, FileDescriptor file)
    : folder_(folder), name_(std::move(name)), file_(std::move(file)) {}

TempFile::TempFile(TempFile&& other) noexcept
    : folder_(other.folder_),
      name_(std::exchange(other.name_, std::string())),
      file_(std::move(other.file_)) {}

TempFile::~TempFile() {
  if (!name_.empty()) {
    static_cast<void>(systemCalls().unlinkat(folder_, name_.c_str(), 0));
  }
}

}  // namespace byteshift::posix
