#include "files/win32/journal_file_win32.h"

#include <utility>

#include "files/win32/extended_path_win32.h"
#include "files/win32/file_identity_win32.h"
#include "files/win32/file_owner_win32.h"
#include "files/win32/folder_entries_win32.h"
#include "files/win32/transient_retry.h"
#include "text/utf16.h"

namespace byteshift::win32 {
namespace {

using files::TempMade;

constexpr DWORD kNotAPlainFile =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;

// The folder open, if it is a folder itself and not a junction or a
// symbolic link to one, which would lead elsewhere. unreadable tells a
// folder that may be all that but cannot be opened or looked at now from
// one that is missing or is not.
std::shared_ptr<const JournalFolder> openRealFolder(FileCalls& calls,
                                                    const std::filesystem::path& folder,
                                                    bool& unreadable) {
  unreadable = false;
  if (folder.empty()) {
    return nullptr;
  }
  FileHandle handle =
      openFile(calls, folder.wstring(), kJournalFolderAccess, FILE_SHARE_READ | FILE_SHARE_WRITE,
               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  if (!handle.valid()) {
    const DWORD error = GetLastError();
    unreadable = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (calls.getFileInformation(handle.get(), &information) == FALSE) {
    unreadable = true;
    return nullptr;
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return nullptr;
  }
  return std::make_shared<const JournalFolder>(JournalFolder{folder, std::move(handle)});
}

std::shared_ptr<const JournalFolder> openRealFolder(FileCalls& calls,
                                                    const std::filesystem::path& folder) {
  bool unreadable = false;
  return openRealFolder(calls, folder, unreadable);
}

std::optional<std::wstring> pathIn(const JournalFolder& folder, const std::string& name) {
  const std::optional<std::wstring> wide = text::utf16FromUtf8<std::wstring>(name);
  return wide ? std::optional(inFolder(folder.path.wstring(), *wide)) : std::nullopt;
}

}  // namespace

std::filesystem::path userJournalFolder(FileCalls& calls) {
  // Grown to what the variable asks for, which is its length and the zero.
  std::wstring value(MAX_PATH, L'\0');
  DWORD length =
      calls.getEnvironment(L"LOCALAPPDATA", value.data(), static_cast<DWORD>(value.size()));
  if (length >= value.size() && length <= kLongestExtendedPath + 1) {
    value.resize(length);
    length = calls.getEnvironment(L"LOCALAPPDATA", value.data(), static_cast<DWORD>(value.size()));
  }
  if (length == 0 || length >= value.size()) {
    return {};
  }
  value.resize(length);
  const std::filesystem::path local(value);
  return local.is_absolute() ? local / L"byteshift" : std::filesystem::path();
}

std::optional<std::size_t> Win32Journal::readAt(std::uint64_t offset,
                                                std::span<std::uint8_t> buffer) {
  return readFileAt(calls_, file_.get(), offset, buffer);
}

std::optional<std::size_t> Win32Journal::writeAt(std::uint64_t offset,
                                                 std::span<const std::uint8_t> bytes) {
  return writeFileAt(calls_, file_.get(), offset, bytes);
}

// Windows has no call that makes a folder durable: NTFS logs the journal's
// name with its other metadata, which the flush of the file commits.
bool Win32Journal::sync() { return calls_.flushFile(file_.get()) != FALSE; }

bool Win32Journal::remove() {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (calls_.setFileInformation(file_.get(), FileDispositionInfo, &disposition,
                                sizeof disposition) != FALSE) {
    // The only handle: its close deletes the file.
    return file_.close() || lookAt(calls_, path_).openError == ERROR_FILE_NOT_FOUND;
  }
  static_cast<void>(file_.close());
  return retryTransient(calls_, [&] {
    return calls_.deleteFile(path_.c_str()) != FALSE || GetLastError() == ERROR_FILE_NOT_FOUND;
  });
}

files::FileLayer::MadeJournal makeJournalFile(FileCalls& calls, const std::filesystem::path& folder,
                                              const std::string& name) {
  if (folder.empty() ||
      (calls.createFolder(folder.c_str()) == FALSE && GetLastError() != ERROR_ALREADY_EXISTS)) {
    return {TempMade::Failed, nullptr};
  }
  std::shared_ptr<const JournalFolder> held = openRealFolder(calls, folder);
  const std::optional<std::wstring> path = held ? pathIn(*held, name) : std::nullopt;
  if (!path) {
    return {TempMade::Failed, nullptr};
  }
  FileHandle file = openFile(calls, *path, kJournalAccess, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
  if (!file.valid()) {
    return {GetLastError() == ERROR_FILE_EXISTS ? TempMade::NameTaken : TempMade::Failed, nullptr};
  }
  auto journal = std::make_unique<Win32Journal>(calls, std::move(held), *path, std::move(file));
  // One that a later command could not show to be ours would never be used,
  // and a kill would leave its file mixed for good: the rewrite must not
  // start on it.
  if (!ownedByThisUser(calls, journal->handle())) {
    static_cast<void>(journal->remove());
    return {TempMade::Failed, nullptr};
  }
  return {TempMade::Made, std::move(journal)};
}

std::optional<std::vector<std::string>> journalFileNames(FileCalls& calls,
                                                         const std::filesystem::path& folder) {
  bool unreadable = false;
  const std::shared_ptr<const JournalFolder> held = openRealFolder(calls, folder, unreadable);
  if (!held) {
    return unreadable ? std::nullopt : std::optional(std::vector<std::string>{});
  }
  return listFileNames(calls, held->path);
}

std::unique_ptr<Win32Journal> openJournalFile(FileCalls& calls, const std::filesystem::path& folder,
                                              const std::string& name) {
  std::shared_ptr<const JournalFolder> held = openRealFolder(calls, folder);
  const std::optional<std::wstring> path = held ? pathIn(*held, name) : std::nullopt;
  if (!path) {
    return nullptr;
  }
  // Retried: a scanner may hold a dead command's journal for a moment. A
  // living command's holds it all along.
  FileHandle file = openFile(calls, *path, kJournalAccess, 0, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
  if (!file.valid()) {
    return nullptr;
  }
  const std::optional<BY_HANDLE_FILE_INFORMATION> information =
      diskFileInformation(calls, file.get());
  if (!information || (information->dwFileAttributes & kNotAPlainFile) != 0 ||
      information->nNumberOfLinks != 1 || !ownedByThisUser(calls, file.get())) {
    return nullptr;
  }
  return std::make_unique<Win32Journal>(calls, std::move(held), *path, std::move(file));
}

std::unique_ptr<Win32Journal> peekJournalFile(FileCalls& calls, const std::filesystem::path& folder,
                                              const std::string& name) {
  std::shared_ptr<const JournalFolder> held = openRealFolder(calls, folder);
  const std::optional<std::wstring> path = held ? pathIn(*held, name) : std::nullopt;
  if (!path) {
    return nullptr;
  }
  FileHandle file =
      openFile(calls, *path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
  const std::optional<BY_HANDLE_FILE_INFORMATION> information =
      file.valid() ? diskFileInformation(calls, file.get()) : std::nullopt;
  if (!information || (information->dwFileAttributes & kNotAPlainFile) != 0) {
    return nullptr;
  }
  return std::make_unique<Win32Journal>(calls, std::move(held), *path, std::move(file));
}

}  // namespace byteshift::win32
