#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "ui/control_id.h"
#include "ui/file_services.h"
#include "ui/secret_text.h"

namespace byteshift {

// Everything the logic needs from the platform. Texts are UTF-8; every call
// runs on the GUI thread and blocks until the user has answered.
class UiServices : public FileServices {
 public:
  // A masked, modal prompt. Empty when cancelled or closed; a confirmed empty
  // entry gives an empty text.
  virtual std::optional<SecretText> promptText(std::string_view title, std::string_view prompt) = 0;

  // A modal box captioned "信息：" with one OK button. "\r\n" breaks the line.
  virtual void showNotice(std::string_view text) = 0;

  // The open-file dialog. On confirmation returns the chosen file's full path
  // and leaves the working directory at its folder; on cancel, changes nothing.
  virtual std::optional<std::filesystem::path> chooseFileToOpen() = 0;

  // A file rewrite that reports its progress through the hook it is given.
  using LongWork = std::function<RewriteStatus(const RewriteProgress& progress)>;

  // Runs work on a worker thread and returns its result, while the program's
  // windows keep painting and the main window takes no input. Work that lasts
  // over about half a second gets a modal progress window captioned title;
  // its 取消 makes the hook answer false. Work must touch no window.
  virtual RewriteStatus runWithProgress(std::string_view title, const LongWork& work) = 0;

  // Setting the state from code runs no handler.
  virtual bool isChecked(ControlId control) = 0;
  virtual void setChecked(ControlId control, bool checked) = 0;
};

// A UiServices whose file access goes to a separate FileServices, so that the
// dialogs and the file system can be replaced apart.
class UiServicesWithFiles : public UiServices {
 public:
  explicit UiServicesWithFiles(FileServices& files) : files_(files) {}

  ReadResult readWholeFile(const std::filesystem::path& path) override {
    return files_.readWholeFile(path);
  }
  bool writeWholeFile(const std::filesystem::path& path,
                      std::span<const std::uint8_t> bytes) override {
    return files_.writeWholeFile(path, bytes);
  }
  RewriteStatus rewriteInChunks(const std::filesystem::path& path, const ChunkTransform& transform,
                                const RewriteProgress& progress) override {
    return files_.rewriteInChunks(path, transform, progress);
  }
  std::filesystem::path currentDirectory() override { return files_.currentDirectory(); }

 private:
  FileServices& files_;
};

}  // namespace byteshift
