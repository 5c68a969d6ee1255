#include "program_in_folder.h"

#include <QFile>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <utility>

namespace byteshift::testing {

void ProgramInFolder::run(Actions actions) {
  actions_ = std::move(actions);
  runProgram(*this);
}

std::filesystem::path ProgramInFolder::executableFolder() {
  return QFile::encodeName(folder_).toStdString();
}

void ProgramInFolder::runEventLoop() {
  MainWindowWidget* window = qt_.mainWindow();
  if (window == nullptr) {
    return;
  }
  // Tied to the window, so a loop that never ran leaves no timer behind.
  QTimer::singleShot(0, window, [this, window] {
    if (QTest::qWaitForWindowExposed(window)) {
      actions_(*window);
    }
    window->windowHandle()->close();
  });
  qt_.runEventLoop();
}

}  // namespace byteshift::testing
