#include "app/control_table.h"

#include <algorithm>
#include <cstdlib>

namespace byteshift {

const ControlEntry& controlEntry(ControlId id) {
  const auto found = std::find_if(kControlTable.begin(), kControlTable.end(),
                                  [id](const ControlEntry& entry) { return entry.id == id; });
  if (found == kControlTable.end()) {
    std::abort();  // every ControlId has a row; a missing one is a build mistake
  }
  return *found;
}

}  // namespace byteshift
