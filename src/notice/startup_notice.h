#pragma once

#include <filesystem>

#include "files/file_services.h"
#include "ui/ui_services.h"

namespace byteshift {

// Runs once, before the main window is shown: greets the user when the
// setting asks for it and sets 选择框1 to match. Never writes the setting.
void onMainWindowCreated(UiServices& ui, FileServices& files,
                         const std::filesystem::path& settingsPath);

// Runs after every user toggle of 选择框1, sees the new state and stores it.
void onNoticeCheckBoxClicked(UiServices& ui, FileServices& files,
                             const std::filesystem::path& settingsPath);

}  // namespace byteshift
