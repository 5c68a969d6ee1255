#include "ui/qt/password_prompt_qt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace byteshift {
namespace {

// Wide enough that a long password does not scroll out of sight at once.
constexpr int kEntryMinimumWidth = 240;

QHBoxLayout* buttonRow(QDialog& dialog) {
  auto* confirm = new QPushButton(QStringLiteral("确认输入(&O)"), &dialog);
  auto* cancel = new QPushButton(QStringLiteral("取消(&C)"), &dialog);
  confirm->setDefault(true);
  QObject::connect(confirm, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(confirm);
  row->addWidget(cancel);
  return row;
}

}  // namespace

PasswordPrompt::PasswordPrompt(const QString& title, const QString& prompt)
    : entry_(new QLineEdit(this)) {
  setWindowTitle(title);
  setWindowModality(Qt::ApplicationModal);
  entry_->setEchoMode(QLineEdit::Password);
  // As its buddy the line names the entry to a screen reader, and is the
  // entry's label in the accessibility tree.
  auto* line = new QLabel(prompt, this);
  line->setTextFormat(Qt::PlainText);
  line->setBuddy(entry_);
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(line);
  layout->addWidget(entry_);
  layout->addLayout(buttonRow(*this));
  entry_->setMinimumWidth(kEntryMinimumWidth);
}

std::optional<SecretText> PasswordPrompt::ask() {
  entry_->clear();
  entry_->selectAll();
  entry_->setFocus();
  if (exec() != QDialog::Accepted) {
    entry_->clear();
    return std::nullopt;
  }
  return takeSecretText(*entry_);
}

SecretText takeSecretText(QLineEdit& entry) {
  QString text = entry.text();
  // Clearing makes the entry drop its reference, so the fill below wipes the
  // very buffer the typed characters were stored in instead of a copy.
  entry.clear();
  QByteArray utf8 = text.toUtf8();
  SecretText secret(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  utf8.fill('\0');
  text.fill(QChar(u'\0'));
  return secret;
}

}  // namespace byteshift
