#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/batch_command.h"
#include "files/file_services.h"
#include "ui/secret_text.h"
#include "ui/ui_services.h"

namespace byteshift::win32::testing {

// Small chunks, so that each file of a batch takes a few calls.
inline constexpr std::size_t kBatchChunkBytes = std::size_t{64} << 10;

// The password every batch of the kill tests is run with: a shift of 3.
inline constexpr std::string_view kBatchPassword = "abc";

// A user who answers the batch at once: the password, 确定 to the look
// first, never 取消. The work runs on the calling thread, and the summary is
// kept.
class YesUi final : public UiServices {
 public:
  std::optional<SecretText> promptText(std::string_view, std::string_view) override {
    return SecretText(kBatchPassword);
  }
  void showNotice(std::string_view text) override { notices.emplace_back(text); }
  bool confirm(std::string_view) override { return true; }
  std::optional<std::filesystem::path> chooseFileToOpen() override { return std::nullopt; }
  RewriteStatus runWithProgress(std::string_view, const std::filesystem::path&,
                                const LongWork& work) override {
    return work([](std::uint64_t, std::uint64_t) { return true; });
  }
  RewriteStatus runBatchWithProgress(std::string_view, const BatchWork& work) override {
    return work([](const BatchPosition&) { return true; });
  }
  bool isChecked(ControlId) override { return false; }
  void setChecked(ControlId, bool) override {}

  std::vector<std::string> notices;
};

// 加密 dropped on items, as the program runs it; the notices it showed.
inline std::vector<std::string> encryptBatch(FileServices& files,
                                             const std::vector<std::filesystem::path>& items) {
  YesUi ui;
  SecretText lastPassword;
  runBatchCommandOn(ui, files, kEncryptCommand, {lastPassword}, items, {});
  return ui.notices;
}

}  // namespace byteshift::win32::testing
