#pragma once

#include <filesystem>
#include <vector>

#include "app/control_table.h"
#include "app/file_drop.h"
#include "app/program_values.h"
#include "files/file_services.h"
#include "ui/ui_services.h"

namespace byteshift {

// Runs the handler procedure that a window event is bound to, one at a time:
// a handler's dialogs run nested event loops, where a click or a drop may
// still arrive, and those start nothing until it has returned.
class EventBindings {
 public:
  EventBindings(UiServices& ui, FileServices& files, ProgramValues& values,
                std::filesystem::path settingsPath)
      : ui_(ui), files_(files), values_(values), settingsPath_(std::move(settingsPath)) {}

  void onMainWindowCreated();
  // Does nothing while a handler runs.
  void run(Handler handler);
  // Whether a handler runs now: what every back end asks before it takes a
  // click or a drop.
  bool commandRunning() const { return handlerRunning_; }

  // Whether drop would run a command: what the cursor shows over the window.
  bool acceptsDrop(const FileDrop& drop) const;
  // Runs the command that the drop rule gives, if any.
  void drop(const FileDrop& drop);

 private:
  void runOnFile(Handler handler, const std::filesystem::path& file);
  void runOnBatch(Handler handler, const std::vector<std::filesystem::path>& items);

  UiServices& ui_;
  FileServices& files_;
  ProgramValues& values_;
  std::filesystem::path settingsPath_;
  bool handlerRunning_ = false;
};

}  // namespace byteshift
