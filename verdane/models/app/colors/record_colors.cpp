/*
 * Computes theme-dependent colours without keeping any state, so a theme change takes effect once
 * the caller asks again with the new scheme. The upload colour is the one result that is blended;
 * the others are picked from the scheme or handed back from the caller's surface.
 */
#include "verdane/models/app/colors/record_colors.h"

namespace ks {

using tessel::Color;
using tessel::ColorScheme;
namespace ext = tessel::ColorSchemeExtension;

Color alphaBlend(const Color& fg, const Color& bg) {
  const double a = fg.a + bg.a * (1.0 - fg.a);
  // Two fully transparent colours give a zero alpha, and mix would divide by it.
  if (a <= 0) return {0, 0, 0, 0, bg.space};
  // Weights each channel by its alpha, then divides by the total. Red 1 at alpha 0.5 over opaque
  // red 0 gives alpha 1 and red 0.5. Channels are mixed as they stand, so both colours must share
  // a colour space.
  auto mix = [&](double f, double b) { return (f * fg.a + b * bg.a * (1.0 - fg.a)) / a; };
  return {a, mix(fg.r, bg.r), mix(fg.g, bg.g), mix(fg.b, bg.b), bg.space};
}

namespace TrafficDirectionColors {

Color softPrimary(const ColorScheme& scheme, const Color& cardSurface) {
  return alphaBlend(scheme.primary.withOpacity(0.45), cardSurface);
}

Color colorOf(TrafficDirection d, const ColorScheme& scheme, const Color& cardSurface) {
  return d == TrafficDirection::upload ? softPrimary(scheme, cardSurface) : scheme.primary;
}

Color glyphColorOf(TrafficDirection d, const ColorScheme& scheme) {
  return d == TrafficDirection::upload ? scheme.onSurfaceVariant : scheme.primary;
}

}  // namespace TrafficDirectionColors

namespace RecordToneExt {

std::optional<Color> accentColor(RecordTone tone, const ColorScheme& scheme) {
  switch (tone) {
    case RecordTone::neutral: return std::nullopt;
    case RecordTone::success: return ext::success(scheme);
    case RecordTone::warning: return ext::warning(scheme);
    case RecordTone::error: return scheme.error;
  }
  // Reached only by a value outside the enumerators, which is treated like neutral; the two
  // functions below do the same.
  return std::nullopt;
}

Color labelColor(RecordTone tone, const ColorScheme& scheme) {
  switch (tone) {
    case RecordTone::neutral: return scheme.onSurfaceVariant;
    case RecordTone::success: return ext::onSuccessContainer(scheme);
    case RecordTone::warning: return ext::onWarningContainer(scheme);
    case RecordTone::error: return scheme.onErrorContainer;
  }
  return scheme.onSurfaceVariant;
}

Color labelContainerColor(RecordTone tone, const ColorScheme& scheme, const Color& raisedSurface) {
  switch (tone) {
    case RecordTone::neutral: return raisedSurface;
    case RecordTone::success: return ext::successContainer(scheme);
    case RecordTone::warning: return ext::warningContainer(scheme);
    case RecordTone::error: return scheme.errorContainer;
  }
  return raisedSurface;
}

}  // namespace RecordToneExt

}  // namespace ks
