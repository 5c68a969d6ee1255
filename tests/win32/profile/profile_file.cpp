#include "profile_file.h"

#include <windows.h>

#include <stdexcept>
#include <vector>

#include "files/win32/unique_handle.h"

namespace byteshift::profile {
namespace {

using win32::UniqueHandle;

constexpr DWORD kValueBufferSize = 10240;
// Large enough for every section of the test files.
constexpr DWORD kListBufferSize = 65536;

std::string asciiTempFolder() {
  wchar_t wide[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, wide);
  std::string folder;
  for (DWORD i = 0; i < length; ++i) {
    if (wide[i] >= 0x80) {
      throw std::runtime_error("the temp folder's path is not ASCII");
    }
    folder.push_back(static_cast<char>(wide[i]));
  }
  return folder;
}

std::string nextScratchPath() {
  // A fresh name for each file, so that the profile functions' cache of
  // recently used files can never answer for an older one.
  static unsigned counter = 0;
  return asciiTempFolder() + "byteshift-profile-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(++counter) + ".ini";
}

std::wstring widePath(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The strings of a list of NUL-terminated strings that ends in an empty one.
std::vector<std::string> splitList(const std::vector<char>& buffer, DWORD length) {
  std::vector<std::string> items;
  std::string current;
  for (DWORD i = 0; i < length; ++i) {
    if (buffer[i] == '\0') {
      items.push_back(current);
      current.clear();
    } else {
      current.push_back(buffer[i]);
    }
  }
  return items;
}

}  // namespace

ScratchIni::ScratchIni(std::optional<std::string_view> contents) : path_(nextScratchPath()) {
  if (!contents) {
    return;
  }
  UniqueHandle file(CreateFileW(widePath(path_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    throw std::runtime_error("could not create " + path_);
  }
  DWORD written = 0;
  const auto size = static_cast<DWORD>(contents->size());
  const bool complete =
      size == 0 ||
      (WriteFile(file.get(), contents->data(), size, &written, nullptr) && written == size);
  if (!file.close() || !complete) {
    throw std::runtime_error("could not write " + path_);
  }
}

ScratchIni::~ScratchIni() { DeleteFileW(widePath(path_).c_str()); }

std::optional<std::string> ScratchIni::bytes() const {
  const UniqueHandle file(CreateFileW(widePath(path_).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    return std::nullopt;
  }
  std::string contents;
  char block[4096];
  DWORD read = 0;
  while (ReadFile(file.get(), block, sizeof(block), &read, nullptr) && read > 0) {
    contents.append(block, read);
  }
  return contents;
}

std::string profileRead(const ScratchIni& file, std::string_view section, std::string_view key) {
  std::vector<char> buffer(kValueBufferSize, '\0');
  const DWORD length =
      GetPrivateProfileStringA(std::string(section).c_str(), std::string(key).c_str(), "",
                               buffer.data(), kValueBufferSize, file.path().c_str());
  return std::string(buffer.data(), length);
}

bool profileWrite(const ScratchIni& file, std::string_view section, std::string_view key,
                  std::string_view value) {
  return WritePrivateProfileStringA(std::string(section).c_str(), std::string(key).c_str(),
                                    std::string(value).c_str(), file.path().c_str()) != 0;
}

std::string profileView(const ScratchIni& file) {
  std::vector<char> names(kListBufferSize, '\0');
  const DWORD namesLength =
      GetPrivateProfileSectionNamesA(names.data(), kListBufferSize, file.path().c_str());
  std::string view;
  for (const std::string& section : splitList(names, namesLength)) {
    view += "[" + section + "]\n";
    std::vector<char> keys(kListBufferSize, '\0');
    // No key name asks for the list of the section's key names.
    const DWORD keysLength = GetPrivateProfileStringA(section.c_str(), nullptr, "", keys.data(),
                                                      kListBufferSize, file.path().c_str());
    for (const std::string& key : splitList(keys, keysLength)) {
      view += key + "=" + profileRead(file, section, key) + "\n";
    }
  }
  return view;
}

}  // namespace byteshift::profile
