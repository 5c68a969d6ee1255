#pragma once

// Names and control IDs by which other Win32 programs (the end-to-end test
// driver) find the windows of byteshift.exe. Keep them stable.

namespace byteshift::win32 {

inline constexpr const wchar_t* kMainWindowClass = L"ByteshiftMainWindow";

// A control's ID is kFirstControlId plus its row in kControlTable.
inline constexpr int kFirstControlId = 100;
inline constexpr int kNoticeCheckBoxId = kFirstControlId + 0;  // 选择框1
inline constexpr int kDecryptButtonId = kFirstControlId + 2;   // 按钮2
inline constexpr int kEncryptButtonId = kFirstControlId + 3;   // 按钮1

// The password prompt, a #32770 dialog captioned with the command's title.
// Its buttons are IDOK and IDCANCEL.
inline constexpr int kPromptLineId = 200;  // the static text above the entry
inline constexpr int kPromptEditId = 201;  // the masked entry

// The caption of every notice (a standard MessageBoxW).
inline constexpr const wchar_t* kNoticeCaption = L"信息：";

}  // namespace byteshift::win32
