#include <QApplication>

#include "app/main_window.h"
#include "app/qt/main_window_qt.h"
#include "ui/posix/file_services_posix.h"
#include "ui/qt/chinese_translations_qt.h"

int main(int argc, char** argv) {
  byteshift::ignoreFileSizeSignal();
  QApplication application(argc, argv);
  // Every text of the program is Chinese, so Qt's own ones are too.
  const byteshift::ChineseQtTranslations translations;
  byteshift::PosixFileServices files;
  byteshift::QtWindowPlatform platform(files);
  return byteshift::runProgram(platform);
}
