#include "files/win32/rewrite_target_win32.h"

#include <optional>

#include "files/win32/file_identity_win32.h"
#include "files/win32/target_checks_win32.h"
#include "text/utf16.h"

namespace byteshift::win32 {
namespace {

// The path from its drive or share, in UTF-8: what finds the file again from
// a journal, whatever the working directory is then.
std::optional<std::string> wholePath(FileCalls& calls, const std::filesystem::path& path) {
  const DWORD needed = calls.getFullPath(path.c_str(), 0, nullptr);
  if (needed == 0) {
    return std::nullopt;
  }
  std::wstring whole(needed, L'\0');
  const DWORD length = calls.getFullPath(path.c_str(), needed, whole.data());
  if (length == 0 || length >= needed) {
    return std::nullopt;
  }
  whole.resize(length);
  return text::utf8FromUtf16(whole);
}

}  // namespace

std::unique_ptr<Win32Target> openRewriteTarget(FileCalls& calls, const std::filesystem::path& path,
                                               files::MissingFile missing) {
  const std::optional<std::string> name = text::utf8FromUtf16(path.filename().wstring());
  if (!name || name->empty()) {
    return nullptr;
  }
  std::optional<std::string> whole = wholePath(calls, path);
  if (!whole) {
    return nullptr;
  }
  auto target = std::make_unique<Win32Target>();
  target->name = *name;
  target->path = std::move(*whole);
  target->file = path;
  target->folder = path.parent_path();
  const LookedAt looked = lookAt(calls, path.wstring());
  if (looked.openError == ERROR_FILE_NOT_FOUND) {
    // Only a missing file in an existing folder can be created.
    SetLastError(ERROR_FILE_NOT_FOUND);
    return missing == files::MissingFile::Create ? std::move(target) : nullptr;
  }
  const std::optional<BY_HANDLE_FILE_INFORMATION>& information = looked.information;
  if (!information) {
    if (looked.openError != ERROR_SUCCESS) {
      SetLastError(looked.openError);
    }
    return nullptr;
  }
  if (!rewritableOrSaysWhy(information->dwFileAttributes)) {
    return nullptr;
  }
  target->existing = identityFrom(*information);
  target->created = information->ftCreationTime;
  target->attributes = information->dwFileAttributes;
  return target;
}

}  // namespace byteshift::win32
