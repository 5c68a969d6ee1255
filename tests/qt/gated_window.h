#pragma once

#include <QAbstractButton>
#include <QFile>
#include <QString>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>

#include "app/control_table.h"
#include "app/event_bindings.h"
#include "app/main_window.h"
#include "app/program_values.h"
#include "app/qt/main_window_qt.h"
#include "app/qt/main_window_widget_qt.h"
#include "gated_files.h"
#include "qt_test_folder.h"
#include "ui/qt/utf8_text_qt.h"

namespace byteshift::testing {

// The real main window over GatedFiles, in run folders of its own, shown:
// what every test that holds a real command sets up. Gone in the order the
// program ends in.
class GatedWindow {
 public:
  // Wraps the platform's dialogs in a test's own, which the bindings then use.
  using UiWrapper = std::function<std::unique_ptr<UiServices>(UiServices& platformUi)>;

  // False when a part could not be made or the window never showed.
  bool open(const UiWrapper& wrap = {}) {
    folder_ = std::make_unique<TestFolder>();
    const std::optional<RunFolders> folders =
        folder_->isValid() ? makeRunFolders(folder_->path()) : std::nullopt;
    if (!folders) {
      return false;
    }
    folders_ = *folders;
    files_ = std::make_unique<GatedFiles>();
    platform_ = std::make_unique<QtWindowPlatform>(*files_);
    ui_ = wrap ? wrap(platform_->ui()) : nullptr;
    bindings_ = std::make_unique<EventBindings>(
        ui_ ? *ui_ : platform_->ui(), platform_->files(), values_,
        settingsPathIn(QFile::encodeName(folders_.programFolder).toStdString()));
    platform_->createHiddenMainWindow(*bindings_);
    platform_->showMainWindow();
    return QTest::qWaitForWindowExposed(&window());
  }

  ~GatedWindow() {
    platform_.reset();
    bindings_.reset();
    ui_.reset();
    files_.reset();
    exitRoutine(values_);
  }

  MainWindowWidget& window() { return *platform_->mainWindow(); }
  QAbstractButton& button(ControlId id) {
    return *window().findChild<QAbstractButton*>(toQString(controlEntry(id).name));
  }
  QtWindowPlatform& platform() { return *platform_; }
  GatedFiles& files() { return *files_; }
  const RunFolders& folders() const { return folders_; }

 private:
  std::unique_ptr<TestFolder> folder_;
  RunFolders folders_;
  std::unique_ptr<GatedFiles> files_;
  ProgramValues values_;
  std::unique_ptr<QtWindowPlatform> platform_;
  std::unique_ptr<UiServices> ui_;
  std::unique_ptr<EventBindings> bindings_;
};

}  // namespace byteshift::testing
