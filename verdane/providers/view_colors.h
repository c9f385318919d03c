#pragma once
// Which colours the app is drawn with: the seed in force (the user's colour, the operator's brand
// colour, or the system's), the brightness, and the window's blur. The kit generates the scheme of
// a key and keeps the generated schemes in its one cache, because generating one is costly.
#include "platform/state/container.h"
#include "verdane/models/app/app_state.h"
#include <memory>

namespace ks {

// The system's accent and palette seeds; start-up writes them once.
struct DynamicColors {
  uint32_t accentColor = 0xFF007AFF;
  std::optional<uint32_t> darkSeed;
  std::optional<uint32_t> lightSeed;
  KS_RECORD(DynamicColors, KS_F(accentColor), KS_F(darkSeed), KS_F(lightSeed))
};
class DynamicColor final : public sc::Notifier<DynamicColors> {
 public:
  DynamicColors build(sc::Ref) override { return {}; }
};
inline constexpr sc::NotifierProvider<DynamicColor> dynamicColorProvider{"dynamicColorProvider", sc::keepAlive};

// The user's primary colour, or the operator's when the user kept the factory one; none: follow
// the system.
std::optional<uint32_t> effectivePrimaryColor(sc::Ref ref);
inline constexpr sc::Provider<std::optional<uint32_t>> effectivePrimaryColorProvider{
    "effectivePrimaryColorProvider", sc::autoDispose, &effectivePrimaryColor};

Brightness currentBrightness(sc::Ref ref);
inline constexpr sc::Provider<Brightness> currentBrightnessProvider{"currentBrightnessProvider", sc::autoDispose,
                                                                    &currentBrightness};

// What one scheme is generated from.
struct ColorSchemeKey {
  uint32_t seed = 0;
  Brightness brightness = Brightness::light;
  ColorStyle style = ColorStyle::vivid;
  bool pureBlack = false;
  KS_RECORD(ColorSchemeKey, KS_F(seed), KS_F(brightness), KS_F(style), KS_F(pureBlack))
};
// A scheme asked for: a brightness, and optionally a colour and a pure-black choice of its own.
struct ColorSchemeRequest {
  static constexpr int ksPositional = 1;
  Brightness brightness = Brightness::light;
  std::optional<uint32_t> color;
  std::optional<bool> pureBlack;
  KS_RECORD(ColorSchemeRequest, KS_F(brightness), KS_F(color), KS_F(pureBlack))
};
// The seed: the asked colour, else the effective primary, else the system seed of the
// brightness, else the system accent.
ColorSchemeKey colorSchemeKeyOf(const ColorSchemeRequest& request, const DynamicColors& dynamic,
                                const std::optional<uint32_t>& effective, ColorStyle style, bool themePureBlack);
ColorSchemeKey genColorSchemeKey(sc::Ref ref, ColorSchemeRequest request);
inline constexpr sc::ProviderFamily<ColorSchemeKey, ColorSchemeRequest> genColorSchemeProvider{
    "genColorSchemeProvider", sc::autoDispose, &genColorSchemeKey};

// The colours of generated schemes that app state needs; the kit implements it over its cache.
class ColorSchemes {
 public:
  virtual ~ColorSchemes() = default;
  virtual uint32_t surfaceContainer(const ColorSchemeKey& key) const = 0;
};
const ColorSchemes* noColorSchemes(sc::Ref ref);
inline constexpr sc::Provider<const ColorSchemes*> colorSchemesProvider{"colorSchemesProvider", sc::keepAlive,
                                                                        &noColorSchemes};

// What the window container asks of the native window.
struct WindowBlurRequest {
  Brightness brightness = Brightness::light;
  bool enabled = false;
  uint32_t tint = 0;  // the surface-container colour of the scheme in force
  KS_RECORD(WindowBlurRequest, KS_F(brightness), KS_F(enabled), KS_F(tint))
};
WindowBlurRequest windowBlurRequest(sc::Ref ref);
inline constexpr sc::Provider<WindowBlurRequest> windowBlurRequestProvider{"windowBlurRequestProvider",
                                                                           sc::autoDispose, &windowBlurRequest};

}  // namespace ks
