#pragma once

#include <QDBusConnection>
#include <QVariantMap>
#include <memory>

#include "ui/taskbar_entry.h"

namespace byteshift {

// The desktop entry the packages install (packaging/byteshift.desktop), as a
// dock names it; the packages' smoke tests check that the two agree.
inline constexpr char kLauncherAppUri[] = "application://byteshift.desktop";

// The program's entry in a Linux taskbar or dock, through the
// com.canonical.Unity.LauncherEntry Update signal, which KDE Plasma's task
// manager, Dash to Dock and Ubuntu Dock read. A dock forgets the bar by
// itself when the program leaves the bus.
class LauncherEntry final : public TaskbarEntry {
 public:
  explicit LauncherEntry(const QDBusConnection& bus) : bus_(bus) {}

  void showProgress(int step) override;
  void clearProgress() override;

 private:
  void update(const QVariantMap& properties);

  QDBusConnection bus_;
};

// The launcher entry on the session bus, or null when there is no session
// bus: the program then works as it would without one, and says nothing.
std::unique_ptr<TaskbarEntry> sessionLauncherEntry();

}  // namespace byteshift
