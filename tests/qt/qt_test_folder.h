#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace byteshift::testing {

// A fresh folder for one test, and the working directory put back after it.
class TestFolder {
 public:
  TestFolder() : savedWorkingDirectory_(QDir::currentPath()) {}
  ~TestFolder() { QDir::setCurrent(savedWorkingDirectory_); }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  bool isValid() const { return folder_.isValid(); }
  QString path() const { return folder_.path(); }
  QString filePath(const QString& name) const { return folder_.filePath(name); }
  // Names in the folder, hidden ones included, so that a stray temp file shows.
  QStringList entries() const {
    return QDir(folder_.path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name);
  }

 private:
  QString savedWorkingDirectory_;
  QTemporaryDir folder_;
};

}  // namespace byteshift::testing
