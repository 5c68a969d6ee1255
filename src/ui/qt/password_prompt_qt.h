#pragma once

#include <QDialog>
#include <QString>
#include <optional>

#include "ui/secret_text.h"

class QLineEdit;

namespace byteshift {

// A modal dialog asking for one masked line.
class PasswordPrompt final : public QDialog {
 public:
  PasswordPrompt(const QString& title, const QString& prompt);

  // Shows the dialog until the user confirms (the text) or cancels (empty).
  std::optional<SecretText> ask();

 private:
  QLineEdit* entry_;
};

// Moves the entry's text into a SecretText, wiping the copies made on the way.
SecretText takeSecretText(QLineEdit& entry);

}  // namespace byteshift
