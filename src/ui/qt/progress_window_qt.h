#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace byteshift {

// The modal window of a long rewrite: the caption, a line with the file's
// name, for a batch a line that counts its files, the caption's text again over a bar from 0 to
// kProgressSteps, which it names, a line under the bar for how much is done, and one 取消 button.
// 取消, Esc and the close box all call onCancel; the window stays until its
// owner destroys it, because the work stops only between chunks.
class ProgressWindow final : public QDialog {
 public:
  // counter: the batch's counter line; none for one file.
  ProgressWindow(QWidget* owner, const QString& title, const QString& fileName,
                 const std::optional<QString>& counter, std::function<void()> onCancel);

  void setStep(int step);
  void setFileName(const QString& fileName);
  void setCounter(const QString& counter);
  void setDetail(const QString& detail);
  void greyCancel();

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void centreOnOwner();

  QLabel* name_;
  QLabel* counter_ = nullptr;
  QLabel* task_;
  QProgressBar* bar_;
  QLabel* detail_;
  QPushButton* cancel_;
  std::function<void()> onCancel_;
};

}  // namespace byteshift
