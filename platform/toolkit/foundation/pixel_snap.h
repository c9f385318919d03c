#pragma once
// Snapping logical lengths and positions to the device pixel grid.
#include <algorithm>
#include <cmath>
#include <optional>

namespace tk {

// `logical` moved to the nearest device pixel boundary at `dpr` (halves away from zero).
inline double snapToDevicePixels(double logical, double dpr) {
  if (dpr <= 0) return logical;
  return std::round(logical * dpr) / dpr;
}

// A line thickness of a whole number of device pixels, at least one, nearest to `logical`.
inline double devicePixelThickness(double logical, double dpr) {
  if (dpr <= 0) return logical;
  return std::max(1.0, std::round(logical * dpr)) / dpr;
}

// By how much of a device pixel the logical position `y` passes the pixel boundary below it;
// positions within 0.001 pixel under a boundary count as on it. None for a position that is not finite.
inline std::optional<double> devicePixelOverhang(double y, double dpr) {
  double d = y * dpr;
  if (!std::isfinite(d)) return std::nullopt;
  return d - std::floor(d + 0.001);
}

}  // namespace tk
