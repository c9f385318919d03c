#pragma once
// The kit's role colours, generated from one seed colour, and the colour helpers the kit
// and the application use on top of them.
#include "platform/toolkit/foundation/geometry.h"
#include "tessel_ui/theme/hct/hct.h"
#include "platform/base/enums.h"

#include <QString>
#include <memory>
#include <optional>

namespace tessel {

using Color = tk::Color;

enum class Brightness { light, dark };

// How a seed colour is used; the application's setting, in this order (JSON: the names).
enum class ColorStyle { vivid, tinted, soft, monochrome };
KS_ENUM(ColorStyle, KS_E(vivid), KS_E(tinted), KS_E(soft), KS_E(monochrome))
KS_ENUM(Brightness, KS_E(light), KS_E(dark))

// The 46 roles in record order.
#define TESSEL_COLOR_ROLES(X)                                                                            \
  X(primary) X(onPrimary) X(primaryContainer) X(onPrimaryContainer) X(primaryFixed) X(primaryFixedDim)  \
  X(onPrimaryFixed) X(onPrimaryFixedVariant) X(secondary) X(onSecondary) X(secondaryContainer)           \
  X(onSecondaryContainer) X(secondaryFixed) X(secondaryFixedDim) X(onSecondaryFixed)                     \
  X(onSecondaryFixedVariant) X(tertiary) X(onTertiary) X(tertiaryContainer) X(onTertiaryContainer)       \
  X(tertiaryFixed) X(tertiaryFixedDim) X(onTertiaryFixed) X(onTertiaryFixedVariant) X(error) X(onError)  \
  X(errorContainer) X(onErrorContainer) X(surface) X(onSurface) X(surfaceDim) X(surfaceBright)           \
  X(surfaceContainerLowest) X(surfaceContainerLow) X(surfaceContainer) X(surfaceContainerHigh)           \
  X(surfaceContainerHighest) X(onSurfaceVariant) X(outline) X(outlineVariant) X(shadow) X(scrim)         \
  X(inverseSurface) X(inverseOnSurface) X(inversePrimary) X(surfaceTint)

// Roles to replace in a copy; unset ones keep their value.
struct ColorSchemeChanges {
#define TESSEL_X(name) std::optional<Color> name;
  TESSEL_COLOR_ROLES(TESSEL_X)
#undef TESSEL_X
};

class ColorScheme;
using ColorSchemePtr = std::shared_ptr<const ColorScheme>;

// Immutable once made; shared by reference.
class ColorScheme {
 public:
  static constexpr int kRoleCount = 46;

  Brightness brightness = Brightness::light;
#define TESSEL_X(name) Color name;
  TESSEL_COLOR_ROLES(TESSEL_X)
#undef TESSEL_X

  bool isDark() const { return brightness == Brightness::dark; }
  // Role i in record order (0 = primary ... 45 = surfaceTint).
  const Color& role(int i) const;
  static const char* roleName(int i);

  ColorScheme copyWith(const ColorSchemeChanges& changes) const;
  // `a` itself when a and b are the same object.
  static ColorSchemePtr lerp(const ColorSchemePtr& a, const ColorSchemePtr& b, double t);

  friend bool operator==(const ColorScheme& a, const ColorScheme& b);
  friend bool operator!=(const ColorScheme& a, const ColorScheme& b) { return !(a == b); }
  std::size_t hashCode() const;
};

// Fills every role from a seed colour.
ColorSchemePtr seededColorScheme(Brightness brightness, Color seed, ColorStyle style = ColorStyle::vivid);

// Conversions between the toolkit's colour value and 32-bit ARGB.
Argb argbOf(const Color& c);
inline Color colorOf(Argb argb) { return Color::fromARGB32(argb); }

namespace ColorExtension {
double tone(const Color& c);
Color shiftTone(const Color& c, double delta);
QString hex(const Color& c);
inline Color opacity0(const Color& c) { return {0.0, c.r, c.g, c.b, c.space}; }
inline Color opacity10(const Color& c) { return {0.1, c.r, c.g, c.b, c.space}; }
inline Color opacity12(const Color& c) { return {0.12, c.r, c.g, c.b, c.space}; }
inline Color opacity15(const Color& c) { return {0.15, c.r, c.g, c.b, c.space}; }
inline Color opacity30(const Color& c) { return {0.3, c.r, c.g, c.b, c.space}; }
inline Color opacity38(const Color& c) { return {0.38, c.r, c.g, c.b, c.space}; }
inline Color opacity50(const Color& c) { return {0.5, c.r, c.g, c.b, c.space}; }
inline Color opacity60(const Color& c) { return {0.6, c.r, c.g, c.b, c.space}; }
inline Color opacity80(const Color& c) { return {0.8, c.r, c.g, c.b, c.space}; }
}  // namespace ColorExtension

namespace ColorSchemeExtension {
Color warning(const ColorScheme& s);
Color onWarning(const ColorScheme& s);
Color warningContainer(const ColorScheme& s);
Color onWarningContainer(const ColorScheme& s);
Color success(const ColorScheme& s);
Color onSuccess(const ColorScheme& s);
Color successContainer(const ColorScheme& s);
Color onSuccessContainer(const ColorScheme& s);
Color destructive(const ColorScheme& s);
Color alertScrim(const ColorScheme& s);
// Dark schemes with the flag get black page surfaces; anything else comes back as is.
ColorSchemePtr toPureBlack(const ColorSchemePtr& s, bool pureBlack);
}  // namespace ColorSchemeExtension

}  // namespace tessel
