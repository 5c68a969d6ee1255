#pragma once

#include <filesystem>

#include "app/control_table.h"
#include "app/program_values.h"
#include "files/file_services.h"
#include "ui/ui_services.h"

namespace byteshift {

// Runs the handler procedure that a window event is bound to.
class EventBindings {
 public:
  EventBindings(UiServices& ui, FileServices& files, ProgramValues& values,
                std::filesystem::path settingsPath)
      : ui_(ui), files_(files), values_(values), settingsPath_(std::move(settingsPath)) {}

  void onMainWindowCreated();
  void run(Handler handler);

 private:
  UiServices& ui_;
  FileServices& files_;
  ProgramValues& values_;
  std::filesystem::path settingsPath_;
};

}  // namespace byteshift
