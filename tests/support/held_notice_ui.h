#pragma once

#include <functional>
#include <utility>

#include "ui/ui_services.h"

namespace byteshift::testing {

// A platform's UiServices that holds the GUI thread between a command's
// progress window and its notice: the notice that follows a rewrite opens
// only once hold has returned. The progress window is gone by then and
// nothing is handled meanwhile, so what the user does in that moment waits
// in the queue, as it does while a loaded machine takes its time to open the
// notice.
class HeldNoticeUi final : public UiServices {
 public:
  HeldNoticeUi(UiServices& real, std::function<void()> hold)
      : real_(real), hold_(std::move(hold)) {}

  std::optional<SecretText> promptText(std::string_view title, std::string_view prompt) override {
    return real_.promptText(title, prompt);
  }
  void showNotice(std::string_view text) override {
    if (std::exchange(afterRewrite_, false)) {
      hold_();
    }
    real_.showNotice(text);
  }
  bool confirm(std::string_view text) override { return real_.confirm(text); }
  std::optional<std::filesystem::path> chooseFileToOpen() override {
    return real_.chooseFileToOpen();
  }
  RewriteStatus runWithProgress(std::string_view title, const std::filesystem::path& file,
                                const LongWork& work) override {
    const RewriteStatus status = real_.runWithProgress(title, file, work);
    afterRewrite_ = status == RewriteStatus::Done;
    return status;
  }
  RewriteStatus runBatchWithProgress(std::string_view title, const BatchWork& work) override {
    const RewriteStatus status = real_.runBatchWithProgress(title, work);
    // A batch ends in its summary, after a cancel too.
    afterRewrite_ = true;
    return status;
  }
  bool isChecked(ControlId control) override { return real_.isChecked(control); }
  void setChecked(ControlId control, bool checked) override { real_.setChecked(control, checked); }

 private:
  UiServices& real_;
  const std::function<void()> hold_;
  bool afterRewrite_ = false;
};

}  // namespace byteshift::testing
