#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_services.h"
#include "transform/byte_shift.h"

namespace byteshift {

// What a batch tells the user, made once here so that both builds say the
// same thing. All are UTF-8; "\r\n" breaks the line, as in every notice.

// The look before a big batch: "将加密 12 个文件，共 1.5 GB。". The size is in
// 1024-based GB with at most two decimals, rounded up, so that a batch of
// something never says 0.
std::string batchConfirmationText(ShiftDirection direction, std::size_t files, std::uint64_t bytes);

// The short reason beside a file the batch left unchanged: "只读", ...
std::string_view failureReasonText(FailureReason reason);

// A file the batch left unchanged: its name (no folder) and why.
struct UnchangedFile {
  std::string name;
  FailureReason reason = FailureReason::Unreadable;
};

// The summary list names at most this many files; the rest are counted.
inline constexpr std::size_t kUnchangedFilesNamed = 10;

// How a batch of more than one file ended.
struct BatchOutcome {
  std::size_t done = 0;
  std::size_t unchanged = 0;         // may be more than the names kept
  std::vector<UnchangedFile> named;  // the first kUnchangedFilesNamed of them
  bool cancelled = false;
  // The names of the folders that could not be read, whose files the batch
  // never saw.
  std::vector<std::string> unreadableFolders{};
};

// "已加密 12 个文件。", after a cancel "已取消。取消前已加密 3 个文件。", then
// for the files left unchanged "2 个文件未改变：" and a line each,
// "照片.jpg（只读）", the names cut in the middle to fit, and "另有 5 个。"
// for those beyond the list; then for folders that could not be read
// "1 个文件夹无法读取：" and a line each, up to as many, "另有 N 个。" beyond.
std::string batchSummaryText(ShiftDirection direction, const BatchOutcome& outcome);

}  // namespace byteshift
