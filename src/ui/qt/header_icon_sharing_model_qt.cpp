#include "ui/qt/header_icon_sharing_model_qt.h"

#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace byteshift {
namespace {

QIcon* sharedIcon = nullptr;

// Made once, from the first image the model gives, which is the same blank
// one every time; released as the application ends.
const QIcon& iconFor(const QImage& image) {
  if (sharedIcon == nullptr) {
    sharedIcon = new QIcon(QPixmap::fromImage(image));
    qAddPostRoutine([] {
      delete sharedIcon;
      sharedIcon = nullptr;
    });
  }
  return *sharedIcon;
}

}  // namespace

QVariant HeaderIconSharingModel::headerData(int section, Qt::Orientation orientation,
                                            int role) const {
  QVariant data = QIdentityProxyModel::headerData(section, orientation, role);
  if (role != Qt::DecorationRole || data.metaType() != QMetaType::fromType<QImage>()) {
    return data;
  }
  return iconFor(data.value<QImage>());
}

}  // namespace byteshift
