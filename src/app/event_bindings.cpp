#include "app/event_bindings.h"

#include "commands/file_command.h"
#include "notice/startup_notice.h"

namespace byteshift {

void EventBindings::onMainWindowCreated() {
  byteshift::onMainWindowCreated(ui_, files_, settingsPath_);
}

void EventBindings::run(Handler handler) {
  const CommandValues commandValues{values_.lastPassword};
  switch (handler) {
    case Handler::EncryptCommand:
      runFileCommand(ui_, files_, kEncryptCommand, commandValues);
      break;
    case Handler::DecryptCommand:
      runFileCommand(ui_, files_, kDecryptCommand, commandValues);
      break;
    case Handler::NoticeCheckBoxClicked:
      onNoticeCheckBoxClicked(ui_, files_, settingsPath_);
      break;
    case Handler::None:
      break;
  }
}

}  // namespace byteshift
