// Runs one real rewrite of a file, adding 1 to every byte, for a test that
// kills it at a chosen call:
//   byteshift_rewrite_child <file> <chunk bytes> <event name> <hold at> <journal folder> [<cut>]
// Before the file call numbered <hold at> (from 1; 0 for none) it sets the
// event "<event name>-held" and waits, to be killed, or to go on once
// "<event name>-go" is set; after the rewrite it sets "<event name>-ended".
// When that call is a write and <cut> is given, it is held in the middle
// instead: the first (<cut> modulo its length) bytes, down to whole sectors,
// are written, and the rest once it goes on. A kill cuts a write short only
// between pages of the cache, a power cut between sectors; the writes in
// place begin where a chunk does, on a sector.
// Its journals go to <journal folder>. Exits with 0 once the file holds its
// shifted contents.
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <cwchar>
#include <filesystem>
#include <span>
#include <string>
#include <type_traits>

#include "files/win32/file_calls_win32.h"
#include "files/win32/file_services_win32.h"
#include "files/win32/unique_handle.h"
#include "transform/byte_shift.h"

namespace {

using byteshift::win32::FileCalls;

constexpr DWORD kSector = 512;

// The real calls, counted, every one that a rewrite makes; the chosen one
// waits.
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
  NTSTATUS genRandom(UCHAR* bytes, ULONG size) override {
    return counted([&] { return FileCalls::genRandom(bytes, size); });
  }
  BOOL queryCounter(LARGE_INTEGER* counter) override {
    return counted([&] { return FileCalls::queryCounter(counter); });
  }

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

void addToBytes(std::span<std::uint8_t> bytes, std::uint8_t amount) {
  byteshift::shiftBytes(bytes, byteshift::ShiftDirection::Encrypt, amount);
}

}  // namespace

int main() {
  using namespace byteshift;
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count < 6 || count > 7) {
    return 2;
  }
  const std::filesystem::path path = arguments[1];
  const std::size_t chunkBytes = std::wcstoul(arguments[2], nullptr, 10);
  const std::wstring event = arguments[3];
  const unsigned long holdAt = std::wcstoul(arguments[4], nullptr, 10);
  const std::filesystem::path journals = arguments[5];
  const unsigned long cut = count == 7 ? std::wcstoul(arguments[6], nullptr, 10) : 0;
  LocalFree(arguments);
  const win32::UniqueHandle held(OpenEventW(EVENT_MODIFY_STATE, FALSE, (event + L"-held").c_str()));
  const win32::UniqueHandle ended(
      OpenEventW(EVENT_MODIFY_STATE, FALSE, (event + L"-ended").c_str()));
  const win32::UniqueHandle go(OpenEventW(SYNCHRONIZE, FALSE, (event + L"-go").c_str()));
  if (!held.valid() || !ended.valid() || !go.valid() || chunkBytes == 0) {
    return 2;
  }
  HoldingCalls calls(holdAt, cut, held.get(), go.get());
  win32::Win32FileServices files(calls, chunkBytes, {journals});
  const RewriteStatus status =
      files.rewriteInChunks(path, ChunkTransform::addition(1, &addToBytes), {});
  SetEvent(ended.get());
  return status == RewriteStatus::Done ? 0 : 1;
}
