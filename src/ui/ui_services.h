#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "files/file_services.h"
#include "ui/control_id.h"
#include "ui/secret_text.h"

namespace byteshift {

// Where a batch stands, as its work tells the progress window: the file
// under way (index from 0) of count, and the bytes done of all files.
struct BatchPosition {
  std::size_t index = 0;
  std::size_t count = 0;
  std::filesystem::path file;
  std::uint64_t doneBytes = 0;
  std::uint64_t totalBytes = 0;
};

// Hears where a batch stands, on the worker thread, after every chunk and at
// each file's start. Returning false cancels it.
using BatchProgress = std::function<bool(const BatchPosition& at)>;

// The dialogs and controls the logic needs from the platform; file access is
// FileServices, passed beside it. Texts are UTF-8; every call runs on the GUI
// thread and blocks until the user has answered.
class UiServices {
 public:
  virtual ~UiServices() = default;

  // A masked, modal prompt. Empty when cancelled or closed; a confirmed empty
  // entry gives an empty text.
  virtual std::optional<SecretText> promptText(std::string_view title, std::string_view prompt) = 0;

  // A modal box captioned "信息：" with one OK button. "\r\n" breaks the line.
  // Only keys and clicks made once it is on screen answer it (NoticeInput).
  virtual void showNotice(std::string_view text) = 0;

  // A modal box captioned "信息：" like the notice, with 确定 and 取消, 取消 the
  // default. True only for 确定; Enter on 取消, Esc and the close box give
  // false. "\r\n" breaks the line. Input made before it is on screen never
  // answers it, as with the notice.
  virtual bool confirm(std::string_view text) = 0;

  // The open-file dialog. On confirmation returns the chosen file's full path;
  // on cancel, nothing. Either way the working directory stays where it was:
  // the command enters the file's folder through FileServices::enterFolder.
  virtual std::optional<std::filesystem::path> chooseFileToOpen() = 0;

  // A file rewrite that reports its progress through the hook it is given.
  using LongWork = std::function<RewriteStatus(const RewriteProgress& progress)>;

  // Runs work on a worker thread and returns its result, while the program's
  // windows keep painting and the main window takes no input. Work that lasts
  // over about half a second gets a modal progress window captioned title
  // that names file and, after a while, tells the bytes done and the time
  // left; its 取消 makes the hook answer false. Work must touch no window.
  virtual RewriteStatus runWithProgress(std::string_view title, const std::filesystem::path& file,
                                        const LongWork& work) = 0;

  // A batch of file rewrites that reports where it stands through the hook.
  using BatchWork = std::function<RewriteStatus(const BatchProgress& progress)>;

  // As runWithProgress, for a whole batch under one progress window: the
  // bar, the bytes done and the time left run over all its files, the name
  // line names the file under way, and a line counts the files ("第 3 / 12 个").
  virtual RewriteStatus runBatchWithProgress(std::string_view title, const BatchWork& work) = 0;

  // Setting the state from code runs no handler.
  virtual bool isChecked(ControlId control) = 0;
  virtual void setChecked(ControlId control, bool checked) = 0;
};

}  // namespace byteshift
