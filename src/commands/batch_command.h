#pragma once

#include <filesystem>
#include <vector>

#include "commands/file_command.h"
#include "files/file_services.h"
#include "ui/ui_services.h"

namespace byteshift {

// The command on what a drop of several items, or of a folder, gave: items
// are absolute paths of regular files and folders, in the drop's order, and
// the files they stand for are listed by listBatch (batch_list.h), the
// untouchable ones (the program's own executable and its settings file)
// left out. One password for them all; each file then goes through the same
// rewrite as a single one.
void runBatchCommandOn(UiServices& ui, FileServices& files, const FileCommand& command,
                       CommandValues values, const std::vector<std::filesystem::path>& items,
                       const std::vector<std::filesystem::path>& untouchable);

}  // namespace byteshift
