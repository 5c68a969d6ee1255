#include "app/qt/main_window_qt.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>

#include "app/control_table.h"

namespace byteshift {

QtWindowPlatform::QtWindowPlatform(FileServices& files) : files_(files), ui_(kOpenFileDialog) {
  // Only closing the main window ends the program; a notice shown before the
  // main window appears must not.
  QApplication::setQuitOnLastWindowClosed(false);
}

QtWindowPlatform::~QtWindowPlatform() = default;

void QtWindowPlatform::enterExecutableFolder() {
  QDir::setCurrent(QCoreApplication::applicationDirPath());
}

void QtWindowPlatform::createHiddenMainWindow(EventBindings& bindings) {
  window_ =
      std::make_unique<MainWindowWidget>([&bindings](Handler handler) { bindings.run(handler); });
  ui_.attachMainWindow(*window_);
  for (const ControlEntry& entry : kControlTable) {
    QAbstractButton* button = window_->control(entry.id);
    if (entry.kind == ControlKind::CheckBox && button != nullptr) {
      ui_.attachToggle(entry.id, *button);
    }
  }
}

void QtWindowPlatform::showMainWindow() {
  if (window_) {
    window_->show();
  }
}

void QtWindowPlatform::runEventLoop() {
  if (!window_ || !window_->isVisible()) {
    return;
  }
  QEventLoop loop;
  window_->setCloseHandler([&loop] { loop.quit(); });
  loop.exec();
  window_->setCloseHandler({});
}

}  // namespace byteshift
