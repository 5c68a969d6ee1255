#include "commands/batch_command.h"

#include "commands/batch_list.h"

namespace byteshift {

void runBatchCommandOn(UiServices& /*ui*/, FileServices& files, const FileCommand& /*command*/,
                       CommandValues /*values*/, const std::vector<std::filesystem::path>& items,
                       const std::vector<std::filesystem::path>& untouchable) {
  // Only the list for now: the prompt, the look before a big batch, the
  // rewrites and the summary come in the next commit.
  static_cast<void>(listBatch(files, items, untouchable));
}

}  // namespace byteshift
