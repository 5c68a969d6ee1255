#include "app_process.h"

#include <string>

namespace byteshift::e2e {

std::optional<AppProcess> AppProcess::start(const std::filesystem::path& exe,
                                            const std::filesystem::path& startFolder) {
  // CreateProcessW may write into the command line, so it gets its own copy.
  std::wstring commandLine = L"\"" + exe.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      startFolder.c_str(), &startup, &info)) {
    return std::nullopt;
  }
  const UniqueHandle thread(info.hThread);
  return AppProcess(UniqueHandle(info.hProcess), info.dwProcessId);
}

AppProcess::~AppProcess() {
  if (process_.valid() && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.get(), 1);
    WaitForSingleObject(process_.get(), 5000);
  }
}

std::optional<DWORD> AppProcess::waitForExit(std::chrono::milliseconds limit) {
  if (WaitForSingleObject(process_.get(), static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD status = 0;
  if (!GetExitCodeProcess(process_.get(), &status)) {
    return std::nullopt;
  }
  return status;
}

}  // namespace byteshift::e2e
