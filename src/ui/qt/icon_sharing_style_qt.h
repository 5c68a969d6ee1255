#pragma once

#include <QIcon>
#include <QProxyStyle>
#include <QString>
#include <map>
#include <mutex>
#include <utility>

namespace byteshift {

// The application's own style, drawing as it does, that makes each of its
// standard icons once and hands out that one from then on.
//
// Qt's pixmap cache keeps what it draws of an icon under that icon's own
// pixmaps, and the style makes a new icon on every call. Every dialog of a
// command (the file dialog's tool buttons and file icons, the button boxes)
// asked anew, so each closed dialog left entries behind that nothing would
// hit again: about 20 KiB a command, until the cache's 10 MiB limit. Handed
// the same icons, every dialog draws from the same entries.
class IconSharingStyle final : public QProxyStyle {
 public:
  // Makes it the application's style, once; call before the first widget.
  static void install();

  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;

 private:
  // The file dialog's model asks from a thread of its own too.
  mutable std::mutex mutex_;
  // By icon and layout direction, for the icon theme they were made in.
  mutable std::map<std::pair<StandardPixmap, Qt::LayoutDirection>, QIcon> icons_;
  mutable QString theme_;
};

}  // namespace byteshift
