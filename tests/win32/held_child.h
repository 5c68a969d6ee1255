#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>

#include "files/win32/unique_handle.h"

namespace byteshift::win32::testing {

// A test child beside this test program, started on arguments that name
// events of its own: it sets "<event>-held" when it waits at the chosen
// call, goes on once "<event>-go" is set, and may set "<event>-ended" after
// its work. The test kills it or lets it go; it never races it.
class HeldChild {
 public:
  // program: the child's file name; kind: what names this test's events;
  // arguments: the child's command line after its path, given the event.
  HeldChild(const wchar_t* program, const std::wstring& kind,
            const std::function<std::wstring(const std::wstring& event)>& arguments) {
    static int runs = 0;
    const std::wstring event =
        kind + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++runs);
    held_.reset(CreateEventW(nullptr, TRUE, FALSE, (event + L"-held").c_str()));
    ended_.reset(CreateEventW(nullptr, TRUE, FALSE, (event + L"-ended").c_str()));
    go_.reset(CreateEventW(nullptr, TRUE, FALSE, (event + L"-go").c_str()));
    std::wstring command = L"\"" + besideThisProgram(program).wstring() + L"\" " + arguments(event);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process) != FALSE) {
      process_.reset(process.hProcess);
      CloseHandle(process.hThread);
    }
  }

  bool running() const { return process_.valid(); }
  // True once the child waits at the chosen call; false once it ended first.
  bool held() const {
    const HANDLE either[] = {held_.get(), process_.get()};
    return WaitForMultipleObjects(2, either, FALSE, kWaitMs) == WAIT_OBJECT_0;
  }
  // Lets a held child go on.
  void goOn() const { SetEvent(go_.get()); }
  // Kills it and waits until it is gone, its handles with it.
  void kill() const {
    TerminateProcess(process_.get(), 9);
    WaitForSingleObject(process_.get(), INFINITE);
  }
  DWORD exitCode() const {
    WaitForSingleObject(process_.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    return code;
  }

 private:
  // Far beyond any child's way to its hold; only a stuck child reaches it.
  static constexpr DWORD kWaitMs = 30000;

  static std::filesystem::path besideThisProgram(const wchar_t* program) {
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return std::filesystem::path(self).parent_path() / program;
  }

  UniqueHandle held_;
  UniqueHandle ended_;
  UniqueHandle go_;
  UniqueHandle process_;
};

}  // namespace byteshift::win32::testing
