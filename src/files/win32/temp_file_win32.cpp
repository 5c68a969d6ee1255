#include "files/win32/temp_file_win32.h"

#include <bcrypt.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "files/win32/transient_retry.h"

namespace byteshift::win32 {
namespace {

constexpr std::size_t kMaxPathLength = MAX_PATH - 1;
constexpr DWORD kWriteChunk = 1u << 24;
constexpr std::size_t kRandomDigits = 8;
constexpr std::wstring_view kMarker = L".byteshift-";
constexpr std::wstring_view kShortPrefix = L"~byteshift-";
constexpr std::wstring_view kSuffix = L".tmp";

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
  std::wstring text(kRandomDigits, L'0');
  for (auto digit = text.rbegin(); digit != text.rend(); ++digit, value >>= 4) {
    *digit = kDigits[value & 0xfu];
  }
  return text;
}

// The part of a temp file's name before its random digits: ".<name>.byteshift-"
// tells a user whose file it was; where that would pass the path limit, the
// short "~byteshift-" is used instead.
std::optional<std::wstring> namePrefixFor(const std::filesystem::path& target) {
  const std::wstring folder = target.parent_path().wstring();
  const std::size_t fixed =
      kRandomDigits + kSuffix.size() + (folder.empty() ? 0 : folder.size() + 1);
  const std::wstring full = L"." + target.filename().wstring() + std::wstring(kMarker);
  for (const std::wstring& prefix : {full, std::wstring(kShortPrefix)}) {
    if (fixed + prefix.size() <= kMaxPathLength) {
      return prefix;
    }
  }
  return std::nullopt;
}

std::wstring pathIn(const std::filesystem::path& target, const std::wstring& name) {
  return (target.parent_path() / name).wstring();
}

bool isTempName(std::wstring_view name, std::wstring_view prefix) {
  if (name.size() != prefix.size() + kRandomDigits + kSuffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(kSuffix)) {
    return false;
  }
  const std::wstring_view digits = name.substr(prefix.size(), kRandomDigits);
  return std::all_of(digits.begin(), digits.end(), [](wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f');
  });
}

}  // namespace

std::optional<TempFile> TempFile::createBeside(FileCalls& calls,
                                               const std::filesystem::path& target) {
  const std::optional<std::wstring> prefix = namePrefixFor(target);
  if (!prefix) {
    return std::nullopt;
  }
  constexpr int kNameAttempts = 8;
  for (int i = 0; i < kNameAttempts; ++i) {
    const std::wstring path =
        pathIn(target, *prefix + hex8(unpredictableNumber()) + std::wstring(kSuffix));
    HANDLE handle = INVALID_HANDLE_VALUE;
    // No sharing: while we write, nobody can open the copy or delete it.
    const bool created = retryTransient(calls, [&] {
      handle = calls.createFile(path.c_str(), GENERIC_WRITE | DELETE, 0, CREATE_NEW,
                                FILE_ATTRIBUTE_HIDDEN);
      return handle != INVALID_HANDLE_VALUE;
    });
    if (created) {
      TempFile temp(calls, path, UniqueHandle(handle));
      // Where the file system cannot do it, an explicit delete is the fallback.
      temp.deleteOnClose_ = temp.markDeleteOnClose(true);
      return temp;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

void TempFile::removeStaleBeside(FileCalls& calls, const std::filesystem::path& target) {
  const std::optional<std::wstring> prefix = namePrefixFor(target);
  if (!prefix) {
    return;
  }
  const std::wstring pattern = pathIn(target, *prefix + L"*" + std::wstring(kSuffix));
  WIN32_FIND_DATAW found{};
  const HANDLE search = calls.findFirstFile(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return;
  }
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        isTempName(found.cFileName, *prefix)) {
      // A live writer's copy fails with a sharing violation; no retry.
      calls.deleteFile(pathIn(target, found.cFileName).c_str());
    }
  } while (calls.findNextFile(search, &found) != FALSE);
  calls.findClose(search);
}

TempFile::TempFile(FileCalls& calls, std::wstring path, UniqueHandle handle)
    : calls_(calls), path_(std::move(path)), handle_(std::move(handle)) {}

TempFile::TempFile(TempFile&& other) noexcept
    : calls_(other.calls_),
      path_(std::move(other.path_)),
      handle_(std::move(other.handle_)),
      deleteOnClose_(other.deleteOnClose_) {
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

bool TempFile::markDeleteOnClose(bool deleteOnClose) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleteOnClose ? TRUE : FALSE;
  return calls_.setFileInformation(handle_.get(), FileDispositionInfo, &disposition,
                                   sizeof disposition) != FALSE;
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

bool TempFile::setCreationTimeAndAttributes(const FILETIME* created, DWORD attributes) {
  FILE_BASIC_INFO basic{};  // zero times stay as they are
  if (created != nullptr) {
    basic.CreationTime.LowPart = created->dwLowDateTime;
    basic.CreationTime.HighPart = static_cast<LONG>(created->dwHighDateTime);
  }
  basic.FileAttributes = attributes;
  return calls_.setFileInformation(handle_.get(), FileBasicInfo, &basic, sizeof basic) != FALSE;
}

bool TempFile::flush() { return calls_.flushFile(handle_.get()) != FALSE; }

bool TempFile::install(const std::filesystem::path& target, const FILETIME* created,
                       DWORD attributes, const std::function<bool()>& mayReplace) {
  return flush() && setCreationTimeAndAttributes(created, attributes) && mayReplace() &&
         keepAndClose() && replace(target);
}

bool TempFile::keepAndClose() {
  if (deleteOnClose_ && !markDeleteOnClose(false)) {
    return false;
  }
  deleteOnClose_ = false;
  return calls_.closeFile(handle_.release()) != FALSE;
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
