#include <QApplication>
#include <QIcon>

#include "app/main_window.h"
#include "app/qt/main_window_qt.h"
#include "app/qt/user_config_qt.h"
#include "files/posix/allocator_thresholds.h"
#include "files/posix/file_services_posix.h"
#include "ui/qt/chinese_translations_qt.h"

namespace {

// Set by the build: the .deb's program, installed under /usr, keeps 配置.ini
// in the user's settings folder; the unpacked one keeps it beside itself.
constexpr bool kSettingsInUserConfig = BYTESHIFT_SETTINGS_IN_USER_CONFIG;

// The Windows build's icon, in the sizes its .ico holds.
QIcon programIcon() {
  QIcon icon;
  for (const int size : {16, 32, 48}) {
    icon.addFile(QStringLiteral(":/icons/byteshift-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace

int main(int argc, char** argv) {
  byteshift::pinAllocatorThresholds();
  byteshift::ignoreFileSizeSignal();
  QApplication application(argc, argv);
  // The name gives the windows their class, which the desktop entry's
  // StartupWMClass matches; no display name, which would change the captions.
  QApplication::setApplicationName(QStringLiteral("byteshift"));
  QApplication::setDesktopFileName(QStringLiteral("byteshift"));
  QApplication::setWindowIcon(programIcon());
  // Every text of the program is Chinese, so Qt's own ones are too.
  const byteshift::ChineseQtTranslations translations;
  byteshift::PosixFileServices files;
  if constexpr (kSettingsInUserConfig) {
    const std::filesystem::path settingsPath = byteshift::userConfigSettingsPath();
    byteshift::SettingsFolderFiles settingsFiles(files, settingsPath);
    byteshift::QtWindowPlatform platform(settingsFiles);
    return byteshift::runProgram(platform, settingsPath);
  } else {
    byteshift::QtWindowPlatform platform(files);
    return byteshift::runProgram(platform);
  }
}
