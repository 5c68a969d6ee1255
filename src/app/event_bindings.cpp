#include "app/event_bindings.h"

#include "commands/batch_command.h"
#include "commands/file_command.h"
#include "notice/startup_notice.h"

namespace byteshift {
namespace {

// Marks a handler running for a scope, nested ones included.
class RunningScope {
 public:
  explicit RunningScope(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
  ~RunningScope() { flag_ = before_; }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;

 private:
  bool& flag_;
  bool before_;
};

const FileCommand* fileCommandOf(Handler handler) {
  switch (handler) {
    case Handler::EncryptCommand:
      return &kEncryptCommand;
    case Handler::DecryptCommand:
      return &kDecryptCommand;
    case Handler::NoticeCheckBoxClicked:
    case Handler::None:
      break;
  }
  return nullptr;
}

}  // namespace

void EventBindings::onMainWindowCreated() {
  byteshift::onMainWindowCreated(ui_, files_, settingsPath_);
}

void EventBindings::run(Handler handler) {
  if (handlerRunning_) {
    return;
  }
  const RunningScope running(handlerRunning_);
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

bool EventBindings::acceptsDrop(const FileDrop& drop) const {
  return commandForDrop(drop, handlerRunning_, files_).has_value();
}

void EventBindings::drop(const FileDrop& drop) {
  const std::optional<DropCommand> command = commandForDrop(drop, handlerRunning_, files_);
  if (!command) {
    return;
  }
  if (isSingleFileDrop(*command, files_)) {
    runOnFile(command->handler, command->items.front());
  } else {
    runOnBatch(command->handler, command->items);
  }
}

void EventBindings::runOnFile(Handler handler, const std::filesystem::path& file) {
  const FileCommand* const command = fileCommandOf(handler);
  if (command == nullptr) {
    return;
  }
  const RunningScope running(handlerRunning_);
  runFileCommandOn(ui_, files_, *command, {values_.lastPassword}, file);
}

void EventBindings::runOnBatch(Handler handler, const std::vector<std::filesystem::path>& items) {
  const FileCommand* const command = fileCommandOf(handler);
  if (command == nullptr) {
    return;
  }
  const RunningScope running(handlerRunning_);
  // The program's own files, told apart from the batch's by identity.
  std::vector<std::filesystem::path> untouchable{settingsPath_};
  if (std::filesystem::path program = files_.programFile(); !program.empty()) {
    untouchable.push_back(std::move(program));
  }
  runBatchCommandOn(ui_, files_, *command, {values_.lastPassword}, items, untouchable);
}

}  // namespace byteshift
