#include "files/win32/rewrite_target_win32.h"

#include <optional>

#include "files/win32/file_identity_win32.h"
#include "files/win32/target_checks_win32.h"
#include "text/utf16.h"

namespace byteshift::win32 {

std::unique_ptr<Win32Target> openRewriteTarget(FileCalls& calls, const std::filesystem::path& path,
                                               files::MissingFile missing) {
  std::optional<std::wstring> extended = extendedPath(calls, path.wstring());
  if (!extended) {
    return nullptr;
  }
  // The name as the system reads it: "a.txt. " is the file a.txt.
  std::wstring folder = folderOf(*extended);
  const std::optional<std::string> name =
      text::utf8FromUtf16(std::wstring_view(*extended).substr(extended->rfind(L'\\') + 1));
  // The path from its drive or share, in UTF-8 and without the prefix: what
  // finds the file again from a journal, whatever the working directory is
  // then.
  std::optional<std::string> whole = text::utf8FromUtf16(withoutExtendedPrefix(*extended));
  if (folder.empty() || !name || name->empty() || !whole) {
    return nullptr;
  }
  auto target = std::make_unique<Win32Target>();
  target->name = *name;
  target->path = std::move(*whole);
  target->file = std::move(*extended);
  target->folder = std::move(folder);
  const LookedAt looked = lookAt(calls, target->file);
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
