#pragma once

#include <cstddef>

#include "app/control_table.h"
#include "ui/win32/win32_ids.h"

namespace byteshift::win32 {

// The child-window ID of a control: kFirstControlId plus its table row.
constexpr int controlWindowId(std::size_t row) { return kFirstControlId + static_cast<int>(row); }

constexpr int controlWindowId(ControlId id) {
  for (std::size_t row = 0; row < kControlTable.size(); ++row) {
    if (kControlTable[row].id == id) {
      return controlWindowId(row);
    }
  }
  return 0;
}

static_assert(controlWindowId(ControlId::NoticeCheckBox) == kNoticeCheckBoxId);
static_assert(controlWindowId(ControlId::DecryptButton) == kDecryptButtonId);
static_assert(controlWindowId(ControlId::EncryptButton) == kEncryptButtonId);

}  // namespace byteshift::win32
