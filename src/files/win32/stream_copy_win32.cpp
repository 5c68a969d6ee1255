#include "files/win32/stream_copy_win32.h"

#include <optional>
#include <utility>
#include <vector>

#include "files/win32/file_handle_win32.h"

namespace byteshift::win32 {
namespace {

constexpr DWORD kCopyBuffer = 64 * 1024;
constexpr wchar_t kUnnamedStream[] = L"::$DATA";

// Closes a stream search through the call table.
class StreamSearch {
 public:
  StreamSearch(FileCalls& calls, HANDLE search) : calls_(calls), search_(search) {}
  ~StreamSearch() { static_cast<void>(calls_.findClose(search_)); }
  StreamSearch(const StreamSearch&) = delete;
  StreamSearch& operator=(const StreamSearch&) = delete;

  HANDLE get() const { return search_; }

 private:
  FileCalls& calls_;
  HANDLE search_;
};

// FAT and exFAT have no streams; nor has a file with only its contents.
bool hasNoStreams(DWORD error) {
  return error == ERROR_HANDLE_EOF || error == ERROR_INVALID_FUNCTION ||
         error == ERROR_NOT_SUPPORTED;
}

// Each as ":name:$DATA", which opened after the file's path is that stream.
std::optional<std::vector<std::wstring>> namedStreams(FileCalls& calls, const std::wstring& path) {
  WIN32_FIND_STREAM_DATA found{};
  const HANDLE first = calls.findFirstStream(path.c_str(), &found);
  if (first == INVALID_HANDLE_VALUE) {
    return hasNoStreams(GetLastError()) ? std::optional(std::vector<std::wstring>{}) : std::nullopt;
  }
  const StreamSearch search(calls, first);
  std::vector<std::wstring> names;
  do {
    if (std::wstring(found.cStreamName) != kUnnamedStream) {
      names.emplace_back(found.cStreamName);
    }
  } while (calls.findNextStream(search.get(), &found) != FALSE);
  return GetLastError() == ERROR_HANDLE_EOF ? std::optional(std::move(names)) : std::nullopt;
}

bool writeAll(FileCalls& calls, HANDLE file, const BYTE* bytes, DWORD size) {
  while (size > 0) {
    DWORD written = 0;
    if (calls.writeFile(file, bytes, size, &written) == FALSE || written == 0 || written > size) {
      return false;
    }
    bytes += written;
    size -= written;
  }
  return true;
}

bool copyStream(FileCalls& calls, const std::wstring& from, const std::wstring& to) {
  FileHandle source = openFile(calls, from, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN);
  FileHandle copy = source.valid()
                        ? openFile(calls, to, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL)
                        : FileHandle(calls, INVALID_HANDLE_VALUE);
  if (!copy.valid()) {
    return false;
  }
  std::vector<BYTE> buffer(kCopyBuffer);
  for (;;) {
    DWORD got = 0;
    if (calls.readFile(source.get(), buffer.data(), kCopyBuffer, &got) == FALSE) {
      return false;
    }
    if (got == 0) {
      break;
    }
    if (!writeAll(calls, copy.get(), buffer.data(), got)) {
      return false;
    }
  }
  // The copy's close is the last word on its writes.
  return copy.close();
}

}  // namespace

bool copyNamedStreams(FileCalls& calls, const std::wstring& from, const std::wstring& to) {
  const std::optional<std::vector<std::wstring>> names = namedStreams(calls, from);
  if (!names) {
    return false;
  }
  for (const std::wstring& name : *names) {
    if (!copyStream(calls, from + name, to + name)) {
      return false;
    }
  }
  return true;
}

}  // namespace byteshift::win32
