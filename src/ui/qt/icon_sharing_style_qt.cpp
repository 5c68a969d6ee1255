#include "ui/qt/icon_sharing_style_qt.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

namespace byteshift {

void IconSharingStyle::install() {
  if (dynamic_cast<IconSharingStyle*>(QApplication::style()) == nullptr) {
    // The application owns it from here on.
    QApplication::setStyle(new IconSharingStyle);
  }
}

QIcon IconSharingStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                     const QWidget* widget) const {
  // An option may ask for a state or a direction of its own.
  if (option != nullptr) {
    return QProxyStyle::standardIcon(icon, option, widget);
  }
  const Qt::LayoutDirection direction =
      widget != nullptr ? widget->layoutDirection() : QGuiApplication::layoutDirection();
  const std::lock_guard lock(mutex_);
  if (QIcon::themeName() != theme_) {
    icons_.clear();
    theme_ = QIcon::themeName();
  }
  const auto key = std::pair(icon, direction);
  const auto found = icons_.find(key);
  if (found != icons_.end()) {
    return found->second;
  }
  const QIcon made = QProxyStyle::standardIcon(icon, nullptr, widget);
  icons_.emplace(key, made);
  return made;
}

}  // namespace byteshift
