#pragma once

#include <QTranslator>

namespace byteshift {

// Qt's own texts (the OK button, the file dialog) in Chinese, whatever the
// user's locale, while this object lives.
class ChineseQtTranslations {
 public:
  ChineseQtTranslations();
  ~ChineseQtTranslations();
  ChineseQtTranslations(const ChineseQtTranslations&) = delete;
  ChineseQtTranslations& operator=(const ChineseQtTranslations&) = delete;

  bool installed() const { return installed_; }

 private:
  QTranslator translator_;
  bool installed_ = false;
};

}  // namespace byteshift
