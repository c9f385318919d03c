#include "verdane/providers/view_colors.h"
#include "verdane/common/panel/panel_kind.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/setup_params.h"

namespace ks {

std::optional<uint32_t> effectivePrimaryColor(sc::Ref ref) {
  const std::optional<int64_t> theme =
      ref.watch(sc::select(themeSettingProvider, [](const ThemeProps& t) { return t.primaryColor; }));
  const std::optional<QString> remote = ref.watch(sc::select(
      remoteConfigProvider, [](const std::optional<RemoteConfig>& r) -> std::optional<QString> {
        if (!r) return std::nullopt;
        return r->primaryColor;
      }));
  const std::optional<uint32_t> themePrimary = theme ? std::optional(uint32_t(*theme)) : std::nullopt;
  return panel::resolveEffectivePrimaryColor(remote, themePrimary);
}

Brightness currentBrightness(sc::Ref ref) {
  const ThemeMode mode = ref.watch(sc::select(themeSettingProvider, [](const ThemeProps& t) { return t.themeMode; }));
  switch (mode) {
    case ThemeMode::dark:
      return Brightness::dark;
    case ThemeMode::light:
      return Brightness::light;
    case ThemeMode::system:
      break;
  }
  return ref.watch(systemBrightnessProvider);
}

ColorSchemeKey colorSchemeKeyOf(const ColorSchemeRequest& request, const DynamicColors& dynamic,
                                const std::optional<uint32_t>& effective, ColorStyle style, bool themePureBlack) {
  ColorSchemeKey key;
  const std::optional<uint32_t> systemSeed =
      request.brightness == Brightness::light ? dynamic.lightSeed : dynamic.darkSeed;
  key.seed = request.color.value_or(effective.value_or(systemSeed.value_or(dynamic.accentColor)));
  key.brightness = request.brightness;
  key.style = style;
  key.pureBlack = request.pureBlack.value_or(themePureBlack);
  return key;
}

namespace {
struct SchemeTheme {
  ColorStyle style = ColorStyle::vivid;
  bool pureBlack = false;
  KS_RECORD(SchemeTheme, KS_F(style), KS_F(pureBlack))
};
}  // namespace

ColorSchemeKey genColorSchemeKey(sc::Ref ref, ColorSchemeRequest request) {
  const SchemeTheme theme = ref.watch(
      sc::select(themeSettingProvider, [](const ThemeProps& t) { return SchemeTheme{t.colorStyle, t.pureBlack}; }));
  return colorSchemeKeyOf(request, ref.watch(dynamicColorProvider), ref.watch(effectivePrimaryColorProvider),
                          theme.style, theme.pureBlack);
}

const ColorSchemes* noColorSchemes(sc::Ref) { return nullptr; }

WindowBlurRequest windowBlurRequest(sc::Ref ref) {
  WindowBlurRequest r;
  r.enabled = ref.watch(sc::select(themeSettingProvider, [](const ThemeProps& t) { return t.sidebarBlur; }));
  r.brightness = ref.watch(currentBrightnessProvider);
  ColorSchemeRequest request;
  request.brightness = r.brightness;
  const ColorSchemeKey key = ref.watch(genColorSchemeProvider(request));
  if (const ColorSchemes* schemes = ref.read(colorSchemesProvider)) r.tint = schemes->surfaceContainer(key);
  return r;
}

}  // namespace ks
