#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

namespace byteshift::testing {

// Names in folder, hidden ones included, so that a stray temp file shows.
inline QStringList entriesOf(const QString& folder) {
  return QDir(folder).entryList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A file's bytes; a marker no test writes when it cannot be read.
inline QByteArray contentsOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Every byte value once, so a shift that drops or wraps one shows.
inline QByteArray allByteValues() {
  QByteArray bytes;
  for (int value = 0; value < 256; ++value) {
    bytes.append(static_cast<char>(value));
  }
  return bytes;
}

// What the byte shift makes of bytes, worked out apart from the program.
inline QByteArray shifted(const QByteArray& bytes, int amount) {
  QByteArray result = bytes;
  for (char& byte : result) {
    byte = static_cast<char>((static_cast<unsigned char>(byte) + amount) & 0xff);
  }
  return result;
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The folders of a whole run in base: the program's own folder 程序, made the
// working directory as at start-up, and a user's folder 资料 holding the file
// 照片.jpg with every byte value. Empty when any of it cannot be made.
struct RunFolders {
  QString programFolder;
  QString dataFolder;
  QString file;
};

inline std::optional<RunFolders> makeRunFolders(const QString& base) {
  const RunFolders folders{base + QStringLiteral("/程序"), base + QStringLiteral("/资料"),
                           base + QStringLiteral("/资料/照片.jpg")};
  if (!QDir().mkpath(folders.programFolder) || !QDir().mkpath(folders.dataFolder) ||
      !QDir::setCurrent(folders.programFolder) || !writeFile(folders.file, allByteValues())) {
    return std::nullopt;
  }
  return folders;
}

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
  QStringList entries() const { return entriesOf(folder_.path()); }

 private:
  QString savedWorkingDirectory_;
  QTemporaryDir folder_;
};

}  // namespace byteshift::testing
