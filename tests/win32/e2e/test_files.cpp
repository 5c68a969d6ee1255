/*
 * File helpers for the end-to-end cases, built directly on Win32 calls with wide paths. Failures
 * come back as false, nullopt or an invalid handle, and no helper asserts, so the caller has to
 * check; removeTree alone reports nothing. Small files go through readBytes and writeBytes in one
 * piece, while fileSize, byteAt and digestOf examine a file of any size without loading it whole.
 */
#include "test_files.h"

#include <windows.h>

namespace byteshift::e2e {

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes everyByteValue() {
  Bytes contents;
  for (int value = 0; value < 256; ++value) {
    contents.push_back(static_cast<std::uint8_t>(value));
  }
  return contents;
}

Bytes shiftedBy(const Bytes& contents, int amount) {
  Bytes result;
  for (std::uint8_t byte : contents) {
    // Adding 256 keeps the sum from going negative for amounts down to -256: 254 shifted by 3
    // gives 513 % 256 = 1, and 1 shifted by -3 gives 254.
    result.push_back(static_cast<std::uint8_t>((byte + amount + 256) % 256));
  }
  return result;
}

bool makeFolders(const std::filesystem::path& folder) {
  if (GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return true;
  }
  const std::filesystem::path parent = folder.parent_path();
  // Parents are made first, since CreateDirectoryW makes only the last level. A root is its own
  // parent path, which ends the recursion there.
  if (parent != folder && !makeFolders(parent)) {
    return false;
  }
  // The folder may have appeared since the check above; that counts as success.
  return CreateDirectoryW(folder.c_str(), nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS;
}

void removeTree(const std::filesystem::path& folder) {
  // namesIn returns a finished set with its search already closed, so deleting entries does not
  // disturb the listing and no search handle keeps the folder in use.
  for (const std::wstring& name : namesIn(folder)) {
    const std::filesystem::path entry = folder / name;
    const DWORD attributes = GetFileAttributesW(entry.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      removeTree(entry);
    } else {
      // DeleteFileW refuses a read-only file, and some cases may leave one behind, so the
      // attributes are reset first.
      SetFileAttributesW(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(entry.c_str());
    }
  }
  // Succeeds only on an empty folder: whatever could not be deleted above keeps its parents in
  // place too.
  RemoveDirectoryW(folder.c_str());
}

bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  // TRUE makes the copy fail when the target already exists, rather than overwrite it.
  return CopyFileW(from.c_str(), to.c_str(), TRUE) != 0;
}

bool writeBytes(const std::filesystem::path& path, const Bytes& contents) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    return false;
  }
  DWORD written = 0;
  const auto size = static_cast<DWORD>(contents.size());
  // Creating the file has already emptied it, so empty contents need no write. Otherwise a single
  // call has to take everything, which limits contents to what a DWORD can count.
  return contents.empty() ||
         (WriteFile(file.get(), contents.data(), size, &written, nullptr) && written == size);
}

std::optional<Bytes> readBytes(const std::filesystem::path& path) {
  // Sharing writes lets the read go ahead while another process has the file open for writing,
  // provided that process shares reading.
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  if (!file.valid() || !GetFileSizeEx(file.get(), &size)) {
    return std::nullopt;
  }
  Bytes contents(static_cast<std::size_t>(size.QuadPart));
  DWORD read = 0;
  const auto wanted = static_cast<DWORD>(contents.size());
  // An empty file gives empty Bytes and a missing one nullopt, so callers can tell them apart. A
  // short read counts as a failure, not as shorter contents.
  if (!contents.empty() &&
      (!ReadFile(file.get(), contents.data(), wanted, &read, nullptr) || read != wanted)) {
    return std::nullopt;
  }
  return contents;
}

namespace {

// Closes a directory search once.
class FindHandle {
 public:
  explicit FindHandle(HANDLE handle) : handle_(handle) {}
  ~FindHandle() {
    // A failed search is INVALID_HANDLE_VALUE, not null, and must not be passed to FindClose.
    if (handle_ != INVALID_HANDLE_VALUE) {
      FindClose(handle_);
    }
  }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

// A folder that cannot be listed gives an empty set, just like an empty folder. The set is sorted,
// so comparisons do not depend on the order in which the file system lists names.
std::set<std::wstring> namesIn(const std::filesystem::path& folder) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW found{};
  const FindHandle search(FindFirstFileW((folder / L"*").c_str(), &found));
  if (search.get() == INVALID_HANDLE_VALUE) {
    return names;
  }
  // FindFirstFileW has already filled in the first entry, so it is handled before the next one is
  // asked for.
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") {
      names.insert(name);
    }
  } while (FindNextFileW(search.get(), &found));
  return names;
}

bool setReadOnlyAttribute(const std::filesystem::path& path, bool readOnly) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return false;
  }
  // Changes the read-only bit alone and keeps the others: 0x21 becomes 0x20 when it is cleared.
  const DWORD changed = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY)
                                 : (attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  return SetFileAttributesW(path.c_str(), changed) != 0;
}

bool hasReadOnlyAttribute(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// While the returned handle lives, others may open the file for reading, but not for writing or
// deleting. The open itself fails if a writer is already there, so the caller must check valid().
UniqueHandle holdOpenDenyingWriters(const std::filesystem::path& path) {
  return UniqueHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

namespace {

bool seekTo(HANDLE file, std::uint64_t offset) {
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) != 0;
}

UniqueHandle openForReading(const std::filesystem::path& path) {
  return UniqueHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

bool makeSparseFile(const std::filesystem::path& path, std::uint64_t size,
                    const std::vector<std::uint64_t>& offsets, std::uint8_t marker) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  // Windows lets the file pointer go past the end, and SetEndOfFile then makes that position the
  // file's length, so no data is written to reach the size.
  if (!file.valid() || !seekTo(file.get(), size) || !SetEndOfFile(file.get())) {
    return false;
  }
  for (std::uint64_t offset : offsets) {
    DWORD written = 0;
    // Each offset must be below size; a marker written at or beyond it would lengthen the file.
    if (!seekTo(file.get(), offset) || !WriteFile(file.get(), &marker, 1, &written, nullptr) ||
        written != 1) {
      return false;
    }
  }
  return true;
}

std::optional<std::uint64_t> fileSize(const std::filesystem::path& path) {
  const UniqueHandle file = openForReading(path);
  LARGE_INTEGER size{};
  if (!file.valid() || !GetFileSizeEx(file.get(), &size)) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::optional<std::uint8_t> byteAt(const std::filesystem::path& path, std::uint64_t offset) {
  const UniqueHandle file = openForReading(path);
  std::uint8_t byte = 0;
  DWORD read = 0;
  // A read at or past the end succeeds with zero bytes, so only the count shows that there is no
  // byte at this offset.
  if (!file.valid() || !seekTo(file.get(), offset) ||
      !ReadFile(file.get(), &byte, 1, &read, nullptr) || read != 1) {
    return std::nullopt;
  }
  return byte;
}

std::optional<std::uint64_t> digestOf(const std::filesystem::path& path) {
  const UniqueHandle file = openForReading(path);
  if (!file.valid()) {
    return std::nullopt;
  }
  // FNV-1a, 64 bits.
  std::uint64_t digest = 14695981039346656037ull;
  // One 4 MiB buffer is reused for the whole file, which keeps memory use the same however long
  // the file is.
  Bytes piece(4 << 20);
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.get(), piece.data(), static_cast<DWORD>(piece.size()), &read, nullptr)) {
      return std::nullopt;
    }
    // Success with zero bytes marks the end of the file. An empty file therefore gives the
    // starting value, not nullopt.
    if (read == 0) {
      return digest;
    }
    for (DWORD i = 0; i < read; ++i) {
      // The xor comes before the multiplication, and the product wraps modulo 2^64. The digest
      // carries over from piece to piece, so where the reads happen to split does not change it.
      digest = (digest ^ piece[i]) * 1099511628211ull;
    }
  }
}

std::optional<std::uint64_t> freeBytesAt(const std::filesystem::path& folder) {
  ULARGE_INTEGER available{};
  // The first figure is what the calling user may still use, which a disk quota can make smaller
  // than the volume's free space.
  if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) {
    return std::nullopt;
  }
  return available.QuadPart;
}

}  // namespace byteshift::e2e
