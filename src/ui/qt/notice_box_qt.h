#pragma once

#include <QString>

namespace byteshift {

// The program's notice: no owner, modal for the whole program, one OK
// button that Enter and Esc both press. Returns once it is dismissed.
void runNoticeBox(const QString& text);

}  // namespace byteshift
