#pragma once

#include <filesystem>

#include "ui/ui_services.h"

namespace byteshift {

// Runs once, before the main window is shown.
void onMainWindowCreated(UiServices& ui, const std::filesystem::path& settingsPath);

// Runs after every user toggle of 选择框1 and sees the new state.
void onNoticeCheckBoxClicked(UiServices& ui, const std::filesystem::path& settingsPath);

}  // namespace byteshift
