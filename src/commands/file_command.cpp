#include "commands/file_command.h"

#include <utility>

#include "transform/password_shift.h"

namespace byteshift {
namespace {

// Shifts the file at path and writes it back. Returns false, leaving the file
// as it was, unless the whole rewrite succeeded.
bool shiftFile(UiServices& ui, const std::filesystem::path& path, const FileCommand& command,
               const SecretText& password, Bytes& contents) {
  ReadResult read = ui.readWholeFile(path);
  if (read.status != ReadStatus::Complete) {
    return false;
  }
  contents = std::move(read.bytes);
  shiftBytes(contents, command.direction, passwordShift(password.view()));
  return ui.writeWholeFile(path, contents);
}

}  // namespace

void runFileCommand(UiServices& ui, const FileCommand& command, CommandValues values) {
  std::optional<SecretText> password = ui.promptText(command.promptTitle, command.promptLine);
  if (!password) {
    return;
  }
  values.lastPassword = std::move(*password);
  const std::optional<std::filesystem::path> path = ui.chooseFileToOpen();
  if (!path) {
    return;
  }
  Bytes localContents;
  Bytes& contents = command.keepsContents ? values.lastEncryptedContents : localContents;
  if (shiftFile(ui, *path, command, values.lastPassword, contents)) {
    ui.showNotice(command.successNotice);
  }
}

}  // namespace byteshift
