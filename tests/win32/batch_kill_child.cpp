// Runs 加密 on a drop of folders, as the program runs a batch, for a test
// that kills it at a chosen call:
//   byteshift_batch_kill_child <event name> <hold at> <journal folder> <folder>...
// Before the file call numbered <hold at> (from 1; 0 for none) it sets the
// event "<event name>-held" and waits, to be killed, or to go on once
// "<event name>-go" is set. Its journals go to <journal folder>. Exits with 0
// once the batch has said that it rewrote every file.
#include <windows.h>

#include <shellapi.h>

#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "files/win32/file_services_win32.h"
#include "files/win32/unique_handle.h"
#include "holding_file_calls.h"
#include "yes_batch_run.h"

int main() {
  using namespace byteshift;
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count < 5) {
    return 2;
  }
  const std::wstring event = arguments[1];
  const unsigned long holdAt = std::wcstoul(arguments[2], nullptr, 10);
  const std::filesystem::path journals = arguments[3];
  const std::vector<std::filesystem::path> folders(arguments + 4, arguments + count);
  LocalFree(arguments);
  const win32::UniqueHandle held(OpenEventW(EVENT_MODIFY_STATE, FALSE, (event + L"-held").c_str()));
  const win32::UniqueHandle go(OpenEventW(SYNCHRONIZE, FALSE, (event + L"-go").c_str()));
  if (!held.valid() || !go.valid()) {
    return 2;
  }
  win32::testing::HoldingCalls calls(holdAt, 0, held.get(), go.get());
  win32::Win32FileServices files(calls, win32::testing::kBatchChunkBytes, {journals});
  const std::vector<std::string> notices = win32::testing::encryptBatch(files, folders);
  const bool allDone = notices.size() == 1 && notices.front().find("未改变") == std::string::npos;
  return allDone ? 0 : 1;
}
