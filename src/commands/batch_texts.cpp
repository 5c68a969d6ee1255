#include "commands/batch_texts.h"

#include "ui/progress_text.h"

namespace byteshift {
namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// Names in the summary are cut to the progress window's width: a notice
// wider than that is hard to read.
constexpr std::size_t kNameWidth = kFileNameWidth;

std::string_view verbOf(ShiftDirection direction) {
  return direction == ShiftDirection::Encrypt ? "加密" : "解密";
}

// bytes as GB in hundredths, rounded up, without trailing zeros: "0.01",
// "1.5", "2".
std::string gigabytesText(std::uint64_t bytes) {
  const std::uint64_t whole = bytes / kGiB;
  const std::uint64_t rest = bytes % kGiB;
  std::uint64_t hundredths = whole * 100 + (rest * 100 + kGiB - 1) / kGiB;
  std::string text = std::to_string(hundredths / 100);
  hundredths %= 100;
  if (hundredths != 0) {
    text += '.';
    text += static_cast<char>('0' + hundredths / 10);
    if (hundredths % 10 != 0) {
      text += static_cast<char>('0' + hundredths % 10);
    }
  }
  return text;
}

std::string countText(std::size_t count) { return std::to_string(count); }

// The lines of a list, then how many of count it left out.
void appendLines(std::string& text, const std::vector<std::string>& lines, std::size_t count) {
  for (const std::string& line : lines) {
    text += "\r\n" + line;
  }
  if (count > lines.size()) {
    text += "\r\n另有 " + countText(count - lines.size()) + " 个。";
  }
}

}  // namespace

std::string batchConfirmationText(ShiftDirection direction, std::size_t files,
                                  std::uint64_t bytes) {
  std::string text = "将";
  text += verbOf(direction);
  text += ' ' + countText(files) + " 个文件，共 " + gigabytesText(bytes) + " GB。";
  return text;
}

std::string_view failureReasonText(FailureReason reason) {
  switch (reason) {
    case FailureReason::ReadOnly:
      return "只读";
    case FailureReason::InUse:
      return "正被其他程序使用";
    case FailureReason::NoSpace:
      return "空间不足";
    case FailureReason::Gone:
      return "已不存在";
    case FailureReason::Changed:
      return "已被更改";
    case FailureReason::None:
    case FailureReason::Unreadable:
      break;
  }
  return "无法读取";
}

std::string batchSummaryText(ShiftDirection direction, const BatchOutcome& outcome) {
  std::string text = outcome.cancelled ? "已取消。取消前已" : "已";
  text += verbOf(direction);
  text += ' ' + countText(outcome.done) + " 个文件。";
  if (outcome.unchanged != 0) {
    text += "\r\n" + countText(outcome.unchanged) + " 个文件未改变：";
    std::vector<std::string> lines;
    for (const UnchangedFile& file : outcome.named) {
      lines.push_back(shortenFileName(file.name, kNameWidth) + "（" +
                      std::string(failureReasonText(file.reason)) + "）");
    }
    appendLines(text, lines, outcome.unchanged);
  }
  const std::vector<std::string>& folders = outcome.unreadableFolders;
  if (!folders.empty()) {
    text += "\r\n" + countText(folders.size()) + " 个文件夹无法读取：";
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < folders.size() && i < kUnchangedFilesNamed; ++i) {
      lines.push_back(shortenFileName(folders[i], kNameWidth));
    }
    appendLines(text, lines, folders.size());
  }
  return text;
}

}  // namespace byteshift
