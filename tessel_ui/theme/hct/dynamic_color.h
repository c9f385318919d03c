/*
 * Declares the role type and the accessors for the Material roles. A Config holds functions
 * instead of fixed colours, so one DynamicColor serves many schemes: getTone evaluates them for
 * the scheme passed in, getHct adds the palette and caches the result, and getArgb converts it.
 */
#pragma once
// A colour role: a palette and a tone per scheme, with the tone adjusted to keep a
// contrast ratio against the role it is drawn on.
#include "tessel_ui/theme/hct/dynamic_scheme.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessel {

// With nearer, the pair's first role is the one closer to the background. With lighter, it is the
// lighter one, which is closer only in a light scheme.
enum class TonePolarity { nearer, lighter };

class DynamicColor;

// Two roles whose tones must stay apart. The pointers do not own the roles and must not be null,
// since getTone dereferences both.
struct ToneDeltaPair {
  const DynamicColor* first;
  const DynamicColor* second;
  // Least gap in tone, on the 0 to 100 scale.
  double delta;
  TonePolarity polarity;
  // Matters when only the farther role lands in the 50 to 60 band: true moves both out, false just
  // the farther.
  bool keepTogether;
};

class DynamicColor {
 public:
  using PaletteFn = std::function<const TonalPalettePtr&(const DynamicScheme&)>;
  using ToneFn = std::function<double(const DynamicScheme&)>;
  using RoleFn = std::function<const DynamicColor&(const DynamicScheme&)>;
  using PairFn = std::function<ToneDeltaPair(const DynamicScheme&)>;

  // An empty function switches a feature off, but palette and tone are called untested and must be
  // set.
  struct Config {
    std::string name;
    PaletteFn palette;
    ToneFn tone;
    bool isBackground = false;
    // Without it, secondBackground and contrast have no effect; a toneDeltaPair requires it.
    RoleFn background;
    RoleFn secondBackground;
    // Read as 1.0 when absent, which any two tones satisfy.
    std::optional<double> contrast;
    PairFn toneDeltaPair;
  };

  explicit DynamicColor(Config config) : s_(std::move(config)) {}
  // A copy would have a new address, and getTone finds a role's place in its pair by address.
  DynamicColor(const DynamicColor&) = delete;
  DynamicColor& operator=(const DynamicColor&) = delete;

  const std::string& name() const { return s_.name; }
  bool isBackground() const { return s_.isBackground; }
  // The role's unadjusted tone.
  double tone(const DynamicScheme& scheme) const { return s_.tone(scheme); }
  const TonalPalettePtr& palette(const DynamicScheme& scheme) const { return s_.palette(scheme); }

  Argb getArgb(const DynamicScheme& scheme) const { return getHct(scheme).argb(); }
  Hct getHct(const DynamicScheme& scheme) const;
  // The tone after contrast, pair and band adjustments.
  double getTone(const DynamicScheme& scheme) const;
  std::size_t cacheSize() const { return cache_.size(); }

  static double foregroundTone(double bgTone, double ratio);
  static bool tonePrefersLightForeground(double tone);

 private:
  Config s_;
  // At most five schemes, keyed by the scheme's serial.
  mutable std::vector<std::pair<std::uint64_t, Hct>> cache_;
};

namespace MaterialDynamicColors {
const DynamicColor& highestSurface(const DynamicScheme& s);

const DynamicColor& surface();
const DynamicColor& surfaceDim();
const DynamicColor& surfaceBright();
const DynamicColor& surfaceContainerLowest();
const DynamicColor& surfaceContainerLow();
const DynamicColor& surfaceContainer();
const DynamicColor& surfaceContainerHigh();
const DynamicColor& surfaceContainerHighest();
const DynamicColor& onSurface();
const DynamicColor& onSurfaceVariant();
const DynamicColor& outline();
const DynamicColor& outlineVariant();
const DynamicColor& shadow();
const DynamicColor& scrim();
const DynamicColor& inverseSurface();
const DynamicColor& inverseOnSurface();
const DynamicColor& inversePrimary();
const DynamicColor& primary();
const DynamicColor& onPrimary();
const DynamicColor& primaryContainer();
const DynamicColor& primaryFixed();
const DynamicColor& primaryFixedDim();
const DynamicColor& onPrimaryFixed();
const DynamicColor& onPrimaryFixedVariant();
const DynamicColor& secondary();
const DynamicColor& onSecondary();
const DynamicColor& secondaryContainer();
const DynamicColor& onSecondaryContainer();
const DynamicColor& secondaryFixed();
const DynamicColor& secondaryFixedDim();
const DynamicColor& onSecondaryFixed();
const DynamicColor& onSecondaryFixedVariant();
const DynamicColor& tertiary();
const DynamicColor& onTertiary();
const DynamicColor& tertiaryContainer();
const DynamicColor& onTertiaryContainer();
const DynamicColor& tertiaryFixed();
const DynamicColor& tertiaryFixedDim();
const DynamicColor& onTertiaryFixed();
const DynamicColor& onTertiaryFixedVariant();
const DynamicColor& error();
const DynamicColor& onError();
const DynamicColor& errorContainer();
const DynamicColor& onErrorContainer();

// All 44 roles in the order above.
const std::vector<const DynamicColor*>& allRoles();
}  // namespace MaterialDynamicColors

}  // namespace tessel
