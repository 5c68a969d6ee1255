#pragma once

#include <QIdentityProxyModel>
#include <QVariant>

namespace byteshift {

// The file dialog's model as it is, but for its header's icon: one for the
// whole run instead of a new one on every call.
//
// Qt's file model answers the name column's header with a new blank 16x1
// image each time it is asked, only to indent the title as far as the files'
// icons. The header draws it as an icon, and Qt's pixmap cache keeps what it
// draws of an icon under that icon's own pixmap, so every repaint of the
// header left an entry behind that nothing would hit again: about a kilobyte
// each, several a dialog and more at each folder a typed name passes, until
// the cache's limit. Handed the same icon, every repaint draws from the same
// entry.
class HeaderIconSharingModel final : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
};

}  // namespace byteshift
