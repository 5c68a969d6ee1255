#include "ui/qt/chinese_translations_qt.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace byteshift {

ChineseQtTranslations::ChineseQtTranslations() {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (translator_.load(QStringLiteral("qtbase_zh_CN"), folder)) {
    installed_ = QCoreApplication::installTranslator(&translator_);
  }
}

ChineseQtTranslations::~ChineseQtTranslations() {
  if (installed_) {
    QCoreApplication::removeTranslator(&translator_);
  }
}

}  // namespace byteshift
