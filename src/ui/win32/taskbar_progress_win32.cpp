#include "ui/win32/taskbar_progress_win32.h"

#include "ui/long_work.h"
#include "ui/win32/accessible_name_win32.h"

namespace byteshift::win32 {
namespace {

class ShellTaskbarButton final : public TaskbarButton {
 public:
  explicit ShellTaskbarButton(ITaskbarList3* list) : list_(list) {}

  void setProgressState(HWND window, TBPFLAG state) override {
    list_->SetProgressState(window, state);
  }
  void setProgressValue(HWND window, ULONGLONG done, ULONGLONG total) override {
    list_->SetProgressValue(window, done, total);
  }

 private:
  std::unique_ptr<ITaskbarList3, ComRelease> list_;
};

}  // namespace

std::unique_ptr<TaskbarButton> systemTaskbarButton() {
  ITaskbarList3* list = nullptr;
  if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                              reinterpret_cast<void**>(&list)))) {
    return nullptr;
  }
  auto button = std::make_unique<ShellTaskbarButton>(list);
  if (FAILED(list->HrInit())) {
    return nullptr;
  }
  return button;
}

UINT taskbarButtonCreatedMessage() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
  return message;
}

void TaskbarProgress::buttonCreated() {
  // Made afresh: the old one belonged to the Explorer that went away. Made
  // now, not at start-up, as the shell accepts it only once the button exists.
  button_ = make_();
  if (showing_ != nullptr && button_ != nullptr) {
    button_->setProgressState(showing_, TBPF_NORMAL);
  }
}

void TaskbarProgress::show(HWND window, int step) {
  if (button_ == nullptr || window == nullptr) {
    return;
  }
  if (showing_ != window) {
    clear();
    showing_ = window;
    button_->setProgressState(window, TBPF_NORMAL);
  }
  button_->setProgressValue(window, static_cast<ULONGLONG>(step), kProgressSteps);
}

void TaskbarProgress::clear() {
  if (showing_ != nullptr && button_ != nullptr) {
    button_->setProgressState(showing_, TBPF_NOPROGRESS);
  }
  showing_ = nullptr;
}

}  // namespace byteshift::win32
