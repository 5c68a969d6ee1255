#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "files/win32/file_calls_win32.h"

namespace byteshift::win32::testing {

enum class Call {
  Create,
  Size,
  GetInfo,
  SetInfo,
  Read,
  Write,
  Flush,
  Close,
  GetAttributes,
  SetAttributes,
  FreeSpace,
  FindFirst,
  FindNext,
  FindClose,
  Move,
  Delete,
};

// Real file calls, except that some fail with failError: the call numbered
// failAt (counting from 1, across all kinds), and the first failTimes calls of
// kind failKind. Before the call numbered actAt, action runs, as another
// program would at that moment. Every call's kind is logged. Pauses are
// counted, not slept.
class ScriptedFileCalls : public FileCalls {
 public:
  int failAt = 0;
  Call failKind = Call::Create;
  int failTimes = 0;
  DWORD failError = ERROR_WRITE_FAULT;
  int actAt = 0;
  std::function<void()> action;
  // What the free-space query reports instead of the truth.
  std::optional<std::uint64_t> freeSpace;

  std::vector<Call> log;
  int failures = 0;
  int pauses = 0;

  HANDLE createFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                    DWORD flags) override {
    return fails(Call::Create) ? INVALID_HANDLE_VALUE
                               : FileCalls::createFile(path, access, share, disposition, flags);
  }
  BOOL getFileSize(HANDLE file, LARGE_INTEGER* size) override {
    return fails(Call::Size) ? FALSE : FileCalls::getFileSize(file, size);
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
  BOOL flushFile(HANDLE file) override {
    return fails(Call::Flush) ? FALSE : FileCalls::flushFile(file);
  }
  BOOL closeFile(HANDLE file) override {
    // A failed close still closes the handle, as on Windows.
    const bool fail = fails(Call::Close);
    const BOOL closed = FileCalls::closeFile(file);
    return fail ? FALSE : closed;
  }
  BOOL getAttributes(const wchar_t* path, WIN32_FILE_ATTRIBUTE_DATA* data) override {
    return fails(Call::GetAttributes) ? FALSE : FileCalls::getAttributes(path, data);
  }
  BOOL setAttributes(const wchar_t* path, DWORD attributes) override {
    return fails(Call::SetAttributes) ? FALSE : FileCalls::setAttributes(path, attributes);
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
  BOOL moveFile(const wchar_t* from, const wchar_t* to, DWORD flags) override {
    return fails(Call::Move) ? FALSE : FileCalls::moveFile(from, to, flags);
  }
  BOOL deleteFile(const wchar_t* path) override {
    return fails(Call::Delete) ? FALSE : FileCalls::deleteFile(path);
  }
  void pause(DWORD /*milliseconds*/) override { ++pauses; }

 private:
  bool fails(Call kind) {
    log.push_back(kind);
    const int number = static_cast<int>(log.size());
    if (number == actAt && action) {
      action();
    }
    const bool byNumber = number == failAt;
    const bool byKind = kind == failKind && failures < failTimes;
    if (!byNumber && !byKind) {
      return false;
    }
    ++failures;
    SetLastError(failError);
    return true;
  }
};

}  // namespace byteshift::win32::testing
