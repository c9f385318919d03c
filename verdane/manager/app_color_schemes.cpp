/*
 * Looks up the kit's cached colour schemes by the app's own key and lets app state read a colour
 * from them through the ColorSchemes interface.
 */
#include "verdane/manager/app_color_schemes.h"
#include "tessel_ui/theme/scheme_cache.h"

namespace ks {

tessel::ColorSchemePtr appColorScheme(const ColorSchemeKey& k) {
  // The style is converted by its number, so both enums must keep the same order.
  return tessel::cachedColorScheme({k.seed, k.brightness == Brightness::dark ? tessel::Brightness::dark : tessel::Brightness::light,
                                    static_cast<tessel::ColorStyle>(static_cast<int>(k.style)), k.pureBlack});
}

namespace {
class CachedColorSchemes final : public ColorSchemes {
 public:
  uint32_t surfaceContainer(const ColorSchemeKey& key) const override {
    return tessel::argbOf(appColorScheme(key)->surfaceContainer);
  }
};
}  // namespace

const ColorSchemes* appColorSchemes() {
  static const CachedColorSchemes schemes;
  return &schemes;
}

}  // namespace ks
