#pragma once
// A dynamic scheme: the source colour, the variant, the brightness and the palettes the
// colour roles draw from. Schemes have identity semantics (roles cache per scheme).
#include "tessel_ui/theme/hct/tonal_palette.h"

#include <cstdint>

namespace tessel {

enum class Variant { monochrome, tonalSpot, content };

class DynamicScheme {
 public:
  DynamicScheme(const Hct& source, Variant variant, bool isDark, TonalPalettePtr primary,
                TonalPalettePtr secondary, TonalPalettePtr tertiary, TonalPalettePtr neutral,
                TonalPalettePtr neutralVariant);
  DynamicScheme(const DynamicScheme&) = delete;
  DynamicScheme& operator=(const DynamicScheme&) = delete;

  static std::shared_ptr<const DynamicScheme> monochrome(bool isDark, const Hct& source);
  static std::shared_ptr<const DynamicScheme> tonalSpot(bool isDark, const Hct& source);
  static std::shared_ptr<const DynamicScheme> content(bool isDark, const Hct& source);
  static std::shared_ptr<const DynamicScheme> make(const Hct& source, Variant variant, bool isDark,
                                                   TonalPalettePtr primary, TonalPalettePtr secondary,
                                                   TonalPalettePtr tertiary, TonalPalettePtr neutral,
                                                   TonalPalettePtr neutralVariant);

  Argb sourceArgb() const { return source_.argb(); }
  const Hct& source() const { return source_; }
  Variant variant() const { return variant_; }
  bool isDark() const { return isDark_; }
  const TonalPalettePtr& primaryPalette() const { return primary_; }
  const TonalPalettePtr& secondaryPalette() const { return secondary_; }
  const TonalPalettePtr& tertiaryPalette() const { return tertiary_; }
  const TonalPalettePtr& neutralPalette() const { return neutral_; }
  const TonalPalettePtr& neutralVariantPalette() const { return neutralVariant_; }
  const TonalPalettePtr& errorPalette() const { return error_; }
  // Process-unique: the role caches key on it, so a freed scheme can never be confused
  // with a new one at the same address.
  std::uint64_t serial() const { return serial_; }

 private:
  Hct source_;
  Variant variant_;
  bool isDark_;
  TonalPalettePtr primary_, secondary_, tertiary_, neutral_, neutralVariant_, error_;
  std::uint64_t serial_;
};

using DynamicSchemePtr = std::shared_ptr<const DynamicScheme>;

// Dark yellow-greens are replaced by the same hue and chroma at tone 70.
Hct fixIfDisliked(const Hct& hct);
double rawTemperature(const Hct& color);
// The analogous colour a sixth of the way around the temperature wheel.
Hct analogue(const Hct& source);

}  // namespace tessel
