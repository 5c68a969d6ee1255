#pragma once

#include <algorithm>
#include <vector>

namespace byteshift::bench {

// The median and the range of one figure over the repetitions.
struct Spread {
  double median = 0;
  double least = 0;
  double most = 0;
};

inline Spread spreadOf(std::vector<double> values) {
  if (values.empty()) {
    return {};
  }
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  const double median =
      values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  return {median, values.front(), values.back()};
}

}  // namespace byteshift::bench
