#pragma once

namespace byteshift {

// The controls of the main window that logic can address.
enum class ControlId {
  EncryptButton,   // 按钮1
  DecryptButton,   // 按钮2
  NoticeCheckBox,  // 选择框1
  OpenFileDialog,  // 通用对话框1
};

}  // namespace byteshift
