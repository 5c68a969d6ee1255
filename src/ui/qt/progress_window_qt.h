#pragma once

#include <QDialog>
#include <QString>
#include <chrono>
#include <functional>

class QProgressBar;
class QPushButton;

namespace byteshift {

// Work that ends sooner than this shows no progress window at all.
inline constexpr std::chrono::milliseconds kProgressWindowDelay{500};

// The modal window of a long rewrite: the caption, a bar and one 取消 button.
// 取消, Esc and the close box all ask onCancel once; the window stays until
// its owner destroys it, because the work stops only between chunks.
class ProgressWindow final : public QDialog {
 public:
  ProgressWindow(QWidget* owner, const QString& title, std::function<void()> onCancel);

  void setPercent(int percent);

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void centreOnOwner();

  QProgressBar* bar_;
  QPushButton* cancel_;
  std::function<void()> onCancel_;
  bool cancelled_ = false;
};

}  // namespace byteshift
