#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

#include "ui/secret_text.h"

namespace byteshift::win32 {

// A modal dialog captioned title: the prompt line above a masked entry, which
// starts empty, and the buttons "确认输入(&O)" (default) and "取消(&C)".
// Empty when cancelled, by button, Esc or the close box.
std::optional<SecretText> runPromptDialog(HWND owner, std::wstring_view title,
                                          std::wstring_view prompt);

}  // namespace byteshift::win32
