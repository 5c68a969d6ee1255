#pragma once

#include <QFileDialog>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

#include "gated_files.h"
#include "modal_driver.h"

namespace byteshift::testing {

// What a step saw of a dialog before it answered.
struct PromptSeen {
  QString className;
  QString title;
  QString line;
  bool masked = false;
  QString entryName;  // what a screen reader calls the entry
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
  QString folder;       // the one it opened in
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
  int width = 0;
  int captionWidth = 0;
  bool hasParent = true;
  bool appModal = false;
  QString defaultButton;
};

// How far off its owner's centre the progress window may be: rounding, and a
// frame that differs by a border.
inline constexpr int kCentringSlack = 4;

struct ProgressSeen {
  QString title;
  QStringList buttons;
  QStringList texts;  // every label's, and the bar's own when it shows one
  int bars = 0;
  int barValue = -1;
  QString barName;  // what a screen reader calls the bar
  bool appModal = false;
  QWidget* parent = nullptr;
  QPoint centre;  // of the frame, window manager's border included
  bool busyCursor = false;
  bool ownerEnabled = true;
  std::chrono::milliseconds shownAfter{0};  // since the rewrite began
  bool workHeld = false;                    // the rewrite was holding when the window was seen
  bool shownAfterAnswer = false;
  bool cancelEnabledAfterAnswer = false;  // 取消 still clickable once answered
  QPointer<QWidget> window;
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
// The same, key by key as a user types it, the dialog catching up at each
// folder of the path: its completion looks the folder up and pops up, and
// the views repaint.
ModalDriver::Step typeFileKeyByKey(QString path);
ModalDriver::Step cancelFileDialog(Answer answer, FileDialogSeen* seen = nullptr);
// Enters a name the dialog must refuse and clicks its open button, then
// presses Escape.
ModalDriver::Step tryMissingFileThenCancel(QString path, FileDialogSeen* seen);

// Answers the notice once it is on screen.
ModalDriver::Step dismissNotice(Answer answer, NoticeSeen* seen = nullptr);

// Answers the confirmation once it is on screen: ConfirmButton clicks 确定,
// CancelButton 取消. seen also gets the default button.
ModalDriver::Step answerConfirmation(Answer answer, NoticeSeen* seen = nullptr);

// Waits until the rewrite holds at its gate, records the progress window,
// answers it (CancelButton clicks 取消; no answer lets it be) and opens the
// gate.
ModalDriver::Step answerProgressWindow(GatedFiles& files, std::optional<Answer> answer,
                                       ProgressSeen* seen = nullptr);

}  // namespace byteshift::testing

Q_DECLARE_METATYPE(byteshift::testing::Answer)
