#include "app/qt/main_window_qt.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEventLoop>
#include <QFile>

#include "app/control_table.h"
#include "ui/qt/icon_sharing_style_qt.h"
#include "ui/qt/utf8_text_qt.h"

namespace byteshift {
namespace {

// Qt gives a plain top-level widget the role of a filler inside a window;
// the main window is the window, a frame to a screen reader.
QAccessibleInterface* mainWindowAccessible(const QString& /*className*/, QObject* object) {
  auto* window = dynamic_cast<MainWindowWidget*>(object);
  return window != nullptr ? new QAccessibleWidget(window, QAccessible::Window) : nullptr;
}

void installMainWindowAccessible() {
  static const bool installed = [] {
    QAccessible::installFactory(mainWindowAccessible);
    return true;
  }();
  static_cast<void>(installed);
}

}  // namespace

QtWindowPlatform::QtWindowPlatform(FileServices& files) : files_(files), ui_(kOpenFileDialog) {
  // Only closing the main window ends the program; a notice shown before the
  // main window appears must not.
  QApplication::setQuitOnLastWindowClosed(false);
  installMainWindowAccessible();
  IconSharingStyle::install();
}

QtWindowPlatform::~QtWindowPlatform() = default;

std::filesystem::path QtWindowPlatform::executableFolder() {
  return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
}

void QtWindowPlatform::createHiddenMainWindow(EventBindings& bindings) {
  window_ =
      std::make_unique<MainWindowWidget>([&bindings](Handler handler) { bindings.run(handler); });
  window_->setAccessibleName(toQString(kMainWindow.accessibleName));
  window_->setDropHandlers(
      {[&bindings](const FileDrop& drop) { return bindings.acceptsDrop(drop); },
       [&bindings](const FileDrop& drop) { bindings.drop(drop); }});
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
