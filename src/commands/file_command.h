#pragma once

#include <filesystem>
#include <string_view>

#include "files/file_services.h"
#include "transform/byte_shift.h"
#include "ui/secret_text.h"
#include "ui/ui_services.h"

namespace byteshift {

// What tells the encrypt command from the decrypt command.
struct FileCommand {
  std::string_view promptTitle;
  // What the progress window says the command is doing: its caption, and the
  // name a screen reader gives its bar.
  std::string_view progressTitle;
  std::string_view promptLine;
  std::string_view successNotice;
  ShiftDirection direction;
};

inline constexpr FileCommand kEncryptCommand{"加密框", "正在加密", "请输入加密的密码", "加密成功！",
                                             ShiftDirection::Encrypt};
inline constexpr FileCommand kDecryptCommand{"解密框", "正在解密", "请输入解密的密码", "解密成功！",
                                             ShiftDirection::Decrypt};

// The program-wide values that the commands write; the caller owns them.
struct CommandValues {
  SecretText& lastPassword;
};

// What the command does to each chunk of a file, for password.
ChunkTransform shiftOf(const FileCommand& command, const SecretText& password);

// Prompt, pick a file, shift its bytes as they stream through a rewrite, and
// report. Every failure or cancel ends the command quietly, and the file is
// only ever replaced by its complete, shifted contents. Once a file is
// chosen, its folder becomes the working directory (FileServices::
// enterFolder); the file is named in full, so a folder that cannot be entered
// does not stop the command. A cancel leaves the working directory as it was.
void runFileCommand(UiServices& ui, FileServices& files, const FileCommand& command,
                    CommandValues values);

// The same command on a file the user has given already (dropped on the
// window): the open-file dialog is skipped, and the file's folder is entered
// once the password is confirmed, as after a choice in the dialog.
void runFileCommandOn(UiServices& ui, FileServices& files, const FileCommand& command,
                      CommandValues values, const std::filesystem::path& file);

}  // namespace byteshift
