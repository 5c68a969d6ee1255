#include "ui/qt/notice_box_qt.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace byteshift {
namespace {

// Room in the title bar for the window icon and the three buttons beside the
// caption, about 20 pixels each with some spacing.
constexpr int kTitleBarButtonsWidth = 100;

// Qt sizes a message box to its text alone; with a short text the window
// manager would have no room left to show the caption.
void makeRoomForCaption(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) {
    return;
  }
  const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarButtonsWidth;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

void runNoticeBox(const QString& text) {
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："), lines, QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  makeRoomForCaption(box);
  box.exec();
}

}  // namespace byteshift
