#pragma once

// The file calls of the kill tests' children, held at a chosen one.
#include <windows.h>

#include <type_traits>

#include "files/win32/file_calls_win32.h"

namespace byteshift::win32::testing {

// A write held in its middle is cut on a sector.
inline constexpr DWORD kSector = 512;

// The real calls, counted, every one that a rewrite makes; the chosen one
// waits until go is set (or the process is killed). A holdAt of 0 holds
// none, which counts the calls of a whole run.
class HoldingCalls final : public FileCalls {
 public:
  HoldingCalls(unsigned long holdAt, unsigned long cut, HANDLE held, HANDLE go)
      : holdAt_(holdAt), cut_(cut), held_(held), go_(go) {}

  HANDLE createFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                    DWORD flags) override {
    return counted([&] { return FileCalls::createFile(path, access, share, disposition, flags); });
  }
  DWORD getFileType(HANDLE file) override {
    return counted([&] { return FileCalls::getFileType(file); });
  }
  BOOL getFileInformation(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) override {
    return counted([&] { return FileCalls::getFileInformation(file, information); });
  }
  BOOL setFileInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* information,
                          DWORD size) override {
    return counted([&] { return FileCalls::setFileInformation(file, kind, information, size); });
  }
  BOOL readFile(HANDLE file, void* buffer, DWORD size, DWORD* done) override {
    return counted([&] { return FileCalls::readFile(file, buffer, size, done); });
  }
  BOOL writeFile(HANDLE file, const void* buffer, DWORD size, DWORD* done) override {
    if (calls_ + 1 == holdAt_ && cut_ != 0 && size != 0) {
      return writeInTwo(file, static_cast<const char*>(buffer), size, done);
    }
    return counted([&] { return FileCalls::writeFile(file, buffer, size, done); });
  }
  BOOL setFilePointer(HANDLE file, LARGE_INTEGER offset) override {
    return counted([&] { return FileCalls::setFilePointer(file, offset); });
  }
  BOOL flushFile(HANDLE file) override {
    return counted([&] { return FileCalls::flushFile(file); });
  }
  BOOL closeFile(HANDLE file) override {
    return counted([&] { return FileCalls::closeFile(file); });
  }
  BOOL getFreeSpace(const wchar_t* folder, ULARGE_INTEGER* available) override {
    return counted([&] { return FileCalls::getFreeSpace(folder, available); });
  }
  HANDLE findFirstFile(const wchar_t* pattern, WIN32_FIND_DATAW* found) override {
    return counted([&] { return FileCalls::findFirstFile(pattern, found); });
  }
  BOOL findNextFile(HANDLE search, WIN32_FIND_DATAW* found) override {
    return counted([&] { return FileCalls::findNextFile(search, found); });
  }
  BOOL findClose(HANDLE search) override {
    return counted([&] { return FileCalls::findClose(search); });
  }
  HANDLE findFirstStream(const wchar_t* path, WIN32_FIND_STREAM_DATA* found) override {
    return counted([&] { return FileCalls::findFirstStream(path, found); });
  }
  BOOL findNextStream(HANDLE search, WIN32_FIND_STREAM_DATA* found) override {
    return counted([&] { return FileCalls::findNextStream(search, found); });
  }
  BOOL getFileSecurity(const wchar_t* path, SECURITY_INFORMATION wanted,
                       PSECURITY_DESCRIPTOR descriptor, DWORD size, DWORD* needed) override {
    return counted(
        [&] { return FileCalls::getFileSecurity(path, wanted, descriptor, size, needed); });
  }
  BOOL setFileSecurity(const wchar_t* path, SECURITY_INFORMATION given,
                       PSECURITY_DESCRIPTOR descriptor) override {
    return counted([&] { return FileCalls::setFileSecurity(path, given, descriptor); });
  }
  BOOL moveFile(const wchar_t* from, const wchar_t* to, DWORD flags) override {
    return counted([&] { return FileCalls::moveFile(from, to, flags); });
  }
  BOOL deleteFile(const wchar_t* path) override {
    return counted([&] { return FileCalls::deleteFile(path); });
  }
  BOOL createFolder(const wchar_t* path) override {
    return counted([&] { return FileCalls::createFolder(path); });
  }
  DWORD getFullPath(const wchar_t* path, DWORD size, wchar_t* buffer) override {
    return counted([&] { return FileCalls::getFullPath(path, size, buffer); });
  }
  DWORD getEnvironment(const wchar_t* name, wchar_t* buffer, DWORD size) override {
    return counted([&] { return FileCalls::getEnvironment(name, buffer, size); });
  }
  DWORD getOwner(HANDLE file, PSID* owner, PSECURITY_DESCRIPTOR* descriptor) override {
    return counted([&] { return FileCalls::getOwner(file, owner, descriptor); });
  }
  BOOL openProcessToken(HANDLE* token) override {
    return counted([&] { return FileCalls::openProcessToken(token); });
  }
  BOOL getTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, void* buffer, DWORD size,
                           DWORD* needed) override {
    return counted(
        [&] { return FileCalls::getTokenInformation(token, kind, buffer, size, needed); });
  }
  DWORD getCurrentDirectory(DWORD size, wchar_t* buffer) override {
    return counted([&] { return FileCalls::getCurrentDirectory(size, buffer); });
  }
  BOOL setCurrentDirectory(const wchar_t* folder) override {
    return counted([&] { return FileCalls::setCurrentDirectory(folder); });
  }
  DWORD getModuleFileName(wchar_t* buffer, DWORD size) override {
    return counted([&] { return FileCalls::getModuleFileName(buffer, size); });
  }
  BOOL getFileAttributes(const wchar_t* path, WIN32_FILE_ATTRIBUTE_DATA* attributes) override {
    return counted([&] { return FileCalls::getFileAttributes(path, attributes); });
  }
  NTSTATUS genRandom(UCHAR* bytes, ULONG size) override {
    return counted([&] { return FileCalls::genRandom(bytes, size); });
  }
  BOOL queryCounter(LARGE_INTEGER* counter) override {
    return counted([&] { return FileCalls::queryCounter(counter); });
  }

  // How many calls have been made so far.
  unsigned long calls() const { return calls_; }

 private:
  template <typename RealCall>
  std::invoke_result_t<RealCall> counted(RealCall call) {
    if (++calls_ == holdAt_) {
      SetEvent(held_);
      WaitForSingleObject(go_, INFINITE);
    }
    return call();
  }

  // The held write, its first part before the hold and the rest after it.
  BOOL writeInTwo(HANDLE file, const char* buffer, DWORD size, DWORD* done) {
    const DWORD first = static_cast<DWORD>(cut_ % size) / kSector * kSector;
    DWORD firstDone = 0;
    if (FileCalls::writeFile(file, buffer, first, &firstDone) == FALSE) {
      return FALSE;
    }
    DWORD restDone = 0;
    const BOOL rest = counted([&] {
      return FileCalls::writeFile(file, buffer + firstDone, size - firstDone, &restDone);
    });
    *done = firstDone + restDone;
    return rest;
  }

  unsigned long holdAt_;
  unsigned long cut_;
  HANDLE held_;
  HANDLE go_;
  unsigned long calls_ = 0;
};

}  // namespace byteshift::win32::testing
