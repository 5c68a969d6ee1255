#pragma once

#include <QString>

#include "ui/ui_services.h"

class QWidget;

namespace byteshift {

// Runs work on a worker thread while the GUI thread goes on handling events:
// a busy cursor, owner disabled, and after kProgressWindowDelay a progress
// window owned by owner (which may be null). The work's progress and its end
// come back as queued calls, so every widget stays on the GUI thread.
RewriteStatus runLongWork(QWidget* owner, const QString& title, const UiServices::LongWork& work);

}  // namespace byteshift
