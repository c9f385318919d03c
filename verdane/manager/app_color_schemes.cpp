#include "verdane/manager/app_color_schemes.h"

namespace ks {

tessel::ColorSchemePtr appColorScheme(const ColorSchemeKey& key) {
  static ColorSchemeCache<tessel::ColorScheme> cache([](const ColorSchemeKey& k) -> tessel::ColorScheme {
    const auto b = k.brightness == Brightness::dark ? tessel::Brightness::dark : tessel::Brightness::light;
    const auto style = static_cast<tessel::ColorStyle>(static_cast<int>(k.style));
    return *tessel::ColorSchemeExtension::toPureBlack(tessel::seededColorScheme(b, tessel::colorOf(k.seed), style),
                                                      k.pureBlack);
  });
  return cache.get(key);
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
