#include "deep_paths.h"

#include <windows.h>

#include "byteshift_fixture.h"

namespace byteshift::e2e {

bool underWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::filesystem::path extended(const std::filesystem::path& path) {
  return L"\\\\?\\" + path.wstring();
}

std::filesystem::path deepFile(const std::filesystem::path& root, const std::wstring& name,
                               std::size_t length, std::wstring_view tag) {
  std::wstring folder = root.wstring();
  for (int level = 0;; ++level) {
    const std::size_t left = length - name.size() - 1 - folder.size();
    std::wstring part = std::wstring(tag) + std::to_wstring(level) + L"-";
    const bool last = left - 1 <= 60;
    part.resize(last ? left - 1 : 50, L'x');
    folder += L"\\" + part;
    if (CreateDirectoryW(extended(folder).c_str(), nullptr) == FALSE) {
      throw StepFailed("could not make a folder " + std::to_string(folder.size()) +
                       " characters long");
    }
    if (last) {
      return folder + L"\\" + name;
    }
  }
}

}  // namespace byteshift::e2e
