#include "ui/qt/open_file_dialog_qt.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include "app/control_table.h"
#include "ui/qt/utf8_text_qt.h"

namespace byteshift {
namespace {

// Qt's file dialog keeps the folders it visited in the user's settings file
// (QtProject.conf). The program writes only the chosen file and its own
// settings, so user-scope settings are pointed where no file can be made.
void keepQtSettingsOffDisk() {
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
}

void applySettings(QFileDialog& dialog, const FileDialogSettings& entry) {
  // The widget dialog looks and behaves the same on every desktop, and its
  // filter list can show the descriptions alone.
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(entry.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setDirectory(QDir::current());
  const QStringList filters = qtNameFilters(entry.filter);
  dialog.setNameFilters(filters);
  const qsizetype initial = entry.initialFilterIndex - 1;
  if (initial >= 0 && initial < filters.size()) {
    dialog.selectNameFilter(filters.at(initial));
  }
  dialog.setWindowModality(Qt::ApplicationModal);
}

}  // namespace

QStringList qtNameFilters(std::string_view filter) {
  QStringList filters;
  for (const FilterPair& pair : filterPairs(filter)) {
    filters.append(toQString(pair.description) + QStringLiteral(" (") + toQString(pair.pattern) +
                   QStringLiteral(")"));
  }
  return filters;
}

std::optional<std::filesystem::path> runOpenFileDialog() {
  keepQtSettingsOffDisk();
  QFileDialog dialog;
  applySettings(dialog, kOpenFileDialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  const QFileInfo chosen(dialog.selectedFiles().constFirst());
  if (!kOpenFileDialog.keepWorkingDirectory) {
    QDir::setCurrent(chosen.absolutePath());
  }
  return std::filesystem::path(QFile::encodeName(chosen.absoluteFilePath()).toStdString());
}

}  // namespace byteshift
