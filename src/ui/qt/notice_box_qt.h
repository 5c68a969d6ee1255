#pragma once

#include <QString>

namespace byteshift {

// The program's notice: no owner, modal for the whole program, one OK
// button that Enter and Esc both press. Keys and clicks that reach it before
// it is on screen do nothing. Returns once it is dismissed.
void runNoticeBox(const QString& text);

}  // namespace byteshift
