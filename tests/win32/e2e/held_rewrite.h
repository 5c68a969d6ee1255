#pragma once

#include <windows.h>

#include <chrono>
#include <string>

#include "files/win32/unique_handle.h"
#include "waiting.h"

namespace byteshift::e2e {

// Makes the next program started hold its rewrite at the call'th occurrence
// of call, until release() or the end of the case.
class HeldRewrite {
 public:
  HeldRewrite(const wchar_t* call, int occurrence)
      : name_(L"byteshift-e2e-hold-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(++count_)),
        reached_(CreateEventW(nullptr, TRUE, FALSE, (name_ + L"-reached").c_str())),
        release_(CreateEventW(nullptr, TRUE, FALSE, (name_ + L"-release").c_str())) {
    const std::wstring hold = std::wstring(call) + L" " + std::to_wstring(occurrence);
    SetEnvironmentVariableW(L"BYTESHIFT_HOLD", hold.c_str());
    SetEnvironmentVariableW(L"BYTESHIFT_HOLD_EVENTS", name_.c_str());
  }
  ~HeldRewrite() {
    release();
    SetEnvironmentVariableW(L"BYTESHIFT_HOLD", nullptr);
    SetEnvironmentVariableW(L"BYTESHIFT_HOLD_EVENTS", nullptr);
  }
  HeldRewrite(const HeldRewrite&) = delete;
  HeldRewrite& operator=(const HeldRewrite&) = delete;

  bool valid() const { return reached_.valid() && release_.valid(); }
  bool reached(std::chrono::milliseconds limit = win32::testing::kStepLimit) const {
    return WaitForSingleObject(reached_.get(), static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
  }
  void release() const { SetEvent(release_.get()); }

 private:
  static inline int count_ = 0;
  std::wstring name_;
  win32::UniqueHandle reached_;
  win32::UniqueHandle release_;
};

}  // namespace byteshift::e2e
