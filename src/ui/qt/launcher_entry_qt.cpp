#include "ui/qt/launcher_entry_qt.h"

#include <QDBusMessage>
#include <QString>

#include "ui/long_work.h"

namespace byteshift {
namespace {

// Any path will do; docks listen to every sender and every path.
constexpr char kObjectPath[] = "/com/canonical/unity/launcherentry/byteshift";
constexpr char kInterface[] = "com.canonical.Unity.LauncherEntry";

}  // namespace

void LauncherEntry::showProgress(int step) {
  update({{QStringLiteral("progress"), static_cast<double>(step) / kProgressSteps},
          {QStringLiteral("progress-visible"), true}});
}

void LauncherEntry::clearProgress() { update({{QStringLiteral("progress-visible"), false}}); }

void LauncherEntry::update(const QVariantMap& properties) {
  QDBusMessage signal = QDBusMessage::createSignal(
      QString::fromLatin1(kObjectPath), QString::fromLatin1(kInterface), QStringLiteral("Update"));
  signal << QString::fromLatin1(kLauncherAppUri) << properties;
  // A bus that went away loses only the bar.
  static_cast<void>(bus_.send(signal));
}

std::unique_ptr<TaskbarEntry> sessionLauncherEntry() {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    return nullptr;
  }
  return std::make_unique<LauncherEntry>(bus);
}

}  // namespace byteshift
