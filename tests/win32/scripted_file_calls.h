#pragma once

#include <windows.h>

#include "ui/win32/file_calls_win32.h"

namespace byteshift::win32::testing {

enum class Call { Create, Size, Read, Write, Flush, Close, GetAttributes, SetAttributes, Move };

// Real file calls, except that some fail with failError: the call numbered
// failAt (counting from 1, across all kinds), and the first failTimes calls of
// kind failKind. Pauses are counted, not slept.
class ScriptedFileCalls : public FileCalls {
 public:
  int failAt = 0;
  Call failKind = Call::Create;
  int failTimes = 0;
  DWORD failError = ERROR_WRITE_FAULT;
  int calls = 0;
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
  BOOL moveFile(const wchar_t* from, const wchar_t* to, DWORD flags) override {
    return fails(Call::Move) ? FALSE : FileCalls::moveFile(from, to, flags);
  }
  void pause(DWORD /*milliseconds*/) override { ++pauses; }

 private:
  bool fails(Call kind) {
    ++calls;
    const bool byNumber = calls == failAt;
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
