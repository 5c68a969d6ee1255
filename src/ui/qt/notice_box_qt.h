#pragma once

#include <QString>

namespace byteshift {

// The program's notice: no owner, modal for the whole program, one OK
// button that Enter and Esc both press. Keys and clicks that reach it before
// it is on screen do nothing. Returns once it is dismissed.
void runNoticeBox(const QString& text);

// A question in the notice's box, with 确定 and 取消: true once 确定 is chosen.
// 取消 is the default, so Enter, Esc and the close box all answer false. Input
// that reaches it before it is on screen does nothing, as with the notice.
bool runConfirmBox(const QString& text);

}  // namespace byteshift
