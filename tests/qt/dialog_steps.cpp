#include "dialog_steps.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWindow>

namespace byteshift::testing {
namespace {

// Where a key typed now would go: the dialog's focused control, if any.
QWidget& keyTarget(QWidget& dialog) {
  QWidget* focused = QApplication::focusWidget();
  return focused != nullptr && dialog.isAncestorOf(focused) ? *focused : dialog;
}

// The name the accessibility tree gives the widget, as a screen reader reads it.
QString accessibleName(QWidget& widget) {
  const QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&widget);
  return node != nullptr ? node->text(QAccessible::Name) : QStringLiteral("<no accessible>");
}

QStringList buttonTexts(QWidget& dialog) {
  QStringList texts;
  for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
    if (button->isVisibleTo(&dialog)) {
      texts << button->text();
    }
  }
  return texts;
}

QPushButton* buttonWithText(QWidget& dialog, const QString& text) {
  for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
    if (button->text() == text) {
      return button;
    }
  }
  return nullptr;
}

void clickButton(QWidget& dialog, const QString& text) {
  if (QPushButton* button = buttonWithText(dialog, text)) {
    QTest::mouseClick(button, Qt::LeftButton);
  }
}

void answer(QWidget& dialog, Answer how, const QString& confirmText, const QString& cancelText) {
  switch (how) {
    case Answer::ReturnKey:
      QTest::keyClick(&keyTarget(dialog), Qt::Key_Return);
      break;
    case Answer::EnterKey:
      QTest::keyClick(&keyTarget(dialog), Qt::Key_Enter, Qt::KeypadModifier);
      break;
    case Answer::EscapeKey:
      QTest::keyClick(&keyTarget(dialog), Qt::Key_Escape);
      break;
    case Answer::CloseBox:
      dialog.windowHandle()->close();
      break;
    case Answer::ConfirmButton:
      clickButton(dialog, confirmText);
      break;
    case Answer::CancelButton:
      clickButton(dialog, cancelText);
      break;
    case Answer::ConfirmMnemonic:
      QTest::keyClick(&keyTarget(dialog), Qt::Key_O, Qt::AltModifier);
      break;
    case Answer::CancelMnemonic:
      QTest::keyClick(&keyTarget(dialog), Qt::Key_C, Qt::AltModifier);
      break;
  }
}

void recordPrompt(QWidget& dialog, PromptSeen* seen) {
  if (seen == nullptr) {
    return;
  }
  seen->className = QString::fromLatin1(dialog.metaObject()->className());
  seen->title = dialog.windowTitle();
  if (const QLabel* label = findIn<QLabel>(dialog)) {
    seen->line = label->text();
  }
  if (QLineEdit* entry = findIn<QLineEdit>(dialog)) {
    seen->masked = entry->echoMode() == QLineEdit::Password;
    seen->entryName = accessibleName(*entry);
    seen->startedEmpty = entry->text().isEmpty();
  }
  seen->buttons = buttonTexts(dialog);
  for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
    if (button->isDefault()) {
      seen->defaultButton = button->text();
    }
  }
  seen->appModal = dialog.windowModality() == Qt::ApplicationModal;
}

void recordFileDialog(QFileDialog& dialog, FileDialogSeen* seen) {
  if (seen == nullptr) {
    return;
  }
  seen->className = QString::fromLatin1(dialog.metaObject()->className());
  seen->nameFilters = dialog.nameFilters();
  seen->selectedNameFilter = dialog.selectedNameFilter();
  if (const QComboBox* filterBox = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
    seen->shownFilter = filterBox->currentText();
  }
  seen->folder = dialog.directory().absolutePath();
  seen->fileMode = dialog.fileMode();
  seen->acceptMode = dialog.acceptMode();
  seen->appModal = dialog.windowModality() == Qt::ApplicationModal;
}

void typeFileName(QFileDialog& dialog, const QString& path) {
  QLineEdit* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (name == nullptr) {
    return;
  }
  // Set whole: typed key by key, the name would open Qt's completion popup.
  name->setText(path);
  QTest::keyClick(name, Qt::Key_Return);
}

QString fileDialogCancelText(QFileDialog& dialog) {
  for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
    if (!button->isDefault() && button->isVisibleTo(&dialog) && !button->text().isEmpty()) {
      return button->text();
    }
  }
  return {};
}

void recordProgressWindow(QWidget& dialog, const GatedFiles& files, ProgressSeen& seen) {
  seen.title = dialog.windowTitle();
  seen.buttons = buttonTexts(dialog);
  for (const QLabel* label : dialog.findChildren<QLabel*>()) {
    if (label->isVisibleTo(&dialog)) {
      seen.texts << label->text();
    }
  }
  const QList<QProgressBar*> bars = dialog.findChildren<QProgressBar*>();
  seen.bars = static_cast<int>(bars.size());
  for (QProgressBar* bar : bars) {
    seen.barValue = bar->value();
    seen.barName = accessibleName(*bar);
    if (bar->isTextVisible()) {
      seen.texts << bar->text();
    }
  }
  seen.appModal = dialog.windowModality() == Qt::ApplicationModal;
  seen.parent = dialog.parentWidget();
  // A window manager frames the window a moment after it is mapped.
  if (seen.parent != nullptr) {
    const QPoint ownerCentre = seen.parent->frameGeometry().center();
    static_cast<void>(QTest::qWaitFor([&dialog, ownerCentre] {
      const QPoint off = dialog.frameGeometry().center() - ownerCentre;
      return std::abs(off.x()) <= kCentringSlack && std::abs(off.y()) <= kCentringSlack;
    }));
  }
  seen.centre = dialog.frameGeometry().center();
  const QCursor* cursor = QApplication::overrideCursor();
  seen.busyCursor = cursor != nullptr && cursor->shape() == Qt::BusyCursor;
  seen.ownerEnabled = seen.parent == nullptr || seen.parent->isEnabled();
  seen.shownAfter = files.sinceStart();
  seen.window = &dialog;
}

}  // namespace

void typeText(QWidget& target, const QString& text) {
  for (const QChar character : text) {
    if (character.unicode() < 0x80) {
      QTest::keyClick(&target, character.toLatin1());
    } else {
      QInputMethodEvent committed;
      committed.setCommitString(QString(character));
      QApplication::sendEvent(&target, &committed);
    }
  }
}

ModalDriver::Step answerPrompt(QString typed, Answer how, PromptSeen* seen) {
  return [typed, how, seen](QWidget& dialog) {
    recordPrompt(dialog, seen);
    if (QLineEdit* entry = findIn<QLineEdit>(dialog)) {
      typeText(*entry, typed);
    }
    answer(dialog, how, QStringLiteral("确认输入(&O)"), QStringLiteral("取消(&C)"));
  };
}

ModalDriver::Step pickFile(QString path, FileDialogSeen* seen) {
  return [path, seen](QWidget& widget) {
    if (auto* dialog = qobject_cast<QFileDialog*>(&widget)) {
      recordFileDialog(*dialog, seen);
      typeFileName(*dialog, path);
    }
  };
}

ModalDriver::Step typeFileKeyByKey(QString path) {
  return [path](QWidget& widget) {
    auto* name = widget.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // A user types into the field that has the focus; into one without it
    // the dialog writes what its views select while the name is typed.
    if (name == nullptr || !QTest::qWaitFor([name] { return name->hasFocus(); })) {
      qWarning("the file dialog's name field never had the focus");
      return;
    }
    for (const QChar character : path) {
      typeText(*name, QString(character));
      if (character == QLatin1Char('/')) {
        QCoreApplication::processEvents();
      }
    }
    QCoreApplication::processEvents();
    // Where a user's Return goes: to the completion while it is up.
    QWidget* popup = QApplication::activePopupWidget();
    QTest::keyClick(popup != nullptr ? popup : name, Qt::Key_Return);
  };
}

ModalDriver::Step cancelFileDialog(Answer how, FileDialogSeen* seen) {
  return [how, seen](QWidget& widget) {
    if (auto* dialog = qobject_cast<QFileDialog*>(&widget)) {
      recordFileDialog(*dialog, seen);
      answer(*dialog, how, {}, fileDialogCancelText(*dialog));
    }
  };
}

ModalDriver::Step tryMissingFileThenCancel(QString path, FileDialogSeen* seen) {
  return [path, seen](QWidget& widget) {
    auto* dialog = qobject_cast<QFileDialog*>(&widget);
    if (dialog == nullptr) {
      return;
    }
    recordFileDialog(*dialog, seen);
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      name->setText(path);
    }
    // The open button, not Return: on Return Qt 6.4 warns twice.
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
      if (button->isDefault()) {
        QTest::mouseClick(button, Qt::LeftButton);
      }
    }
    if (seen != nullptr) {
      seen->stayedOpen = dialog->isVisible();
    }
    QTest::keyClick(dialog, Qt::Key_Escape);
  };
}

namespace {

void recordNotice(QWidget& dialog, NoticeSeen* seen) {
  if (seen == nullptr) {
    return;
  }
  seen->className = QString::fromLatin1(dialog.metaObject()->className());
  seen->title = dialog.windowTitle();
  if (const auto* box = qobject_cast<QMessageBox*>(&dialog)) {
    seen->text = box->text();
    if (const QPushButton* byDefault = box->defaultButton()) {
      seen->defaultButton = byDefault->text();
    }
  }
  seen->buttons = buttonTexts(dialog);
  seen->width = dialog.width();
  seen->captionWidth = dialog.fontMetrics().horizontalAdvance(dialog.windowTitle());
  seen->hasParent = dialog.parentWidget() != nullptr;
  seen->appModal = dialog.windowModality() == Qt::ApplicationModal;
}

}  // namespace

ModalDriver::Step dismissNotice(Answer how, NoticeSeen* seen) {
  return [how, seen](QWidget& dialog) {
    recordNotice(dialog, seen);
    // As a user, who answers what is on screen: the notice takes no key or
    // click before.
    static_cast<void>(QTest::qWaitForWindowExposed(&dialog));
    answer(dialog, how, buttonTexts(dialog).value(0), {});
  };
}

ModalDriver::Step answerConfirmation(Answer how, NoticeSeen* seen) {
  return [how, seen](QWidget& dialog) {
    recordNotice(dialog, seen);
    static_cast<void>(QTest::qWaitForWindowExposed(&dialog));
    answer(dialog, how, QStringLiteral("确定"), QStringLiteral("取消"));
  };
}

}  // namespace byteshift::testing

namespace byteshift::testing {

ModalDriver::Step answerProgressWindow(GatedFiles& files, std::optional<Answer> how,
                                       ProgressSeen* seen) {
  return [&files, how, seen](QWidget& dialog) {
    const bool held = QTest::qWaitFor([&files] { return files.atGate(); });
    // Lets the percentage posted before the hold arrive.
    QCoreApplication::processEvents();
    ProgressSeen record;
    record.workHeld = held;
    recordProgressWindow(dialog, files, record);
    if (how) {
      answer(dialog, *how, {}, QStringLiteral("取消"));
    }
    record.shownAfterAnswer = dialog.isVisible();
    const QPushButton* cancel = buttonWithText(dialog, QStringLiteral("取消"));
    record.cancelEnabledAfterAnswer = cancel != nullptr && cancel->isEnabled();
    if (seen != nullptr) {
      *seen = record;
    }
    files.openGate();
  };
}

}  // namespace byteshift::testing
