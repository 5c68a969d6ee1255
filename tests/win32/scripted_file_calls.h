#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "files/win32/file_calls_win32.h"
#include "files/win32/journal_file_win32.h"

namespace byteshift::win32::testing {

enum class Call {
  Create,
  GetType,
  GetInfo,
  SetInfo,
  Read,
  Write,
  Seek,
  Flush,
  Close,
  FreeSpace,
  FindFirst,
  FindNext,
  FindClose,
  FindFirstStream,
  FindNextStream,
  GetSecurity,
  SetSecurity,
  Move,
  Delete,
  CurrentDirectory,
  Random,
  Counter,
  EnterFolder,
  GetAttributes,
  CreateFolder,
  FullPath,
  Environment,
  GetOwner,
  OpenToken,
  TokenInfo,
  ModuleFileName,
};

// The access the layer opens its temps with, its probe for writers, and a
// file it rewrites in place.
inline constexpr DWORD kTempAccess = GENERIC_WRITE | DELETE;
inline constexpr DWORD kProbeAccess = GENERIC_WRITE;
inline constexpr DWORD kInPlaceAccess = GENERIC_READ | GENERIC_WRITE;

// Real file calls, except that some fail with failError: the call numbered
// failAt (counting from 1, across all kinds), and the first failTimes calls of
// kind failKind (only those with failAccess, unless it is 0). Before the call numbered actAt,
// action runs, as another program would at that moment. Every call's kind is logged, and beside it
// the access a Create asked for or the closed handle had been opened with.
// Pauses are counted, not slept.
class ScriptedFileCalls : public FileCalls {
 public:
  int failAt = 0;
  Call failKind = Call::Create;
  int failTimes = 0;
  DWORD failAccess = 0;
  DWORD failError = ERROR_WRITE_FAULT;
  int actAt = 0;
  std::function<void()> action;
  // What the free-space query reports instead of the truth.
  std::optional<std::uint64_t> freeSpace;

  std::vector<Call> log;
  std::vector<DWORD> access;
  int failures = 0;
  int pauses = 0;

  HANDLE createFile(const wchar_t* path, DWORD wanted, DWORD share, DWORD disposition,
                    DWORD flags) override {
    if (fails(Call::Create, wanted)) {
      return INVALID_HANDLE_VALUE;
    }
    const HANDLE file = FileCalls::createFile(path, wanted, share, disposition, flags);
    opened_[file] = wanted;
    return file;
  }
  DWORD getFileType(HANDLE file) override {
    return fails(Call::GetType) ? FILE_TYPE_UNKNOWN : FileCalls::getFileType(file);
  }
  BOOL getFileInformation(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) override {
    return fails(Call::GetInfo) ? FALSE : FileCalls::getFileInformation(file, information);
  }
  BOOL setFileInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* information,
                          DWORD size) override {
    return fails(Call::SetInfo) ? FALSE
                                : FileCalls::setFileInformation(file, kind, information, size);
  }
  BOOL readFile(HANDLE file, void* buffer, DWORD size, DWORD* done) override {
    return fails(Call::Read) ? FALSE : FileCalls::readFile(file, buffer, size, done);
  }
  BOOL writeFile(HANDLE file, const void* buffer, DWORD size, DWORD* done) override {
    return fails(Call::Write) ? FALSE : FileCalls::writeFile(file, buffer, size, done);
  }
  BOOL setFilePointer(HANDLE file, LARGE_INTEGER offset) override {
    return fails(Call::Seek) ? FALSE : FileCalls::setFilePointer(file, offset);
  }
  BOOL flushFile(HANDLE file) override {
    return fails(Call::Flush) ? FALSE : FileCalls::flushFile(file);
  }
  BOOL closeFile(HANDLE file) override {
    // A failed close still closes the handle, as on Windows.
    const bool fail = fails(Call::Close, opened_[file]);
    opened_.erase(file);
    const BOOL closed = FileCalls::closeFile(file);
    return fail ? FALSE : closed;
  }
  BOOL getFreeSpace(const wchar_t* folder, ULARGE_INTEGER* availableToCaller) override {
    if (fails(Call::FreeSpace) || FileCalls::getFreeSpace(folder, availableToCaller) == FALSE) {
      return FALSE;
    }
    if (freeSpace) {
      availableToCaller->QuadPart = *freeSpace;
    }
    return TRUE;
  }
  HANDLE findFirstFile(const wchar_t* pattern, WIN32_FIND_DATAW* found) override {
    return fails(Call::FindFirst) ? INVALID_HANDLE_VALUE : FileCalls::findFirstFile(pattern, found);
  }
  BOOL findNextFile(HANDLE search, WIN32_FIND_DATAW* found) override {
    return fails(Call::FindNext) ? FALSE : FileCalls::findNextFile(search, found);
  }
  BOOL findClose(HANDLE search) override {
    const bool fail = fails(Call::FindClose);
    const BOOL closed = FileCalls::findClose(search);
    return fail ? FALSE : closed;
  }
  HANDLE findFirstStream(const wchar_t* path, WIN32_FIND_STREAM_DATA* found) override {
    return fails(Call::FindFirstStream) ? INVALID_HANDLE_VALUE
                                        : FileCalls::findFirstStream(path, found);
  }
  BOOL findNextStream(HANDLE search, WIN32_FIND_STREAM_DATA* found) override {
    return fails(Call::FindNextStream) ? FALSE : FileCalls::findNextStream(search, found);
  }
  BOOL getFileSecurity(const wchar_t* path, SECURITY_INFORMATION wanted,
                       PSECURITY_DESCRIPTOR descriptor, DWORD size, DWORD* needed) override {
    return fails(Call::GetSecurity)
               ? FALSE
               : FileCalls::getFileSecurity(path, wanted, descriptor, size, needed);
  }
  BOOL setFileSecurity(const wchar_t* path, SECURITY_INFORMATION given,
                       PSECURITY_DESCRIPTOR descriptor) override {
    return fails(Call::SetSecurity) ? FALSE : FileCalls::setFileSecurity(path, given, descriptor);
  }
  BOOL moveFile(const wchar_t* from, const wchar_t* to, DWORD flags) override {
    return fails(Call::Move) ? FALSE : FileCalls::moveFile(from, to, flags);
  }
  BOOL deleteFile(const wchar_t* path) override {
    return fails(Call::Delete) ? FALSE : FileCalls::deleteFile(path);
  }
  BOOL createFolder(const wchar_t* path) override {
    return fails(Call::CreateFolder) ? FALSE : FileCalls::createFolder(path);
  }
  DWORD getFullPath(const wchar_t* path, DWORD size, wchar_t* buffer) override {
    return fails(Call::FullPath) ? 0 : FileCalls::getFullPath(path, size, buffer);
  }
  DWORD getEnvironment(const wchar_t* name, wchar_t* buffer, DWORD size) override {
    return fails(Call::Environment) ? 0 : FileCalls::getEnvironment(name, buffer, size);
  }
  DWORD getOwner(HANDLE file, PSID* owner, PSECURITY_DESCRIPTOR* descriptor) override {
    return fails(Call::GetOwner) ? failError : FileCalls::getOwner(file, owner, descriptor);
  }
  BOOL openProcessToken(HANDLE* token) override {
    return fails(Call::OpenToken) ? FALSE : FileCalls::openProcessToken(token);
  }
  BOOL getTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, void* buffer, DWORD size,
                           DWORD* needed) override {
    return fails(Call::TokenInfo)
               ? FALSE
               : FileCalls::getTokenInformation(token, kind, buffer, size, needed);
  }
  DWORD getCurrentDirectory(DWORD size, wchar_t* buffer) override {
    return fails(Call::CurrentDirectory) ? 0 : FileCalls::getCurrentDirectory(size, buffer);
  }
  BOOL setCurrentDirectory(const wchar_t* folder) override {
    return fails(Call::EnterFolder) ? FALSE : FileCalls::setCurrentDirectory(folder);
  }
  BOOL getFileAttributes(const wchar_t* path, WIN32_FILE_ATTRIBUTE_DATA* attributes) override {
    return fails(Call::GetAttributes) ? FALSE : FileCalls::getFileAttributes(path, attributes);
  }
  DWORD getModuleFileName(wchar_t* buffer, DWORD size) override {
    return fails(Call::ModuleFileName) ? 0 : FileCalls::getModuleFileName(buffer, size);
  }
  NTSTATUS genRandom(UCHAR* bytes, ULONG size) override {
    constexpr NTSTATUS kUnsuccessful = static_cast<NTSTATUS>(0xc0000001u);
    return fails(Call::Random) ? kUnsuccessful : FileCalls::genRandom(bytes, size);
  }
  BOOL queryCounter(LARGE_INTEGER* counter) override {
    return fails(Call::Counter) ? FALSE : FileCalls::queryCounter(counter);
  }
  void pause(DWORD /*milliseconds*/) override { ++pauses; }

  // How many calls of that kind were made.
  int count(Call kind) const {
    int seen = 0;
    for (const Call call : log) {
      seen += call == kind ? 1 : 0;
    }
    return seen;
  }

 private:
  bool fails(Call kind, DWORD accessSeen = 0) {
    log.push_back(kind);
    access.push_back(accessSeen);
    const int number = static_cast<int>(log.size());
    if (number == actAt && action) {
      action();
    }
    const bool byNumber = number == failAt;
    const bool byKind =
        kind == failKind && (failAccess == 0 || failAccess == accessSeen) && failures < failTimes;
    if (!byNumber && !byKind) {
      return false;
    }
    ++failures;
    SetLastError(failError);
    return true;
  }

  std::map<HANDLE, DWORD> opened_;
};

// Whether step (from 0) of a run is one of those that list the journals'
// folder: after the folder's open and before its close.
inline bool listsJournals(const ScriptedFileCalls& run, std::size_t step) {
  for (std::size_t before = step; before-- > 0;) {
    if (run.access[before] == kJournalFolderAccess) {
      return run.log[before] == Call::Create;
    }
  }
  return false;
}

// Whether a failure at step (from 0) of a clean run that rewrites nothing in
// place may go unnoticed: the search for stale temps, the system's random
// bytes (the counter stands in), the temp's delete-on-close mark (it is
// deleted by name instead), and closing a handle that was only looked
// through. The journals' folder must be looked into whole: a journal of
// this very file may be there.
inline bool mayFailUnnoticed(const ScriptedFileCalls& run, std::size_t step) {
  switch (run.log[step]) {
    case Call::Random:
    case Call::FindClose:
      return true;
    case Call::FindFirst:
    case Call::FindNext:
      return !listsJournals(run, step);
    case Call::SetInfo:
      return step > 0 && run.log[step - 1] == Call::Create && run.access[step - 1] == kTempAccess;
    case Call::Close:
      return run.access[step] == FILE_READ_ATTRIBUTES || run.access[step] == kProbeAccess ||
             run.access[step] == kJournalFolderAccess;
    default:
      return false;
  }
}

}  // namespace byteshift::win32::testing
