#include "ui/qt/notice_box_qt.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QWindow>

#include "ui/notice_input.h"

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

bool isKeyOrClick(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TouchEnd:
      return true;
    default:
      return false;
  }
}

// Swallows every key and click the program handles from the box's opening
// until it is exposed. Qt hands input over in the order the window system
// made it, so what comes before the box's first expose was made before the
// box was on screen, and what comes after was made once it was.
class EarlyInputFilter final : public QObject {
 public:
  explicit EarlyInputFilter(QWidget& box) : box_(&box) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~EarlyInputFilter() override { QCoreApplication::instance()->removeEventFilter(this); }
  EarlyInputFilter(const EarlyInputFilter&) = delete;
  EarlyInputFilter& operator=(const EarlyInputFilter&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && !box_.isNull() && watched == box_->windowHandle() &&
        box_->windowHandle()->isExposed()) {
      input_.onScreen(std::nullopt);
    }
    return isKeyOrClick(event->type()) && !input_.answers(std::nullopt);
  }

 private:
  QPointer<QWidget> box_;
  NoticeInput input_;
};

const QString kCaption = QStringLiteral("信息：");

QString withNewlines(const QString& text) {
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return lines;
}

// Modal for the whole program, answered only by input made once it shows.
void runBox(QMessageBox& box) {
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  makeRoomForCaption(box);
  const EarlyInputFilter filter(box);
  box.exec();
}

}  // namespace

void runNoticeBox(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, kCaption, withNewlines(text), QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  runBox(box);
}

bool runConfirmBox(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, kCaption, withNewlines(text), QMessageBox::NoButton);
  // Our own texts rather than the standard buttons', which follow the
  // system's language.
  QPushButton* yes = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
  QPushButton* no = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
  // Enter, Esc and the close box all say no: only a choice of 确定 says yes.
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  runBox(box);
  return box.clickedButton() == yes;
}

}  // namespace byteshift
