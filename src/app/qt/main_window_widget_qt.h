#pragma once

#include <QAbstractButton>
#include <QMargins>
#include <QWidget>
#include <functional>
#include <map>

#include "app/control_table.h"

namespace byteshift {

// MainWindow on Qt Widgets, built from kControlTable: fixed size, no title,
// no maximise button, each control where the table puts it.
class MainWindowWidget final : public QWidget {
 public:
  using ClickHandler = std::function<void(Handler)>;
  using CloseHandler = std::function<void()>;

  // onClick runs after a control has processed the user's click.
  explicit MainWindowWidget(ClickHandler onClick);

  // The widget of a control, or null for one with no on-screen presence.
  QAbstractButton* control(ControlId id) const;

  void setCloseHandler(CloseHandler onClose) { onClose_ = std::move(onClose); }

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void addControl(const ControlEntry& entry);
  void takeBackActivation();
  void setTabOrderByPosition();
  void setClientSize(QSize size);
  void fitOuterFrame();

  ClickHandler onClick_;
  CloseHandler onClose_;
  std::map<ControlId, QAbstractButton*> controls_;
  // The frame the client size was last fitted to; the table's size is the
  // outer size, frame included.
  QMargins fittedFrame_;
};

}  // namespace byteshift
