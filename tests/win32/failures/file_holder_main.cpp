// Holds a file open the way another program might, until its standard input
// is closed. Usage:
//   byteshift_file_holder <read|readwrite> <none|read|readwrite> <path> [edit|save]
// edit writes "edited elsewhere" over the file's first bytes and keeps it
// open; save does the same and closes it, as a program saving in place.
// Prints "held" once that is done, or "failed <error>" and exits with 1.
#include <windows.h>

#include <string>
#include <string_view>

#include "held_file.h"

namespace {

void say(const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
            nullptr);
}

DWORD accessNamed(std::wstring_view name) {
  return name == L"readwrite" ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
}

DWORD shareNamed(std::wstring_view name) {
  if (name == L"read") {
    return FILE_SHARE_READ;
  }
  if (name == L"readwrite") {
    return FILE_SHARE_READ | FILE_SHARE_WRITE;
  }
  return 0;
}

bool edit(HANDLE file) {
  DWORD written = 0;
  return WriteFile(file, byteshift::win32::testing::kHolderEdit.data(),
                   static_cast<DWORD>(byteshift::win32::testing::kHolderEdit.size()), &written,
                   nullptr) != FALSE &&
         written == byteshift::win32::testing::kHolderEdit.size() &&
         FlushFileBuffers(file) != FALSE;
}

void waitForInputToClose() {
  char byte = 0;
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) != FALSE && got != 0) {
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4 && argc != 5) {
    say("failed usage\n");
    return 1;
  }
  HANDLE file = CreateFileW(argv[3], accessNamed(argv[1]), shareNamed(argv[2]), nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    say("failed " + std::to_string(GetLastError()) + "\n");
    return 1;
  }
  const std::wstring_view then = argc == 5 ? argv[4] : L"";
  if (!then.empty() && !edit(file)) {
    say("failed " + std::to_string(GetLastError()) + "\n");
    return 1;
  }
  if (then == L"save") {
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
  }
  say("held\n");
  waitForInputToClose();
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
  }
  return 0;
}
