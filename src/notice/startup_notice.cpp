#include "notice/startup_notice.h"

#include "notice/welcome_text.h"
#include "settings/gbk_texts.h"
#include "settings/settings_file.h"

namespace byteshift {

void onMainWindowCreated(UiServices& ui, FileServices& files,
                         const std::filesystem::path& settingsPath) {
  if (startupNoticeEnabled(readStartupNoticeSetting(files, settingsPath))) {
    ui.showNotice(welcomeText());
    ui.setChecked(ControlId::NoticeCheckBox, false);
  } else {
    ui.setChecked(ControlId::NoticeCheckBox, true);
  }
}

// The box is checked when the notice is off.
void onNoticeCheckBoxClicked(UiServices& ui, FileServices& files,
                             const std::filesystem::path& settingsPath) {
  const bool noticeOff = ui.isChecked(ControlId::NoticeCheckBox);
  writeStartupNoticeSetting(files, settingsPath, noticeOff ? kGbkNo : kGbkYes);
}

}  // namespace byteshift
