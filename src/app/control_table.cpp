#include "app/control_table.h"

#include <algorithm>
#include <cstdlib>

namespace byteshift {

std::vector<FilterPair> filterPairs(std::string_view filter) {
  std::vector<std::string_view> parts;
  while (!filter.empty()) {
    const std::size_t bar = filter.find('|');
    parts.push_back(filter.substr(0, bar));
    filter = bar == std::string_view::npos ? std::string_view{} : filter.substr(bar + 1);
  }
  std::vector<FilterPair> pairs;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    pairs.push_back({parts[i], parts[i + 1]});
  }
  return pairs;
}

const ControlEntry& controlEntry(ControlId id) {
  const auto found = std::find_if(kControlTable.begin(), kControlTable.end(),
                                  [id](const ControlEntry& entry) { return entry.id == id; });
  if (found == kControlTable.end()) {
    std::abort();  // every ControlId has a row; a missing one is a build mistake
  }
  return *found;
}

}  // namespace byteshift
