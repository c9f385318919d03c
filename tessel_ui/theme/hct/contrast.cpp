/*
 * Measures contrast between tones and finds tones that reach a wanted ratio. Both searches solve
 * (lighter + 5) / (darker + 5) = ratio for the unknown Y, then turn that Y back into a tone.
 */
#include "tessel_ui/theme/hct/contrast.h"

#include "tessel_ui/theme/hct/color_utils.h"

#include <algorithm>
#include <cmath>

namespace tessel::Contrast {

namespace {
double ratioOfYs(double y1, double y2) {
  double lighterY = std::max(y1, y2);
  double darkerY = lighterY == y2 ? y1 : y2;
  return (lighterY + 5.0) / (darkerY + 5.0);
}
}  // namespace

double ratioOfTones(double toneA, double toneB) {
  toneA = std::clamp(toneA, 0.0, 100.0);
  toneB = std::clamp(toneB, 0.0, 100.0);
  return ratioOfYs(ColorUtils::yFromLstar(toneA), ColorUtils::yFromLstar(toneB));
}

double lighter(double tone, double ratio) {
  if (tone < 0.0 || tone > 100.0) return -1.0;
  double darkY = ColorUtils::yFromLstar(tone);
  double lightY = ratio * (darkY + 5.0) - 5.0;
  double realContrast = ratioOfYs(lightY, darkY);
  double delta = std::abs(realContrast - ratio);
  if (realContrast < ratio && delta > 0.04) return -1.0;
  // The 0.4 moves past the exact solution, leaving a margin above the ratio.
  double value = ColorUtils::lstarFromY(lightY) + 0.4;
  if (value < 0 || value > 100) return -1.0;
  return value;
}

double darker(double tone, double ratio) {
  if (tone < 0.0 || tone > 100.0) return -1.0;
  double lightY = ColorUtils::yFromLstar(tone);
  // For tone 50 and ratio 4.5, darkY is 23.4 / 4.5 - 5 = 0.2, about tone 1.8 before the margin.
  // Ratio 7 makes it negative, hence -1.
  double darkY = (lightY + 5.0) / ratio - 5.0;
  double realContrast = ratioOfYs(lightY, darkY);
  double delta = std::abs(realContrast - ratio);
  if (realContrast < ratio && delta > 0.04) return -1.0;
  double value = ColorUtils::lstarFromY(darkY) - 0.4;
  if (value < 0 || value > 100) return -1.0;
  return value;
}

// Never fails, but at 100 the ratio may be missed.
double lighterUnsafe(double tone, double ratio) {
  double v = lighter(tone, ratio);
  return v < 0.0 ? 100.0 : v;
}

double darkerUnsafe(double tone, double ratio) {
  double v = darker(tone, ratio);
  return v < 0.0 ? 0.0 : v;
}

}  // namespace tessel::Contrast
