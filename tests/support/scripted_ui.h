#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ui/ui_services.h"

namespace byteshift::testing {

// A UiServices whose dialogs answer from a script and record what they were
// asked.
class ScriptedUi : public UiServices {
 public:
  struct Prompt {
    std::string title;
    std::string line;
  };

  // Answers for the next prompts and file dialogs, in order; nullopt cancels.
  std::deque<std::optional<std::string>> promptAnswers;
  std::deque<std::optional<std::filesystem::path>> fileChoices;

  std::vector<Prompt> prompts;
  std::vector<std::string> notices;
  int fileDialogsShown = 0;
  // Titles and files of the progress runs, and the progress reports they
  // heard.
  std::vector<std::string> progressTitles;
  std::vector<std::filesystem::path> progressFiles;
  std::vector<std::uint64_t> progressReports;
  // The hook answers false at this report (counting from 1): a cancel.
  std::optional<std::size_t> cancelAtReport;
  // Answers for the next confirmations, in order; none left answers false,
  // as 取消 is the default. The texts they were asked.
  std::deque<bool> confirmAnswers;
  std::vector<std::string> confirmations;
  // Titles of the batch runs, and the positions their hooks heard; the hook
  // answers false at cancelAtReport too.
  std::vector<std::string> batchTitles;
  std::vector<BatchPosition> batchReports;
  bool noticeBoxChecked = false;
  int setCheckedCalls = 0;

  std::optional<SecretText> promptText(std::string_view title, std::string_view line) override {
    prompts.push_back({std::string(title), std::string(line)});
    std::optional<std::string> answer = takeFront(promptAnswers);
    if (!answer) {
      return std::nullopt;
    }
    return SecretText(*answer);
  }

  void showNotice(std::string_view text) override { notices.emplace_back(text); }

  bool confirm(std::string_view text) override {
    confirmations.emplace_back(text);
    if (confirmAnswers.empty()) {
      return false;
    }
    const bool answer = confirmAnswers.front();
    confirmAnswers.pop_front();
    return answer;
  }

  std::optional<std::filesystem::path> chooseFileToOpen() override {
    ++fileDialogsShown;
    return takeFront(fileChoices);
  }

  RewriteStatus runWithProgress(std::string_view title, const std::filesystem::path& file,
                                const LongWork& work) override {
    progressTitles.emplace_back(title);
    progressFiles.push_back(file);
    return work([this](std::uint64_t done, std::uint64_t /*total*/) {
      progressReports.push_back(done);
      return !cancelAtReport || progressReports.size() < *cancelAtReport;
    });
  }

  RewriteStatus runBatchWithProgress(std::string_view title, const BatchWork& work) override {
    batchTitles.emplace_back(title);
    return work([this](const BatchPosition& at) {
      batchReports.push_back(at);
      return !cancelAtReport || batchReports.size() < *cancelAtReport;
    });
  }

  bool isChecked(ControlId control) override {
    return control == ControlId::NoticeCheckBox && noticeBoxChecked;
  }
  void setChecked(ControlId control, bool checked) override {
    if (control == ControlId::NoticeCheckBox) {
      noticeBoxChecked = checked;
      ++setCheckedCalls;
    }
  }

 private:
  template <typename T>
  static std::optional<T> takeFront(std::deque<std::optional<T>>& queue) {
    if (queue.empty()) {
      return std::nullopt;
    }
    std::optional<T> front = std::move(queue.front());
    queue.pop_front();
    return front;
  }
};

}  // namespace byteshift::testing
