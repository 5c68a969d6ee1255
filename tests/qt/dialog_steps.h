#pragma once

#include <QFileDialog>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include "modal_driver.h"

namespace byteshift::testing {

// What a step saw of a dialog before it answered.
struct PromptSeen {
  QString className;
  QString title;
  QString line;
  bool masked = false;
  bool startedEmpty = false;
  QStringList buttons;
  QString defaultButton;
  bool appModal = false;
};

struct FileDialogSeen {
  QString className;
  QStringList nameFilters;
  QString selectedNameFilter;
  QString shownFilter;  // what the filter box shows for the selected filter
  QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
  QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptSave;
  bool appModal = false;
  bool stayedOpen = false;  // after a name that was refused
};

struct NoticeSeen {
  QString className;
  QString title;
  QString text;
  QStringList buttons;
  bool hasParent = true;
  bool appModal = false;
};

// How a user answers a dialog.
enum class Answer {
  ReturnKey,
  EnterKey,  // the keypad's
  EscapeKey,
  CloseBox,  // the window manager's close button
  ConfirmButton,
  CancelButton,
  ConfirmMnemonic,  // Alt and the button's underlined letter
  CancelMnemonic,
};

// Types text as a user would: ASCII on the keyboard, the rest through the
// input method, the way Chinese arrives.
void typeText(QWidget& target, const QString& text);

ModalDriver::Step answerPrompt(QString typed, Answer answer, PromptSeen* seen = nullptr);

// Types the name into the dialog's own name field and presses Return.
ModalDriver::Step pickFile(QString path, FileDialogSeen* seen = nullptr);
ModalDriver::Step cancelFileDialog(Answer answer, FileDialogSeen* seen = nullptr);
// Enters a name the dialog must refuse and clicks its open button, then
// presses Escape.
ModalDriver::Step tryMissingFileThenCancel(QString path, FileDialogSeen* seen);

ModalDriver::Step dismissNotice(Answer answer, NoticeSeen* seen = nullptr);

}  // namespace byteshift::testing

Q_DECLARE_METATYPE(byteshift::testing::Answer)
