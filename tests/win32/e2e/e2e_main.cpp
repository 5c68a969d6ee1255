// The end-to-end driver. Usage:
//   e2e_driver.exe --app=PATH\byteshift.exe --cases=FOLDER [--long-file-mib=N]
//                  [GoogleTest flags]
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>

#include "byteshift_fixture.h"

namespace {

bool takeValue(std::wstring_view argument, std::wstring_view name, std::filesystem::path& value) {
  if (argument.substr(0, name.size()) != name) {
    return false;
  }
  value = std::filesystem::path(argument.substr(name.size()));
  return true;
}

bool takeNumber(std::wstring_view argument, std::wstring_view name, std::uint64_t& value) {
  if (argument.substr(0, name.size()) != name) {
    return false;
  }
  value = std::wcstoull(std::wstring(argument.substr(name.size())).c_str(), nullptr, 10);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Coordinates as the program, which is DPI-aware, sees them.
  SetProcessDPIAware();
  auto& settings = byteshift::e2e::driverSettings();
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view argument(argv[i]);
    if (!takeValue(argument, L"--app=", settings.app) &&
        !takeValue(argument, L"--cases=", settings.casesRoot) &&
        !takeNumber(argument, L"--long-file-mib=", settings.longFileMib)) {
      std::fprintf(stderr, "unknown argument %ls\n", argv[i]);
      return 2;
    }
  }
  if (settings.app.empty() || settings.casesRoot.empty()) {
    std::fprintf(stderr, "usage: e2e_driver --app=BYTESHIFT_EXE --cases=FOLDER\n");
    return 2;
  }
  return RUN_ALL_TESTS();
}
