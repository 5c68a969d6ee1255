#pragma once

#include <QAbstractButton>
#include <QMargins>
#include <QWidget>
#include <functional>
#include <map>

#include "app/control_table.h"
#include "app/file_drop.h"

namespace byteshift {

// MainWindow on Qt Widgets, built from kControlTable: fixed size, no title,
// no maximise button, each control where the table puts it.
class MainWindowWidget final : public QWidget {
 public:
  using ClickHandler = std::function<void(Handler)>;
  using CloseHandler = std::function<void()>;
  // Whether a drag would be taken, and what runs once it is dropped; both
  // asked of the one drop rule (app/file_drop.h).
  struct DropHandlers {
    std::function<bool(const FileDrop&)> accepts;
    std::function<void(const FileDrop&)> drop;
  };

  // onClick runs after a control has processed the user's click.
  explicit MainWindowWidget(ClickHandler onClick);

  // The widget of a control, or null for one with no on-screen presence.
  QAbstractButton* control(ControlId id) const;

  void setCloseHandler(CloseHandler onClose) { onClose_ = std::move(onClose); }
  // The controls whose row has an onDrop handler take drags of local files.
  void setDropHandlers(DropHandlers handlers) { dropHandlers_ = std::move(handlers); }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void addControl(const ControlEntry& entry);
  void takeBackActivation();
  bool handleDragEvent(ControlId target, QEvent& event);
  void setTabOrderByPosition();
  void setClientSize(QSize size);
  void fitOuterFrame();

  ClickHandler onClick_;
  CloseHandler onClose_;
  DropHandlers dropHandlers_;
  std::map<ControlId, QAbstractButton*> controls_;
  // The frame the client size was last fitted to; the table's size is the
  // outer size, frame included.
  QMargins fittedFrame_;
};

}  // namespace byteshift
