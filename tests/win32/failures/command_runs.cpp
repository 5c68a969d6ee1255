#include "command_runs.h"

#include "files/win32/file_services_win32.h"
#include "scratch_tree.h"
#include "scripted_ui.h"
#include "settings/gbk_texts.h"
#include "settings/settings_file.h"

namespace byteshift::win32::testing {
namespace {

// 密码 is four bytes in GBK, so the commands shift by four.
constexpr std::string_view kPassword = "密码";
constexpr int kShift = 4;

// Lets a test act in the middle of a rewrite, as another program might.
class UiWithInterruption : public byteshift::testing::ScriptedUi {
 public:
  explicit UiWithInterruption(const std::function<void()>& interruption)
      : interruption_(interruption) {}

  RewriteStatus runWithProgress(std::string_view title, const std::filesystem::path& file,
                                const LongWork& work) override {
    if (!interruption_) {
      return ScriptedUi::runWithProgress(title, file, work);
    }
    progressTitles.emplace_back(title);
    progressFiles.push_back(file);
    bool interrupted = false;
    return work([&](std::uint64_t /*done*/, std::uint64_t /*total*/) {
      if (!interrupted) {
        interrupted = true;
        interruption_();
      }
      return true;
    });
  }

 private:
  const std::function<void()>& interruption_;
};

// Not the user's own folder, which the commands of other tests would share.
const std::filesystem::path& ownJournals() {
  static const ScratchTree journals;
  return journals.path();
}

}  // namespace

CommandRun runCommand(const FileCommand& command, const std::filesystem::path& path,
                      const std::function<void()>& duringRewrite,
                      const std::filesystem::path& journals) {
  Win32FileServices files({journals.empty() ? ownJournals() : journals});
  UiWithInterruption ui(duringRewrite);
  ui.promptAnswers.emplace_back(std::string(kPassword));
  ui.fileChoices.emplace_back(path);
  SecretText lastPassword;
  runFileCommand(ui, files, command, {lastPassword});
  return {!ui.progressTitles.empty(), ui.notices};
}

Bytes patternBytes(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  }
  return bytes;
}

Bytes shiftedBy(const FileCommand& command, const Bytes& bytes) {
  const int shift = command.direction == ShiftDirection::Encrypt ? kShift : -kShift;
  Bytes shifted(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    shifted[i] = static_cast<std::uint8_t>((bytes[i] + shift + 256) % 256);
  }
  return shifted;
}

Bytes settingsFile(std::string_view value, std::size_t size) {
  std::string text = "[";
  text.append(kGbkNoticeSection).append("]\r\n").append(kGbkNoticeKey).append("=");
  text.append(value).append("\r\n[filler]\r\n");
  for (int line = 0; text.size() < size; ++line) {
    text += "line" + std::to_string(line) + "=kept as it is, byte for byte\r\n";
  }
  return Bytes(text.begin(), text.end());
}

void writeSetting(const std::filesystem::path& path, std::string_view value) {
  Win32FileServices files;
  writeStartupNoticeSetting(files, path, value);
}

std::string settingIn(const std::filesystem::path& path) {
  Win32FileServices files;
  return readStartupNoticeSetting(files, path);
}

}  // namespace byteshift::win32::testing
