#include "ui/qt/open_file_dialog_qt.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include "ui/qt/header_icon_sharing_model_qt.h"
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
  // The dialog owns it.
  dialog.setProxyModel(new HeaderIconSharingModel);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(entry.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setDirectory(QDir::current());
  const QStringList filters = qtNameFilters(entry.filters);
  dialog.setNameFilters(filters);
  const qsizetype initial = entry.initialFilterIndex - 1;
  if (initial >= 0 && initial < filters.size()) {
    dialog.selectNameFilter(filters.at(initial));
  }
  dialog.setWindowModality(Qt::ApplicationModal);
}

}  // namespace

QStringList qtNameFilters(std::span<const FileFilter> filters) {
  QStringList names;
  for (const FileFilter& filter : filters) {
    names.append(toQString(filter.description) + QStringLiteral(" (") + toQString(filter.pattern) +
                 QStringLiteral(")"));
  }
  return names;
}

std::optional<std::filesystem::path> runOpenFileDialog(const FileDialogSettings& settings) {
  keepQtSettingsOffDisk();
  QFileDialog dialog;
  applySettings(dialog, settings);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  // Only the path: the command enters the file's folder.
  const QFileInfo chosen(dialog.selectedFiles().constFirst());
  return std::filesystem::path(QFile::encodeName(chosen.absoluteFilePath()).toStdString());
}

}  // namespace byteshift
