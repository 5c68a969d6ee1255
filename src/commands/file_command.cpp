#include "commands/file_command.h"

#include <functional>
#include <utility>

#include "transform/password_shift.h"

namespace byteshift {
namespace {

void addToBytes(std::span<std::uint8_t> bytes, std::uint8_t amount) {
  shiftBytes(bytes, ShiftDirection::Encrypt, amount);
}

// What the shift adds to every byte, modulo 256: a subtraction is the
// addition of the rest.
std::uint8_t amountAdded(ShiftDirection direction, std::uint64_t amount) {
  const auto added = static_cast<std::uint8_t>(amount);
  return direction == ShiftDirection::Encrypt ? added : static_cast<std::uint8_t>(0u - added);
}

// Streams the file at path through the shift, off the GUI thread. True only
// when the shifted contents have replaced the file.
bool shiftFile(UiServices& ui, FileServices& files, const std::filesystem::path& path,
               const FileCommand& command, const SecretText& password) {
  const ChunkTransform shift = shiftOf(command, password);
  const RewriteStatus status =
      ui.runWithProgress(command.progressTitle, path, [&](const RewriteProgress& progress) {
        return files.rewriteInChunks(path, shift, progress);
      });
  return status == RewriteStatus::Done;
}

// The file's folder becomes the working directory, where the settings file
// is then looked for. The file is named in full, so a folder that cannot be
// entered does not stop the command.
void enterFolderOf(FileServices& files, const std::filesystem::path& file) {
  files.enterFolder(file.parent_path());
}

// Where the command's file comes from, asked once the password is confirmed.
using FileToShift = std::function<std::optional<std::filesystem::path>()>;

void runWithFile(UiServices& ui, FileServices& files, const FileCommand& command,
                 CommandValues values, const FileToShift& fileToShift) {
  std::optional<SecretText> password = ui.promptText(command.promptTitle, command.promptLine);
  if (!password) {
    return;
  }
  values.lastPassword = std::move(*password);
  const std::optional<std::filesystem::path> path = fileToShift();
  if (!path) {
    return;
  }
  enterFolderOf(files, *path);
  if (shiftFile(ui, files, *path, command, values.lastPassword)) {
    ui.showNotice(command.successNotice);
  }
}

}  // namespace

ChunkTransform shiftOf(const FileCommand& command, const SecretText& password) {
  return ChunkTransform::addition(amountAdded(command.direction, passwordShift(password.view())),
                                  &addToBytes);
}

void runFileCommand(UiServices& ui, FileServices& files, const FileCommand& command,
                    CommandValues values) {
  runWithFile(ui, files, command, values, [&ui] { return ui.chooseFileToOpen(); });
}

void runFileCommandOn(UiServices& ui, FileServices& files, const FileCommand& command,
                      CommandValues values, const std::filesystem::path& file) {
  runWithFile(ui, files, command, values,
              [&file] { return std::optional<std::filesystem::path>(file); });
}

}  // namespace byteshift
