#include "ui/win32/temp_file_win32.h"

#include <bcrypt.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "ui/win32/transient_retry.h"

namespace byteshift::win32 {
namespace {

constexpr std::size_t kMaxPathLength = MAX_PATH - 1;
constexpr DWORD kWriteChunk = 1u << 20;

std::uint32_t unpredictableNumber() {
  std::uint32_t value = 0;
  if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&value), sizeof value,
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0) {
    return value;
  }
  // Exclusive creation keeps a guessable name safe; it is only less private.
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  return static_cast<std::uint32_t>(counter.QuadPart) ^ GetCurrentProcessId();
}

std::wstring hex8(std::uint32_t value) {
  constexpr std::wstring_view kDigits = L"0123456789abcdef";
  std::wstring text(8, L'0');
  for (auto digit = text.rbegin(); digit != text.rend(); ++digit, value >>= 4) {
    *digit = kDigits[value & 0xfu];
  }
  return text;
}

// ".<name>.<random>.tmp" tells a user whose file it was; where that would
// pass the path limit, a short "~<random>.tmp" is used instead.
std::optional<std::wstring> tempPathBeside(const std::filesystem::path& target) {
  const std::wstring random = hex8(unpredictableNumber());
  const std::filesystem::path folder = target.parent_path();
  for (const std::wstring& name :
       {L"." + target.filename().wstring() + L"." + random + L".tmp", L"~" + random + L".tmp"}) {
    std::wstring path = (folder / name).wstring();
    if (path.size() <= kMaxPathLength) {
      return path;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<TempFile> TempFile::createBeside(FileCalls& calls,
                                               const std::filesystem::path& target) {
  constexpr int kNameAttempts = 8;
  for (int i = 0; i < kNameAttempts; ++i) {
    const std::optional<std::wstring> path = tempPathBeside(target);
    if (!path) {
      return std::nullopt;
    }
    HANDLE handle = INVALID_HANDLE_VALUE;
    const bool created = retryTransient(calls, [&] {
      handle = calls.createFile(path->c_str(), GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
      return handle != INVALID_HANDLE_VALUE;
    });
    if (created) {
      return TempFile(calls, *path, UniqueHandle(handle));
    }
    if (GetLastError() != ERROR_FILE_EXISTS) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

TempFile::TempFile(FileCalls& calls, std::wstring path, UniqueHandle handle)
    : calls_(calls), path_(std::move(path)), handle_(std::move(handle)) {}

TempFile::TempFile(TempFile&& other) noexcept
    : calls_(other.calls_), path_(std::move(other.path_)), handle_(std::move(other.handle_)) {
  other.path_.clear();
}

TempFile::~TempFile() { remove(); }

void TempFile::remove() {
  handle_.reset();
  if (path_.empty()) {
    return;
  }
  retryTransient(calls_, [&] {
    return calls_.deleteFile(path_.c_str()) != FALSE || GetLastError() == ERROR_FILE_NOT_FOUND;
  });
  path_.clear();
}

bool TempFile::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kWriteChunk));
    DWORD written = 0;
    if (calls_.writeFile(handle_.get(), bytes.data(), chunk, &written) == FALSE || written == 0) {
      return false;
    }
    bytes = bytes.subspan(written);
  }
  return true;
}

void TempFile::setCreationTime(const FILETIME& created) {
  SetFileTime(handle_.get(), &created, nullptr, nullptr);
}

bool TempFile::flushAndClose() {
  if (calls_.flushFile(handle_.get()) == FALSE) {
    return false;
  }
  return calls_.closeFile(handle_.release()) != FALSE;
}

bool TempFile::setAttributes(DWORD attributes) {
  return retryTransient(calls_,
                        [&] { return calls_.setAttributes(path_.c_str(), attributes) != FALSE; });
}

bool TempFile::replace(const std::filesystem::path& target) {
  const std::wstring to = target.wstring();
  const bool moved = retryTransient(calls_, [&] {
    return calls_.moveFile(path_.c_str(), to.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  });
  if (moved) {
    path_.clear();
  }
  return moved;
}

}  // namespace byteshift::win32
