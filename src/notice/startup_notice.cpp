#include "notice/startup_notice.h"

namespace byteshift {

void onMainWindowCreated(UiServices& ui, const std::filesystem::path& /*settingsPath*/) {
  ui.setChecked(ControlId::NoticeCheckBox, false);
}

void onNoticeCheckBoxClicked(UiServices& /*ui*/, const std::filesystem::path& /*settingsPath*/) {}

}  // namespace byteshift
