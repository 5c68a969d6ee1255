#include "ui/qt/open_file_dialog_qt.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "app/control_table.h"
#include "ui/qt/utf8_text_qt.h"

namespace byteshift {
namespace {

void applySettings(QFileDialog& dialog, const FileDialogSpec& spec) {
  // The widget dialog looks and behaves the same on every desktop, and its
  // filter list can show the descriptions alone.
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(spec.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setDirectory(QDir::current());
  const QStringList filters = qtNameFilters(spec.filter);
  dialog.setNameFilters(filters);
  const qsizetype initial = spec.initialFilterIndex - 1;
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
