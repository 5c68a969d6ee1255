#pragma once

#include <windows.h>

#include <aclapi.h>
#include <bcrypt.h>

namespace byteshift::win32 {

// The Windows calls the file layer makes, one virtual each, so that a test
// can fail any single step or act at it. The default forwards to the real
// call.
class FileCalls {
 public:
  virtual ~FileCalls() = default;

  virtual HANDLE createFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                            DWORD flags) {
    return CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
  }
  virtual DWORD getFileType(HANDLE file) { return GetFileType(file); }
  virtual BOOL getFileInformation(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
    return GetFileInformationByHandle(file, information);
  }
  virtual BOOL setFileInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* information,
                                  DWORD size) {
    return SetFileInformationByHandle(file, kind, information, size);
  }
  virtual BOOL readFile(HANDLE file, void* buffer, DWORD size, DWORD* done) {
    return ReadFile(file, buffer, size, done, nullptr);
  }
  virtual BOOL writeFile(HANDLE file, const void* buffer, DWORD size, DWORD* done) {
    return WriteFile(file, buffer, size, done, nullptr);
  }
  virtual BOOL setFilePointer(HANDLE file, LARGE_INTEGER offset) {
    return SetFilePointerEx(file, offset, nullptr, FILE_BEGIN);
  }
  virtual BOOL flushFile(HANDLE file) { return FlushFileBuffers(file); }
  virtual BOOL closeFile(HANDLE file) { return CloseHandle(file); }
  virtual BOOL getFreeSpace(const wchar_t* folder, ULARGE_INTEGER* availableToCaller) {
    return GetDiskFreeSpaceExW(folder, availableToCaller, nullptr, nullptr);
  }
  virtual HANDLE findFirstFile(const wchar_t* pattern, WIN32_FIND_DATAW* found) {
    return FindFirstFileExW(pattern, FindExInfoBasic, found, FindExSearchNameMatch, nullptr, 0);
  }
  virtual BOOL findNextFile(HANDLE search, WIN32_FIND_DATAW* found) {
    return FindNextFileW(search, found);
  }
  virtual BOOL findClose(HANDLE search) { return FindClose(search); }
  virtual HANDLE findFirstStream(const wchar_t* path, WIN32_FIND_STREAM_DATA* found) {
    return FindFirstStreamW(path, FindStreamInfoStandard, found, 0);
  }
  virtual BOOL findNextStream(HANDLE search, WIN32_FIND_STREAM_DATA* found) {
    return FindNextStreamW(search, found);
  }
  virtual BOOL getFileSecurity(const wchar_t* path, SECURITY_INFORMATION wanted,
                               PSECURITY_DESCRIPTOR descriptor, DWORD size, DWORD* needed) {
    return GetFileSecurityW(path, wanted, descriptor, size, needed);
  }
  virtual BOOL setFileSecurity(const wchar_t* path, SECURITY_INFORMATION given,
                               PSECURITY_DESCRIPTOR descriptor) {
    return SetFileSecurityW(path, given, descriptor);
  }
  virtual BOOL moveFile(const wchar_t* from, const wchar_t* to, DWORD flags) {
    return MoveFileExW(from, to, flags);
  }
  virtual BOOL deleteFile(const wchar_t* path) { return DeleteFileW(path); }
  virtual BOOL createFolder(const wchar_t* path) { return CreateDirectoryW(path, nullptr); }
  virtual DWORD getFullPath(const wchar_t* path, DWORD size, wchar_t* buffer) {
    return GetFullPathNameW(path, size, buffer, nullptr);
  }
  virtual DWORD getEnvironment(const wchar_t* name, wchar_t* buffer, DWORD size) {
    return GetEnvironmentVariableW(name, buffer, size);
  }
  // The owner of an open file; *descriptor, which holds it, goes to LocalFree.
  // ERROR_SUCCESS, or why not.
  virtual DWORD getOwner(HANDLE file, PSID* owner, PSECURITY_DESCRIPTOR* descriptor) {
    return GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, owner, nullptr,
                           nullptr, nullptr, descriptor);
  }
  virtual BOOL openProcessToken(HANDLE* token) {
    return OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token);
  }
  virtual BOOL getTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, void* buffer,
                                   DWORD size, DWORD* needed) {
    return GetTokenInformation(token, kind, buffer, size, needed);
  }
  virtual DWORD getCurrentDirectory(DWORD size, wchar_t* buffer) {
    return GetCurrentDirectoryW(size, buffer);
  }
  virtual BOOL setCurrentDirectory(const wchar_t* folder) { return SetCurrentDirectoryW(folder); }
  // The running executable's path; size when it was cut to fit.
  virtual DWORD getModuleFileName(wchar_t* buffer, DWORD size) {
    return GetModuleFileNameW(nullptr, buffer, size);
  }
  virtual BOOL getFileAttributes(const wchar_t* path, WIN32_FILE_ATTRIBUTE_DATA* attributes) {
    return GetFileAttributesExW(path, GetFileExInfoStandard, attributes);
  }
  virtual NTSTATUS genRandom(UCHAR* bytes, ULONG size) {
    return BCryptGenRandom(nullptr, bytes, size, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  }
  virtual BOOL queryCounter(LARGE_INTEGER* counter) { return QueryPerformanceCounter(counter); }
  virtual void pause(DWORD milliseconds) { Sleep(milliseconds); }
};

}  // namespace byteshift::win32
