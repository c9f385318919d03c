/*
 * Turns a set of optional theme settings into a finished, immutable theme. Creation and copying
 * both end in the one constructor, which fills each unset field from the platform or from the
 * colour scheme. The two text styles are derived later, on first read, and kept inside the theme.
 * Default schemes and fallback themes sit in function-local maps for the life of the process, so
 * repeated requests return the same object and identity comparison holds.
 */
#include "tessel_ui/theme/theme_data.h"
#include "tessel_ui/theme/scheme_cache.h"

#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/text_style.h"
#include <cmath>
#include <map>

namespace tessel {

TargetPlatform defaultTargetPlatform() { return TargetPlatform::windows; }

bool isDesktopPlatform(TargetPlatform p) {
  return p == TargetPlatform::macOS || p == TargetPlatform::windows || p == TargetPlatform::linux;
}

// Only the minimums move; the maximums stay and cap them. Compact density is -2 per axis, so -8
// pixels: a minimum of 48 becomes 40, and one of 4 stops at 0 instead of -4.
tk::BoxConstraints VisualDensity::effectiveConstraints(const tk::BoxConstraints& c) const {
  tk::Offset adj = baseSizeAdjustment();
  tk::BoxConstraints out = c;
  out.minWidth = std::max(0.0, std::min(c.minWidth + adj.dx, c.maxWidth));
  out.minHeight = std::max(0.0, std::min(c.minHeight + adj.dy, c.maxHeight));
  return out;
}

SystemFont systemFontOf(TargetPlatform platform, bool display) {
  switch (platform) {
    case TargetPlatform::android:
    case TargetPlatform::fuchsia: return {std::nullopt, QStringLiteral("Roboto")};
    case TargetPlatform::iOS:
      return {std::nullopt, display ? QStringLiteral("CupertinoSystemDisplay") : QStringLiteral("CupertinoSystemText")};
    case TargetPlatform::macOS: return {std::nullopt, QStringLiteral(".AppleSystemUIFont")};
    case TargetPlatform::windows: return {std::nullopt, QStringLiteral("Segoe UI")};
    case TargetPlatform::linux:
      return {QStringList{"Ubuntu", "Cantarell", "DejaVu Sans", "Liberation Sans", "Arial"}, QStringLiteral("Roboto")};
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return {std::nullopt, QStringLiteral("Roboto")};
}

ColorSchemePtr defaultColorScheme(Brightness brightness) {
  // Kept apart from the app's bounded scheme cache, never emptied: every theme built without a
  // scheme shares the one object of its brightness.
  static std::map<Brightness, ColorSchemePtr> defaults;
  // The reference points into the map, where a first request leaves a null entry, so the
  // assignment below also stores the scheme.
  ColorSchemePtr& scheme = defaults[brightness];
  if (!scheme) scheme = seededColorScheme(brightness, colorOf(0xFF6750A4u), ColorStyle::soft);
  return scheme;
}

Color pageSurfaceColorOf(const ColorScheme& scheme) {
  return scheme.isDark() ? scheme.surface : scheme.surfaceContainer;
}

// Members initialise in the order the class declares them. Density and tap size read platform_,
// and the background reads colorScheme_, so those two must stay declared earlier. A given scheme
// makes the brightness option irrelevant.
ThemeData::ThemeData(const ThemeDataOptions& o)
    : colorScheme_(o.colorScheme ? o.colorScheme : defaultColorScheme(o.brightness.value_or(Brightness::light))),
      elevatedColorScheme_(o.elevatedColorScheme),
      platform_(o.platform.value_or(defaultTargetPlatform())),
      fontFamily_(o.fontFamily),
      fontFamilyFallback_(o.fontFamilyFallback),
      visualDensity_(o.visualDensity.value_or(isDesktopPlatform(platform_) ? VisualDensity::compact()
                                                                            : VisualDensity::standard())),
      tapTargetSize_(o.tapTargetSize.value_or(isDesktopPlatform(platform_) ? TapTargetSize::shrinkWrap
                                                                            : TapTargetSize::padded)),
      scaffoldBackgroundColor_(o.scaffoldBackgroundColor.value_or(pageSurfaceColorOf(*colorScheme_))) {}

ThemeDataPtr ThemeData::create(const ThemeDataOptions& options) {
  return ThemeDataPtr(new ThemeData(options));
}

ThemeDataPtr ThemeData::fallback(TargetPlatform platform) {
  static std::map<TargetPlatform, ThemeDataPtr> fallbacks;
  auto it = fallbacks.find(platform);
  if (it == fallbacks.end()) {
    ThemeDataOptions o;
    // The program's own platform takes every default; others only change the platform.
    if (platform != defaultTargetPlatform()) o.platform = platform;
    it = fallbacks.emplace(platform, create(o)).first;
  }
  return it->second;
}

tk::TextStyle ThemeData::textStyle(bool display) const {
  SystemFont font = systemFontOf(platform_, display);
  tk::TextStyle s;
  s.color = colorScheme_->onSurface;
  s.decorationColor = colorScheme_->onSurface;
  s.decoration = tk::TextDecoration::none;
  s.leadingDistribution = tk::TextLeadingDistribution::even;
  // The theme's own family replaces only the first entry. On Linux, a custom family is still
  // followed by Ubuntu, Cantarell and the rest, unless the theme brings its own fallback list.
  QStringList families{fontFamily_ ? *fontFamily_ : font.family};
  if (fontFamilyFallback_) families += *fontFamilyFallback_;
  else if (font.fallback) families += *font.fallback;
  s.families = families;
  return s;
}

const tk::TextStyle& ThemeData::displayTextStyle() const {
  if (!display_) display_ = textStyle(true);
  return *display_;
}

const tk::TextStyle& ThemeData::bodyTextStyle() const {
  if (!body_) body_ = textStyle(false);
  return *body_;
}

IconThemeData ThemeData::iconTheme() const {
  IconThemeData t;
  t.color = colorScheme_->isDark() ? tk::colors::white : colorOf(0xDD000000u);
  return t;
}

ThemeDataPtr ThemeData::copyWith(const ThemeDataChanges& c) const {
  ThemeDataOptions o;
  o.colorScheme = c.colorScheme ? c.colorScheme : colorScheme_;
  o.elevatedColorScheme = elevatedColorScheme_;
  o.fontFamily = fontFamily_;
  o.fontFamilyFallback = fontFamilyFallback_;
  o.platform = platform_;
  o.tapTargetSize = tapTargetSize_;
  o.visualDensity = c.visualDensity ? *c.visualDensity : visualDensity_;
  // A new scheme without a background leaves the option unset, so the constructor derives the
  // colour from that scheme. With neither changed, the current background is carried over.
  if (c.scaffoldBackgroundColor) o.scaffoldBackgroundColor = c.scaffoldBackgroundColor;
  else if (!c.colorScheme) o.scaffoldBackgroundColor = scaffoldBackgroundColor_;
  return create(o);
}

Brightness ThemeData::estimateBrightnessForColor(const Color& c) {
  auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  double l = 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
  // Luminance above about 0.337 counts as light, and alpha is ignored. Grey 0.5 has luminance
  // 0.214, giving 0.070, so dark; grey 0.7 has 0.448, giving 0.248, so light.
  return (l + 0.05) * (l + 0.05) > 0.15 ? Brightness::light : Brightness::dark;
}

}  // namespace tessel
