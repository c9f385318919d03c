/*
 * Derives a full colour scheme from one seed colour, and compares, hashes, blends and adjusts such
 * schemes. The seed becomes a hue, chroma and tone, a dynamic scheme with tonal palettes is made
 * or reused from it, and each role is then read from those palettes, with separate rules for the
 * accent and the neutral surfaces. Generic operations walk the roles by index through a table of
 * member pointers rather than naming them. The last dynamic scheme and the status palettes are
 * static state that outlives a call. Warning, success and pure-black colours are worked out
 * afterwards from a finished scheme.
 */
#include "tessel_ui/theme/color_scheme.h"

#include "tessel_ui/theme/hct/dynamic_color.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tessel {

namespace {

using RoleMember = Color ColorScheme::*;
// This table and the names below expand the same role list, so index i means the same role in
// both. A role added to the list reaches copying, blending, comparing and hashing without further
// edits.
constexpr RoleMember kRoles[] = {
#define TESSEL_X(name) &ColorScheme::name,
    TESSEL_COLOR_ROLES(TESSEL_X)
#undef TESSEL_X
};
constexpr const char* kRoleNames[] = {
#define TESSEL_X(name) #name,
    TESSEL_COLOR_ROLES(TESSEL_X)
#undef TESSEL_X
};
// The loops run to kRoleCount, so a count that differs from the list must stop the build, or they
// would skip roles or read past the table.
static_assert(std::size(kRoles) == ColorScheme::kRoleCount);

Color opaque(Argb argb) { return colorOf(argb | 0xFF000000u); }

// 0.0 and -0.0 compare equal, so both must hash alike; the test sends either one to 0.
std::size_t hashDouble(double v) { return v == 0 ? 0 : std::hash<double>{}(v); }
std::size_t mix(std::size_t seed, std::size_t v) { return seed ^ (v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }
}  // namespace

// The index is not checked; it must lie between 0 and kRoleCount - 1.
const Color& ColorScheme::role(int i) const { return this->*kRoles[i]; }
const char* ColorScheme::roleName(int i) { return kRoleNames[i]; }

// Only roles set in the changes are replaced; brightness is not a role and carries over as it is.
ColorScheme ColorScheme::copyWith(const ColorSchemeChanges& c) const {
  ColorScheme out = *this;
#define TESSEL_X(name) \
  if (c.name) out.name = *c.name;
  TESSEL_COLOR_ROLES(TESSEL_X)
#undef TESSEL_X
  return out;
}

// One and the same pointer on both sides is returned as it is, with no new object. Otherwise both
// must be non-null. Colours blend by t, but brightness cannot, so it switches to b's at 0.5.
ColorSchemePtr ColorScheme::lerp(const ColorSchemePtr& a, const ColorSchemePtr& b, double t) {
  if (a == b) return a;
  auto out = std::make_shared<ColorScheme>();
  out->brightness = t >= 0.5 ? b->brightness : a->brightness;
  // The plain pointer is needed because shared_ptr has no ->* operator.
  for (int i = 0; i < kRoleCount; ++i) out.get()->*kRoles[i] = Color::lerp(a->role(i), b->role(i), t);
  return out;
}

bool operator==(const ColorScheme& a, const ColorScheme& b) {
  if (&a == &b) return true;
  if (a.brightness != b.brightness) return false;
  for (int i = 0; i < ColorScheme::kRoleCount; ++i)
    if (!(a.role(i) == b.role(i))) return false;
  return true;
}

// The mixing depends on order, so two schemes with the same colours in swapped roles normally hash
// differently.
std::size_t ColorScheme::hashCode() const {
  std::size_t h = std::size_t(brightness) + 1;
  for (int i = 0; i < kRoleCount; ++i) {
    const Color& c = role(i);
    h = mix(h, hashDouble(c.a));
    h = mix(h, hashDouble(c.r));
    h = mix(h, hashDouble(c.g));
    h = mix(h, hashDouble(c.b));
    h = mix(h, std::size_t(c.space));
  }
  return h;
}

Argb argbOf(const Color& c) {
  // NaN is replaced before the clamp, which would let it through to lround. Values outside 0 to 1
  // are cut off, and 0.5 gives 127.5, rounded to 128.
  auto byte = [](double v) { return Argb(std::lround(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0) * 255.0)); };
  return (byte(c.a) << 24) | (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
}

// --- colour helpers -------------------------------------------------------------------------

double ColorExtension::tone(const Color& c) { return Hct::fromInt(argbOf(c)).tone(); }

// Hue and chroma are kept while the tone moves, and the result is opaque whatever alpha came in.
// The tone stops at the ends: 95 shifted by 10 gives 100, not 105. A NaN tone becomes 100.
Color ColorExtension::shiftTone(const Color& c, double delta) {
  Hct h = Hct::fromInt(argbOf(c));
  double t = h.tone() + delta;
  t = std::isnan(t) ? 100.0 : std::clamp(t, 0.0, 100.0);
  return opaque(Hct::from(h.hue(), h.chroma(), t).argb());
}

// Alpha is dropped and the number is padded to six digits, so pure blue gives "#0000FF" and not
// "#FF".
QString ColorExtension::hex(const Color& c) {
  Argb v = argbOf(c) & 0xFFFFFFu;
  return QStringLiteral("#") + QStringLiteral("%1").arg(v, 6, 16, QLatin1Char('0')).toUpper();
}

// --- seeded scheme --------------------------------------------------------------------------

namespace {
namespace M = MaterialDynamicColors;

// Vivid and tinted leave the switch and share the content variant; they differ only later, in the
// chroma of the neutral colours.
Variant variantOf(ColorStyle style) {
  switch (style) {
    case ColorStyle::soft: return Variant::tonalSpot;
    case ColorStyle::monochrome: return Variant::monochrome;
    case ColorStyle::vivid:
    case ColorStyle::tinted: break;
  }
  return Variant::content;
}

// The last scheme made: the light and dark schemes of one seed share its palettes (and
// their tone caches), and `content` is spared its analogous-colour search.
DynamicSchemePtr& lastScheme() {
  static DynamicSchemePtr slot;
  return slot;
}

DynamicSchemePtr dynamicSchemeFor(const Hct& source, bool dark, ColorStyle style) {
  Variant variant = variantOf(style);
  DynamicSchemePtr& slot = lastScheme();
  // Brightness is not part of the match, since the palettes do not depend on it: the scheme is
  // made anew for the wanted brightness from the slot's palettes. Going from vivid to tinted with
  // one seed also matches. The arguments are read from the old scheme before the slot is
  // overwritten.
  if (slot && slot->sourceArgb() == source.argb() && slot->variant() == variant) {
    slot = DynamicScheme::make(source, variant, dark, slot->primaryPalette(), slot->secondaryPalette(),
                               slot->tertiaryPalette(), slot->neutralPalette(), slot->neutralVariantPalette());
    return slot;
  }
  switch (variant) {
    case Variant::content: slot = DynamicScheme::content(dark, source); break;
    case Variant::tonalSpot: slot = DynamicScheme::tonalSpot(dark, source); break;
    case Variant::monochrome: slot = DynamicScheme::monochrome(dark, source); break;
  }
  return slot;
}

struct Accent {
  Color onAccent;
  Color accent;
};

// Keeps the seed's hue and chroma but holds its tone in a range, 35 to 60 in light and 50 to 75 in
// dark after adding 3. A seed of tone 70 becomes 60 with white on it in light, and 73 with tone 10
// on it in dark. A light seed of tone 45 is already in range and is returned unchanged, without a
// conversion there and back.
Accent accentOf(Color seed, const Hct& source, bool dark) {
  double target = dark ? source.tone() + 3.0 : source.tone();
  if (std::isnan(target)) target = dark ? 75.0 : 60.0;
  target = dark ? std::clamp(target, 50.0, 75.0) : std::clamp(target, 35.0, 60.0);
  Color accent = target == source.tone() ? seed : opaque(Hct::from(source.hue(), source.chroma(), target).argb());
  Color onAccent = target <= 60.0 ? opaque(0xFFFFFFFFu) : opaque(TonalPalette(source.hue(), source.chroma()).get(10));
  // The order follows the fields of Accent, onAccent first; both are colours, so a swap would
  // still compile.
  return {onAccent, accent};
}
}  // namespace

ColorSchemePtr seededColorScheme(Brightness brightness, Color seed, ColorStyle style) {
  const bool dark = brightness == Brightness::dark;
  const Hct source = Hct::fromInt(argbOf(seed));
  DynamicSchemePtr scheme = dynamicSchemeFor(source, dark, style);
  const DynamicScheme& s = *scheme;

  TonalPalette container(s.primaryPalette()->hue(), std::min(s.primaryPalette()->chroma(), 48.0));
  std::optional<double> tintedChroma;
  // A sixth of the seed's chroma, at most 10: chroma 48 gives 8, and 72 would give 12 but is held
  // at 10.
  if (style == ColorStyle::tinted) tintedChroma = std::min(source.chroma() / 6.0, 10.0);
  std::optional<Accent> accent;
  if (style == ColorStyle::vivid || style == ColorStyle::tinted) accent = accentOf(seed, source, dark);

  auto role = [&](const DynamicColor& r) { return opaque(r.getArgb(s)); };
  // Keeps the role's hue but limits its chroma, so surfaces stay close to grey. In the tinted
  // style the tinted chroma replaces both the palette's own and maxChroma. darkTone counts only in
  // dark schemes; otherwise the role's own tone is used.
  auto neutral = [&](const DynamicColor& r, double maxChroma, std::optional<double> darkTone = std::nullopt) {
    const TonalPalettePtr& palette = r.palette(s);
    double chroma = tintedChroma ? *tintedChroma : std::min(palette->chroma(), maxChroma);
    double tone = dark && darkTone ? *darkTone : r.getTone(s);
    return opaque(Hct::from(palette->hue(), chroma, tone).argb());
  };

  auto out = std::make_shared<ColorScheme>();
  ColorScheme& c = *out;
  c.brightness = brightness;
  c.primary = accent ? accent->accent : role(M::primary());
  c.onPrimary = accent ? accent->onAccent : role(M::onPrimary());
  // The pair mirrors itself: tone 30 under 90 in dark, 90 under 30 in light. It comes from the
  // capped primary palette even when an accent replaces primary.
  c.primaryContainer = opaque(container.get(dark ? 30 : 90));
  c.onPrimaryContainer = opaque(container.get(dark ? 90 : 30));
  c.primaryFixed = role(M::primaryFixed());
  c.primaryFixedDim = role(M::primaryFixedDim());
  c.onPrimaryFixed = role(M::onPrimaryFixed());
  c.onPrimaryFixedVariant = role(M::onPrimaryFixedVariant());
  c.secondary = role(M::secondary());
  c.onSecondary = role(M::onSecondary());
  c.secondaryContainer = role(M::secondaryContainer());
  c.onSecondaryContainer = role(M::onSecondaryContainer());
  c.secondaryFixed = role(M::secondaryFixed());
  c.secondaryFixedDim = role(M::secondaryFixedDim());
  c.onSecondaryFixed = role(M::onSecondaryFixed());
  c.onSecondaryFixedVariant = role(M::onSecondaryFixedVariant());
  c.tertiary = role(M::tertiary());
  c.onTertiary = role(M::onTertiary());
  c.tertiaryContainer = role(M::tertiaryContainer());
  c.onTertiaryContainer = role(M::onTertiaryContainer());
  c.tertiaryFixed = role(M::tertiaryFixed());
  c.tertiaryFixedDim = role(M::tertiaryFixedDim());
  c.onTertiaryFixed = role(M::onTertiaryFixed());
  c.onTertiaryFixedVariant = role(M::onTertiaryFixedVariant());
  c.error = role(M::error());
  c.onError = role(M::onError());
  c.errorContainer = role(M::errorContainer());
  c.onErrorContainer = role(M::onErrorContainer());
  c.surface = neutral(M::surface(), dark ? 3.0 : 1.5);
  c.onSurface = dark ? opaque(M::onSurface().palette(s)->get(97)) : role(M::onSurface());
  c.surfaceDim = neutral(M::surfaceDim(), 3.0);
  c.surfaceBright = neutral(M::surfaceBright(), dark ? 3.0 : 1.5);
  c.surfaceContainerLowest = neutral(M::surfaceContainerLowest(), 3.0);
  c.surfaceContainerLow = neutral(M::surfaceContainerLow(), 3.0);
  // In dark schemes the three upper containers get fixed tones of 15, 21 and 27, an even step of 6
  // between levels.
  c.surfaceContainer = neutral(M::surfaceContainer(), 3.0, 15.0);
  c.surfaceContainerHigh = neutral(M::surfaceContainerHigh(), 3.0, 21.0);
  c.surfaceContainerHighest = neutral(M::surfaceContainerHighest(), 3.0, 27.0);
  c.onSurfaceVariant = role(M::onSurfaceVariant());
  c.outline = role(M::outline());
  c.outlineVariant = neutral(M::outlineVariant(), 4.0);
  c.shadow = role(M::shadow());
  c.scrim = role(M::scrim());
  c.inverseSurface = role(M::inverseSurface());
  c.inverseOnSurface = role(M::inverseOnSurface());
  c.inversePrimary = role(M::inversePrimary());
  // Copies the finished primary, accent included, so it must come after primary is set.
  c.surfaceTint = c.primary;
  return out;
}

// --- status colours and pure black ----------------------------------------------------------

namespace {
struct StatusPalettes {
  TonalPalette warning, warningContainer, success, successContainer;
};

// Same hue with chroma held to 16, which makes container fills paler than the status colour
// itself.
TonalPalette containerOf(const TonalPalette& p) { return TonalPalette(p.hue(), std::min(p.chroma(), 16.0)); }

StatusPalettes& statusPalettes() {
  // Built on the first call and kept, so later calls only look up tones. The initialiser follows
  // the field order, each palette followed by its container version.
  static StatusPalettes p = [] {
    Hct orange = Hct::fromInt(0xFFFF9800u);
    Hct green = Hct::fromInt(0xFF4CAF50u);
    TonalPalette w(orange.hue(), orange.chroma());
    TonalPalette s(green.hue(), green.chroma());
    return StatusPalettes{w, containerOf(w), s, containerOf(s)};
  }();
  return p;
}

Color toneOf(const ColorScheme& s, TonalPalette& palette, int light, int dark) {
  return opaque(palette.get(s.isDark() ? dark : light));
}
}  // namespace

namespace ColorSchemeExtension {
Color warning(const ColorScheme& s) { return toneOf(s, statusPalettes().warning, 40, 80); }
Color onWarning(const ColorScheme& s) { return toneOf(s, statusPalettes().warning, 100, 20); }
Color warningContainer(const ColorScheme& s) { return toneOf(s, statusPalettes().warningContainer, 90, 30); }
// Text on a container takes the full-chroma palette, not the capped one, with the tones of the
// container turned round: 30 on 90 in light, 90 on 30 in dark.
Color onWarningContainer(const ColorScheme& s) { return toneOf(s, statusPalettes().warning, 30, 90); }
Color success(const ColorScheme& s) { return toneOf(s, statusPalettes().success, 40, 80); }
Color onSuccess(const ColorScheme& s) { return toneOf(s, statusPalettes().success, 100, 20); }
Color successContainer(const ColorScheme& s) { return toneOf(s, statusPalettes().successContainer, 90, 30); }
Color onSuccessContainer(const ColorScheme& s) { return toneOf(s, statusPalettes().success, 30, 90); }

Color destructive(const ColorScheme& s) {
  return s.isDark() ? colorOf(0xFFFF4245u) : colorOf(0xFFFF383Cu);
}

Color alertScrim(const ColorScheme& s) { return s.scrim.withOpacity(s.isDark() ? 0.48 : 0.2); }

// Light schemes, or the option being off, get the same pointer back. Otherwise surface drops to
// black and the raised surfaces go down by the same number of tones, which keeps their distances:
// with surface at tone 6, a container at 15 lands on 9. Text, outline and accent roles are
// untouched.
ColorSchemePtr toPureBlack(const ColorSchemePtr& s, bool pureBlack) {
  if (!pureBlack || !s->isDark()) return s;
  double shift = -ColorExtension::tone(s->surface);
  const Color black = colorOf(0xFF000000u);
  ColorSchemeChanges c;
  c.surface = black;
  c.surfaceDim = black;
  c.surfaceContainerLowest = black;
  c.surfaceBright = ColorExtension::shiftTone(s->surfaceBright, shift);
  c.surfaceContainerLow = ColorExtension::shiftTone(s->surfaceContainerLow, shift);
  c.surfaceContainer = ColorExtension::shiftTone(s->surfaceContainer, shift);
  c.surfaceContainerHigh = ColorExtension::shiftTone(s->surfaceContainerHigh, shift);
  c.surfaceContainerHighest = ColorExtension::shiftTone(s->surfaceContainerHighest, shift);
  return std::make_shared<const ColorScheme>(s->copyWith(c));
}
}  // namespace ColorSchemeExtension

}  // namespace tessel
