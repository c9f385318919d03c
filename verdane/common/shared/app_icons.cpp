/*
 * Reduces a connection and the open views to the two values an icon lookup needs.
 */
#include "verdane/common/shared/app_icons.h"
#include "verdane/models/app/core_records.h"
#include <algorithm>
#include <cmath>

namespace ks {

QString appIconIdOf(const Metadata& metadata) {
  return metadata.processPath.isEmpty() ? metadata.process : metadata.processPath;
}

int appIconPixelSize(const QList<double>& devicePixelRatios) {
  double ratio = 1.0;
  // Starting from 1.0 covers an empty list: it gives 52, while ratios 1.25 and 1.5 give 78.
  for (double r : devicePixelRatios) ratio = std::max(ratio, r);
  return int(std::ceil(52 * ratio));
}

}  // namespace ks
