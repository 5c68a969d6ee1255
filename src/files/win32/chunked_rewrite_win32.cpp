#include "files/win32/chunked_rewrite_win32.h"

#include <optional>
#include <string>

#include "files/chunk_buffer.h"
#include "files/win32/target_checks_win32.h"
#include "files/win32/temp_file_win32.h"
#include "files/win32/transient_retry.h"
#include "files/win32/unique_handle.h"

namespace byteshift::win32 {
namespace {

std::uint64_t joined(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

// What tells that a path still names the file that was read, unchanged.
struct FileIdentity {
  DWORD volume = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::uint64_t lastWrite = 0;

  static FileIdentity of(const BY_HANDLE_FILE_INFORMATION& information) {
    return {information.dwVolumeSerialNumber,
            joined(information.nFileIndexHigh, information.nFileIndexLow),
            joined(information.nFileSizeHigh, information.nFileSizeLow),
            joined(information.ftLastWriteTime.dwHighDateTime,
                   information.ftLastWriteTime.dwLowDateTime)};
  }
  bool operator==(const FileIdentity&) const = default;
};

// The file being rewritten, open for reading with only reads shared, so that
// nobody writes it, renames it or deletes it while it is read.
struct Source {
  UniqueHandle handle;
  BY_HANDLE_FILE_INFORMATION information{};
  std::uint64_t size = 0;
};

std::optional<Source> openSource(FileCalls& calls, const std::wstring& target) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  const bool opened = retryTransient(calls, [&] {
    handle = calls.createFile(target.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
    return handle != INVALID_HANDLE_VALUE;
  });
  if (!opened) {
    return std::nullopt;
  }
  Source source{UniqueHandle(handle)};
  LARGE_INTEGER size{};
  if (GetFileType(source.handle.get()) != FILE_TYPE_DISK ||
      calls.getFileInformation(source.handle.get(), &source.information) == FALSE ||
      !isRewritable(source.information.dwFileAttributes) ||
      calls.getFileSize(source.handle.get(), &size) == FALSE || size.QuadPart < 0) {
    return std::nullopt;
  }
  source.size = static_cast<std::uint64_t>(size.QuadPart);
  return source;
}

bool hasRoomFor(FileCalls& calls, const std::filesystem::path& target, std::uint64_t size) {
  const std::filesystem::path parent = target.parent_path();
  const std::wstring folder = parent.empty() ? std::wstring(L".") : parent.wstring();
  ULARGE_INTEGER available{};
  return calls.getFreeSpace(folder.c_str(), &available) != FALSE && available.QuadPart >= size;
}

// Fills buffer from the file's current position; fewer bytes only at its end.
bool readChunk(FileCalls& calls, HANDLE file, std::span<std::uint8_t> buffer, std::size_t& got) {
  got = 0;
  while (got < buffer.size()) {
    DWORD done = 0;
    if (calls.readFile(file, buffer.data() + got, static_cast<DWORD>(buffer.size() - got), &done) ==
        FALSE) {
      return false;
    }
    if (done == 0) {
      break;
    }
    got += done;
  }
  return true;
}

enum class StreamEnd { Complete, Cancelled, Failed };

StreamEnd streamInto(FileCalls& calls, const Source& source, TempFile& temp,
                     std::span<std::uint8_t> buffer, const ChunkTransform& transform,
                     const RewriteProgress& progress) {
  std::uint64_t done = 0;
  for (;;) {
    std::size_t got = 0;
    if (!readChunk(calls, source.handle.get(), buffer, got)) {
      return StreamEnd::Failed;
    }
    if (got == 0) {
      return done == source.size ? StreamEnd::Complete : StreamEnd::Failed;
    }
    done += got;
    if (done > source.size) {
      return StreamEnd::Failed;
    }
    const std::span<std::uint8_t> chunk = buffer.first(got);
    transform(chunk);
    if (!temp.write(chunk)) {
      return StreamEnd::Failed;
    }
    if (progress && !progress(done, source.size)) {
      return StreamEnd::Cancelled;
    }
  }
}

// True when target still names the file that was read, as it was read. A
// file deleted meanwhile is not brought back.
bool stillTheFileRead(FileCalls& calls, const std::wstring& target, const Source& source) {
  const UniqueHandle file(calls.createFile(target.c_str(), FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  BY_HANDLE_FILE_INFORMATION now{};
  return file.valid() && calls.getFileInformation(file.get(), &now) != FALSE &&
         FileIdentity::of(now) == FileIdentity::of(source.information);
}

}  // namespace

RewriteStatus rewriteFileInChunks(FileCalls& calls, const std::filesystem::path& path,
                                  const ChunkTransform& transform, const RewriteProgress& progress,
                                  std::size_t chunkBytes) {
  const std::wstring target = path.wstring();
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  if (target.empty() || calls.getAttributes(target.c_str(), &attributes) == FALSE ||
      !isRewritable(attributes.dwFileAttributes)) {
    return RewriteStatus::Failed;
  }
  TempFile::removeStaleBeside(calls, path);
  std::optional<Source> source = openSource(calls, target);
  if (!source || !hasRoomFor(calls, path, source->size)) {
    return RewriteStatus::Failed;
  }
  const ChunkBuffer buffer(chunkBytes);
  std::optional<TempFile> temp = TempFile::createBeside(calls, path);
  if (!buffer.valid() || !temp) {
    return RewriteStatus::Failed;
  }
  switch (streamInto(calls, *source, *temp, buffer.span(), transform, progress)) {
    case StreamEnd::Complete:
      break;
    case StreamEnd::Cancelled:
      return RewriteStatus::Cancelled;
    case StreamEnd::Failed:
      return RewriteStatus::Failed;
  }
  // The copy stays hidden while its bytes go to the disk, which takes longest,
  // and the source stays open, keeping writers out, until the replace.
  const bool replaced = temp->install(path, &source->information.ftCreationTime,
                                      carriedAttributes(source->information.dwFileAttributes), [&] {
                                        return calls.closeFile(source->handle.release()) != FALSE &&
                                               stillTheFileRead(calls, target, *source) &&
                                               othersAllowWriting(calls, target);
                                      });
  return replaced ? RewriteStatus::Done : RewriteStatus::Failed;
}

}  // namespace byteshift::win32
