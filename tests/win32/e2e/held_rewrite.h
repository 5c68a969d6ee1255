#pragma once

#include <windows.h>

#include <chrono>
#include <string>

#include "files/win32/unique_handle.h"
#include "system_input.h"
#include "waiting.h"

namespace byteshift::e2e {

// Makes the next program started hold its rewrite at the call'th occurrence
// of call (in a batch, in its rewrite'th file), until release() or the end of
// the case; with holdNotice, also its
// GUI thread, each time between a rewrite's progress window and its notice,
// until releaseNotice().
class HeldRewrite {
 public:
  HeldRewrite(const wchar_t* call, int occurrence, bool holdNotice = false, int rewrite = 1)
      : name_(L"byteshift-e2e-hold-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(++count_)),
        reached_(CreateEventW(nullptr, TRUE, FALSE, (name_ + L"-reached").c_str())),
        release_(CreateEventW(nullptr, TRUE, FALSE, (name_ + L"-release").c_str())),
        // Each notice holds anew: one set takes one wait.
        noticeReached_(CreateEventW(nullptr, FALSE, FALSE, (name_ + L"-notice-reached").c_str())),
        noticeRelease_(CreateEventW(nullptr, FALSE, FALSE, (name_ + L"-notice-release").c_str())),
        inputSeen_(CreateEventW(nullptr, FALSE, FALSE, (name_ + L"-input-seen").c_str())) {
    const std::wstring hold =
        std::wstring(call) + L" " + std::to_wstring(occurrence) + L" " + std::to_wstring(rewrite);
    SetEnvironmentVariableW(L"BYTESHIFT_HOLD", hold.c_str());
    SetEnvironmentVariableW(L"BYTESHIFT_HOLD_EVENTS", name_.c_str());
    SetEnvironmentVariableW(L"BYTESHIFT_HOLD_NOTICE", holdNotice ? L"1" : nullptr);
  }
  ~HeldRewrite() {
    release();
    releaseNotice();
    SetEnvironmentVariableW(L"BYTESHIFT_HOLD", nullptr);
    SetEnvironmentVariableW(L"BYTESHIFT_HOLD_EVENTS", nullptr);
    SetEnvironmentVariableW(L"BYTESHIFT_HOLD_NOTICE", nullptr);
  }
  HeldRewrite(const HeldRewrite&) = delete;
  HeldRewrite& operator=(const HeldRewrite&) = delete;

  bool valid() const {
    return reached_.valid() && release_.valid() && noticeReached_.valid() &&
           noticeRelease_.valid() && inputSeen_.valid();
  }
  bool reached(std::chrono::milliseconds limit = win32::testing::kStepLimit) const {
    return isSet(reached_, limit);
  }
  void release() const { SetEvent(release_.get()); }

  bool noticeReached(std::chrono::milliseconds limit = win32::testing::kStepLimit) const {
    return isSet(noticeReached_, limit);
  }
  void releaseNotice() const { SetEvent(noticeRelease_.get()); }

  // Presses F24 through the system's input queue, after whatever input was
  // made before it.
  bool pressInputMarker() const {
    ResetEvent(inputSeen_.get());
    return win32::testing::pressKey(VK_F24);
  }
  // The program has taken the marker from its queue, and so come to all
  // input made before it.
  bool cameToInputMarker(std::chrono::milliseconds limit = win32::testing::kStepLimit) const {
    return isSet(inputSeen_, limit);
  }

 private:
  static bool isSet(const win32::UniqueHandle& event, std::chrono::milliseconds limit) {
    return WaitForSingleObject(event.get(), static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
  }

  static inline int count_ = 0;
  std::wstring name_;
  win32::UniqueHandle reached_;
  win32::UniqueHandle release_;
  win32::UniqueHandle noticeReached_;
  win32::UniqueHandle noticeRelease_;
  win32::UniqueHandle inputSeen_;
};

}  // namespace byteshift::e2e
