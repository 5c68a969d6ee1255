// Runs one real rewrite of a file, for a test that kills it part-way:
//   byteshift_rewrite_child <file> <chunk bytes> <event name>
// Sets the events "<event name>-started" before the rewrite and
// "<event name>-ended" after it. Exits with 0 once the file holds its shifted
// contents.
#include <windows.h>

#include <shellapi.h>

#include <cwchar>
#include <span>
#include <string>

#include "files/win32/file_services_win32.h"
#include "files/win32/unique_handle.h"
#include "transform/byte_shift.h"

int main() {
  using namespace byteshift;
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count != 4) {
    return 2;
  }
  const std::filesystem::path path = arguments[1];
  const std::size_t chunkBytes = std::wcstoul(arguments[2], nullptr, 10);
  const std::wstring event = arguments[3];
  LocalFree(arguments);
  const win32::UniqueHandle started(
      OpenEventW(EVENT_MODIFY_STATE, FALSE, (event + L"-started").c_str()));
  const win32::UniqueHandle ended(
      OpenEventW(EVENT_MODIFY_STATE, FALSE, (event + L"-ended").c_str()));
  if (!started.valid() || !ended.valid() || chunkBytes == 0) {
    return 2;
  }
  win32::FileCalls calls;
  win32::Win32FileServices files(calls, chunkBytes);
  SetEvent(started.get());
  const RewriteStatus status = files.rewriteInChunks(
      path, [](std::span<std::uint8_t> chunk) { shiftBytes(chunk, ShiftDirection::Encrypt, 1); },
      {});
  SetEvent(ended.get());
  return status == RewriteStatus::Done ? 0 : 1;
}
