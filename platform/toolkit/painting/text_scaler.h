#pragma once
// The clamped linear text scale.
#include <algorithm>

namespace tk {

// A clamped linear text scale.
struct TextScaler {
  double factor = 1.0;
  double minScale = 0, maxScale = kInfinity;
  double scale(double fontSize) const { return fontSize * std::clamp(factor, minScale, maxScale); }
  double textScaleFactor() const { return std::clamp(factor, minScale, maxScale); }
  bool operator==(const TextScaler&) const = default;
};

}  // namespace tk
