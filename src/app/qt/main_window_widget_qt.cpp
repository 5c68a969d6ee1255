#include "app/qt/main_window_widget_qt.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "ui/qt/utf8_text_qt.h"

namespace byteshift {
namespace {

// CustomizeWindowHint makes the window manager show only the buttons named.
Qt::WindowFlags flagsOf(const WindowDefinition& entry) {
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  flags.setFlag(Qt::WindowMinimizeButtonHint, entry.minimiseButton);
  flags.setFlag(Qt::WindowMaximizeButtonHint, entry.maximiseButton);
  return flags;
}

bool isEnterKey(const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  return modifiers == Qt::NoModifier &&
         (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter);
}

// Enter presses the focused push button, as in a window that the Windows
// dialog manager runs; a QPushButton takes Enter only inside a QDialog.
class EnterPushButton final : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (!isEnterKey(*event)) {
      QPushButton::keyPressEvent(event);
      return;
    }
    event->accept();
    click();
  }
};

QAbstractButton* makeButton(const ControlEntry& entry, QWidget& parent) {
  switch (entry.kind) {
    case ControlKind::PushButton:
      return new EnterPushButton(toQString(entry.caption), &parent);
    case ControlKind::CheckBox:
      return new QCheckBox(toQString(entry.caption), &parent);
    case ControlKind::OpenFileDialog:
      break;
  }
  return nullptr;
}

// What a drag carries, as the drop rule reads it: each URL's local path, or
// nothing for a URL that names no local file; anything without URLs (plain
// text, say) is one item that is not a file.
std::vector<DroppedItem> droppedItemsOf(const QMimeData* data) {
  std::vector<DroppedItem> items;
  if (data == nullptr) {
    return items;
  }
  if (!data->hasUrls()) {
    if (!data->formats().isEmpty()) {
      items.emplace_back(std::nullopt);
    }
    return items;
  }
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) {
      items.emplace_back(QFile::encodeName(url.toLocalFile()).toStdString());
    } else {
      items.emplace_back(std::nullopt);
    }
  }
  return items;
}

QPoint outerOrigin() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    return {};
  }
  const QRect area = screen->geometry();
  const Point origin = centredOrigin(area.width(), area.height());
  return area.topLeft() + QPoint(origin.x, origin.y);
}

}  // namespace

MainWindowWidget::MainWindowWidget(ClickHandler onClick)
    : QWidget(nullptr, flagsOf(kMainWindow)), onClick_(std::move(onClick)) {
  setObjectName(QStringLiteral("MainWindow"));
  // Qt shows the program's name for an empty title; a single space shows
  // nothing in the title bar.
  setWindowTitle(kMainWindow.caption.empty() ? QStringLiteral(" ")
                                             : toQString(kMainWindow.caption));
  setClientSize(QSize(kMainWindow.outerWidth, kMainWindow.outerHeight));
  move(outerOrigin());
  for (const ControlEntry& entry : kControlTable) {
    addControl(entry);
  }
  setTabOrderByPosition();
}

QAbstractButton* MainWindowWidget::control(ControlId id) const {
  const auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

bool MainWindowWidget::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  switch (event->type()) {
    case QEvent::Show:
      // Qt draws the focus frame only once the keyboard has moved the focus,
      // and forgets that on every show; Windows shows it from the start.
      setAttribute(Qt::WA_KeyboardFocusChange);
      fitOuterFrame();
      break;
    case QEvent::Move:
    case QEvent::Resize:
      fitOuterFrame();
      break;
    default:
      break;
  }
  return handled;
}

bool MainWindowWidget::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      for (const auto& [id, button] : controls_) {
        if (button == watched) {
          return handleDragEvent(id, *event);
        }
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

bool MainWindowWidget::handleDragEvent(ControlId target, QEvent& event) {
  auto& drag = static_cast<QDropEvent&>(event);  // QDragEnterEvent and QDragMoveEvent are ones
  const FileDrop drop{target, droppedItemsOf(drag.mimeData())};
  if (!dropHandlers_.accepts || !dropHandlers_.accepts(drop)) {
    // Refused, so the cursor says it is not taken here.
    drag.ignore();
    return true;
  }
  drag.setDropAction(Qt::CopyAction);
  drag.accept();
  if (event.type() == QEvent::Drop) {
    // After the drag has ended: the command's dialogs must not run inside
    // the drop, where the program that started the drag still waits for us.
    QMetaObject::invokeMethod(
        this,
        [this, drop] {
          if (dropHandlers_.drop) {
            dropHandlers_.drop(drop);
          }
          takeBackActivation();
        },
        Qt::QueuedConnection);
  }
  return true;
}

void MainWindowWidget::closeEvent(QCloseEvent* event) {
  // Disabled while a command runs; the program ends only between commands.
  if (!isEnabled()) {
    event->ignore();
    return;
  }
  event->accept();
  if (onClose_) {
    onClose_();
  }
}

void MainWindowWidget::addControl(const ControlEntry& entry) {
  QAbstractButton* button = entry.onScreen ? makeButton(entry, *this) : nullptr;
  if (button == nullptr) {
    return;
  }
  button->setObjectName(toQString(entry.name));
  button->setGeometry(entry.left, entry.top, entry.width, entry.height);
  button->setFocusPolicy(entry.tabStop ? Qt::StrongFocus : Qt::NoFocus);
  const Handler handler = entry.onClick;
  if (handler != Handler::None) {
    connect(button, &QAbstractButton::clicked, this, [this, handler] {
      onClick_(handler);
      takeBackActivation();
    });
  }
  if (entry.onDrop != Handler::None) {
    button->setAcceptDrops(true);
    button->installEventFilter(this);
  }
  controls_[entry.id] = button;
}

void MainWindowWidget::takeBackActivation() {
  // Once a command's dialogs have closed, Windows activates their owner again,
  // so the keyboard goes on where it was; an X server without a window
  // manager, or Qt's offscreen platform, activates nothing.
  if (isVisible() && !isActiveWindow()) {
    activateWindow();
  }
}

void MainWindowWidget::setTabOrderByPosition() {
  std::vector<QWidget*> chain;
  for (const auto& [id, button] : controls_) {
    if (button->focusPolicy() & Qt::TabFocus) {
      chain.push_back(button);
    }
  }
  // Reading order: row by row, left to right.
  std::sort(chain.begin(), chain.end(), [](const QWidget* a, const QWidget* b) {
    return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
  });
  for (std::size_t i = 1; i < chain.size(); ++i) {
    setTabOrder(chain[i - 1], chain[i]);
  }
  if (!chain.empty()) {
    chain.front()->setFocus();
  }
}

void MainWindowWidget::setClientSize(QSize size) {
  if (kMainWindow.resizable) {
    resize(size);
  } else {
    setFixedSize(size);
  }
}

void MainWindowWidget::fitOuterFrame() {
  const QWindow* window = windowHandle();
  if (window == nullptr || !isVisible()) {
    return;
  }
  const QMargins frame = window->frameMargins();
  if (frame == fittedFrame_) {
    return;
  }
  // The window manager told us its frame only now that the window is mapped.
  fittedFrame_ = frame;
  setClientSize(QSize(kMainWindow.outerWidth - frame.left() - frame.right(),
                      kMainWindow.outerHeight - frame.top() - frame.bottom()));
  move(outerOrigin());
}

}  // namespace byteshift
