/*
 * Formats measured delays as a median-and-maximum line; sorting works on a by-value copy.
 */
#pragma once

#include <QString>
#include <algorithm>
#include <vector>

namespace belvane::bench {

/// "median 14.0 ms, max 34.0 ms (8 starts)" for measured delays.
inline QString medianAndMax(std::vector<double> values, const QString& counted) {
  if (values.empty()) return QStringLiteral("nothing heard");
  std::sort(values.begin(), values.end());
  // Even counts take the upper middle: 10, 12, 20, 30 gives 20.
  return QStringLiteral("median %1 ms, max %2 ms (%3 %4)")
      .arg(values[values.size() / 2], 0, 'f', 1)
      .arg(values.back(), 0, 'f', 1)
      .arg(values.size())
      .arg(counted);
}

}  // namespace belvane::bench
