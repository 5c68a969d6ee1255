#include "held_file.h"

#include <stdexcept>
#include <utility>

namespace byteshift::win32::testing {
namespace {

constexpr DWORD kExitWaitMs = 10000;

std::filesystem::path holderProgram() {
  std::wstring self(MAX_PATH, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  if (length == 0 || length >= self.size()) {
    throw std::runtime_error("cannot tell where the test program is");
  }
  self.resize(length);
  return std::filesystem::path(self).parent_path() / L"byteshift_file_holder.exe";
}

const wchar_t* accessWord(HolderAccess access) {
  return access == HolderAccess::ReadWrite ? L"readwrite" : L"read";
}

const wchar_t* editWord(HolderEdit edit) {
  switch (edit) {
    case HolderEdit::KeepOpen:
      return L" edit";
    case HolderEdit::Save:
      return L" save";
    case HolderEdit::None:
      break;
  }
  return L"";
}

const wchar_t* shareWord(HolderShare share) {
  switch (share) {
    case HolderShare::Read:
      return L"read";
    case HolderShare::ReadWrite:
      return L"readwrite";
    case HolderShare::None:
      break;
  }
  return L"none";
}

// A pipe whose end for the child is inherited and whose end for us is not.
struct Pipe {
  UniqueHandle read;
  UniqueHandle write;
};

Pipe inheritablePipe(bool childReads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = INVALID_HANDLE_VALUE;
  HANDLE write = INVALID_HANDLE_VALUE;
  if (CreatePipe(&read, &write, &inherit, 0) == FALSE) {
    throw std::runtime_error("cannot create a pipe");
  }
  Pipe pipe{UniqueHandle(read), UniqueHandle(write)};
  SetHandleInformation(childReads ? pipe.write.get() : pipe.read.get(), HANDLE_FLAG_INHERIT, 0);
  return pipe;
}

std::string readLine(HANDLE from) {
  std::string line;
  char byte = 0;
  DWORD got = 0;
  while (ReadFile(from, &byte, 1, &got, nullptr) != FALSE && got == 1 && byte != '\n') {
    line += byte;
  }
  return line;
}

}  // namespace

HeldFile::HeldFile(const std::filesystem::path& path, HolderAccess access, HolderShare share,
                   HolderEdit edit) {
  Pipe input = inheritablePipe(true);
  Pipe output = inheritablePipe(false);
  const std::filesystem::path program = holderProgram();
  // CreateProcessW may write into the command line, so it gets its own copy.
  std::wstring commandLine = L"\"" + program.wstring() + L"\" " + accessWord(access) + L" " +
                             shareWord(share) + L" \"" + path.wstring() + L"\"" + editWord(edit);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.read.get();
  startup.hStdOutput = output.write.get();
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                     nullptr, &startup, &info) == FALSE) {
    throw std::runtime_error("cannot start byteshift_file_holder.exe");
  }
  const UniqueHandle thread(info.hThread);
  process_.reset(info.hProcess);
  toHolder_ = std::move(input.write);
  // Only the child keeps its ends, so a holder that dies ends our read.
  input.read.reset();
  output.write.reset();
  held_ = readLine(output.read.get()) == "held";
}

void HeldFile::release() {
  toHolder_.reset();
  if (process_.valid() && WaitForSingleObject(process_.get(), kExitWaitMs) != WAIT_OBJECT_0) {
    TerminateProcess(process_.get(), 1);
    WaitForSingleObject(process_.get(), kExitWaitMs);
  }
  process_.reset();
}

}  // namespace byteshift::win32::testing
