#include "ui/qt/progress_window_qt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include "ui/long_work.h"
#include "ui/qt/utf8_text_qt.h"

namespace byteshift {
namespace {

// Room in the title bar for the caption.
constexpr int kBarMinimumWidth = 200;

// A plain line of text, with room for the widest the runner gives it, so
// that the window keeps its size as the text changes.
QLabel* lineFor(QWidget* parent, const QString& text, const QString& widest) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  // Chinese text may come from a taller fallback font than the label's own.
  label->setMinimumSize(label->fontMetrics().size(Qt::TextSingleLine, widest));
  return label;
}

}  // namespace

ProgressWindow::ProgressWindow(QWidget* owner, const QString& title, const QString& fileName,
                               const std::optional<QString>& counter,
                               std::function<void()> onCancel)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      name_(lineFor(this, fileName, toQString(widestFileNameLine()))),
      task_(new QLabel(title, this)),
      bar_(new QProgressBar(this)),
      detail_(lineFor(this, QString(), toQString(widestDetailLine()))),
      cancel_(new QPushButton(QStringLiteral("取消"), this)),
      onCancel_(std::move(onCancel)) {
  setWindowTitle(title);
  setWindowModality(Qt::ApplicationModal);
  // The owner takes no input while the work runs, and a child window would
  // inherit that.
  setEnabled(true);
  // For tests to tell the lines apart.
  name_->setObjectName(QStringLiteral("fileName"));
  detail_->setObjectName(QStringLiteral("detail"));
  // The task over the bar is its buddy, which names the bar to a screen
  // reader.
  task_->setTextFormat(Qt::PlainText);
  task_->setBuddy(bar_);
  bar_->setRange(0, kProgressSteps);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  bar_->setMinimumWidth(kBarMinimumWidth);
  connect(cancel_, &QPushButton::clicked, this, &ProgressWindow::reject);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(name_);
  if (counter) {
    counter_ = lineFor(this, *counter, toQString(widestCounterLine()));
    counter_->setObjectName(QStringLiteral("counter"));
    layout->addWidget(counter_);
  }
  layout->addWidget(task_);
  layout->addWidget(bar_);
  layout->addWidget(detail_);
  layout->addLayout(row);
  cancel_->setFocus();
}

void ProgressWindow::setStep(int step) { bar_->setValue(step); }

void ProgressWindow::setFileName(const QString& fileName) { name_->setText(fileName); }

void ProgressWindow::setCounter(const QString& counter) {
  if (counter_ != nullptr) {
    counter_->setText(counter);
  }
}

void ProgressWindow::setDetail(const QString& detail) { detail_->setText(detail); }

void ProgressWindow::greyCancel() { cancel_->setEnabled(false); }

void ProgressWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  centreOnOwner();
}

void ProgressWindow::reject() { onCancel_(); }

void ProgressWindow::centreOnOwner() {
  const QWidget* owner = parentWidget();
  if (owner == nullptr || windowHandle() == nullptr || owner->windowHandle() == nullptr) {
    return;
  }
  // A window manager frames a window only once it is mapped, around the
  // inside where it was put; until then Qt takes the frame as empty. The
  // owner's frame, drawn by the same window manager, stands in for it.
  const QMargins known = windowHandle()->frameMargins();
  const QMargins frame = known.isNull() ? owner->windowHandle()->frameMargins() : known;
  const QSize outer = size().grownBy(frame);
  const QPoint inside = owner->frameGeometry().center() -
                        QPoint(outer.width() / 2, outer.height() / 2) +
                        QPoint(frame.left(), frame.top());
  // move places the frame as far as Qt knows it.
  move(inside - QPoint(known.left(), known.top()));
}

}  // namespace byteshift
