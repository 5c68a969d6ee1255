#pragma once

#include <filesystem>
#include <vector>

#include "commands/file_command.h"
#include "files/file_services.h"
#include "ui/ui_services.h"

namespace byteshift {

// A batch grows this large before it is shown to the user first.
inline constexpr std::size_t kFilesWithoutConfirmation = 10;

// The command on what a drop gave beyond one file: files and folders, a
// folder meaning every regular file in its tree. One password; then, for a
// folder or more than kFilesWithoutConfirmation files, a look at what will
// happen, 取消 by default; then every file through the same rewrite as one
// file, under one progress window; then one notice. Nothing in untouchable
// (the program's own files) is ever rewritten. A batch that comes to one
// file ends as the command on one file does: its notice, or quietly.
void runBatchCommandOn(UiServices& ui, FileServices& files, const FileCommand& command,
                       CommandValues values, const std::vector<std::filesystem::path>& items,
                       const std::vector<std::filesystem::path>& untouchable);

}  // namespace byteshift
