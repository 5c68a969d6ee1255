// Holds a file open the way another program might, until its standard input
// is closed. Usage: byteshift_file_holder <read|readwrite> <none|read|readwrite> <path>
// Prints "held" once the file is open, or "failed <error>" and exits with 1.
#include <windows.h>

#include <string>
#include <string_view>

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

void waitForInputToClose() {
  char byte = 0;
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) != FALSE && got != 0) {
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    say("failed usage\n");
    return 1;
  }
  HANDLE file = CreateFileW(argv[3], accessNamed(argv[1]), shareNamed(argv[2]), nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    say("failed " + std::to_string(GetLastError()) + "\n");
    return 1;
  }
  say("held\n");
  waitForInputToClose();
  CloseHandle(file);
  return 0;
}
