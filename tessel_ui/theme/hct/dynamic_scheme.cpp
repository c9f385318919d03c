/*
 * Builds schemes: each factory turns a source colour into palettes by hue and chroma, and the
 * constructor adds a fixed error palette and a serial. The content variant takes its tertiary
 * colour from analogue, which walks the hue wheel by change in rawTemperature, and passes it
 * through fixIfDisliked first.
 */
#include "tessel_ui/theme/hct/dynamic_scheme.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <vector>

namespace tessel {

namespace {
// Advanced atomically, so schemes built on different threads still get distinct serials.
std::atomic<std::uint64_t> nextSerial{1};
}

DynamicScheme::DynamicScheme(const Hct& source, Variant variant, bool isDark, TonalPalettePtr primary,
                             TonalPalettePtr secondary, TonalPalettePtr tertiary, TonalPalettePtr neutral,
                             TonalPalettePtr neutralVariant)
    : source_(source),
      variant_(variant),
      isDark_(isDark),
      primary_(std::move(primary)),
      secondary_(std::move(secondary)),
      tertiary_(std::move(tertiary)),
      neutral_(std::move(neutral)),
      neutralVariant_(std::move(neutralVariant)),
      error_(TonalPalette::of(25.0, 84.0)),
      serial_(nextSerial.fetch_add(1)) {}

DynamicSchemePtr DynamicScheme::make(const Hct& source, Variant variant, bool isDark, TonalPalettePtr primary,
                                     TonalPalettePtr secondary, TonalPalettePtr tertiary,
                                     TonalPalettePtr neutral, TonalPalettePtr neutralVariant) {
  return std::make_shared<const DynamicScheme>(source, variant, isDark, std::move(primary), std::move(secondary),
                                               std::move(tertiary), std::move(neutral), std::move(neutralVariant));
}

DynamicSchemePtr DynamicScheme::monochrome(bool isDark, const Hct& source) {
  double h = source.hue();
  return make(source, Variant::monochrome, isDark, TonalPalette::of(h, 0), TonalPalette::of(h, 0),
              TonalPalette::of(h, 0), TonalPalette::of(h, 0), TonalPalette::of(h, 0));
}

DynamicSchemePtr DynamicScheme::tonalSpot(bool isDark, const Hct& source) {
  double h = source.hue();
  // The tertiary hue wraps: 330 + 60 becomes 30.
  return make(source, Variant::tonalSpot, isDark, TonalPalette::of(h, 36), TonalPalette::of(h, 16),
              TonalPalette::of(MathUtils::sanitizeDegreesDouble(h + 60.0), 24), TonalPalette::of(h, 6),
              TonalPalette::of(h, 8));
}

DynamicSchemePtr DynamicScheme::content(bool isDark, const Hct& source) {
  double h = source.hue();
  double c = source.chroma();
  // Secondary chroma loses 32 or half, whichever leaves more: 80 gives 48, 40 gives 20.
  return make(source, Variant::content, isDark, TonalPalette::of(h, c),
              TonalPalette::of(h, std::max(c - 32.0, c * 0.5)),
              TonalPalette::fromHct(fixIfDisliked(analogue(source))), TonalPalette::of(h, c / 8.0),
              TonalPalette::of(h, c / 8.0 + 4.0));
}

Hct fixIfDisliked(const Hct& hct) {
  // Rounding widens the limits: hue 89.5 counts as inside and tone 64.5 as outside.
  double hue = std::round(hct.hue());
  bool disliked = hue >= 90.0 && hue <= 111.0 && std::round(hct.chroma()) > 16.0 && std::round(hct.tone()) < 65.0;
  return disliked ? Hct::from(hct.hue(), hct.chroma(), 70.0) : hct;
}

double rawTemperature(const Hct& color) {
  Vec3 lab = ColorUtils::labFromArgb(color.argb());
  double hue = MathUtils::sanitizeDegreesDouble(std::atan2(lab[2], lab[1]) * 180.0 / std::numbers::pi);
  double chroma = std::hypot(lab[1], lab[2]);
  // Warmest at L*a*b* hue 50, coldest at 230; a grey comes out near -0.5 whatever its hue.
  return -0.5 + 0.02 * std::pow(chroma, 1.07) *
                    std::cos(MathUtils::sanitizeDegreesDouble(hue - 50.0) * std::numbers::pi / 180.0);
}

Hct analogue(const Hct& source) {
  std::vector<Hct> colors;
  std::vector<double> temps;
  colors.reserve(361);
  temps.reserve(361);
  double coldest = rawTemperature(source);
  double warmest = coldest;
  // The index is the hue in degrees. The extra entry at 360 covers a source hue that rounds up to
  // 360.
  for (int hue = 0; hue <= 360; ++hue) {
    Hct c = Hct::from(hue, source.chroma(), source.tone());
    double t = rawTemperature(c);
    colors.push_back(c);
    temps.push_back(t);
    coldest = std::min(coldest, t);
    warmest = std::max(warmest, t);
  }
  double range = warmest - coldest;
  // 0.5 avoids dividing by zero when all temperatures are equal.
  auto relative = [&](int i) { return range == 0.0 ? 0.5 : (temps[i] - coldest) / range; };
  int start = int(std::round(source.hue()));
  double total = 0.0;
  double previous = relative(start);
  // Adds up rises and falls alike. With one warm peak and one cold trough the total is near 2, so
  // the walk below ends after a change of about 0.33.
  for (int i = 0; i < 360; ++i) {
    double r = relative((start + i) % 360);
    total += std::abs(r - previous);
    previous = r;
  }
  double sum = 0.0;
  previous = relative(start);
  for (int j = 1; j <= 360; ++j) {
    int index = (start + j) % 360;
    double r = relative(index);
    sum += std::abs(r - previous);
    previous = r;
    // If total is 0, this holds on the first step and the next hue is returned.
    if (sum >= total / 6.0) return colors[index];
  }
  return colors[start % 360];
}

}  // namespace tessel
