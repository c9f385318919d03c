#pragma once
// The kit's type scale, text-style conveniences and font fallback lists.
#include "tessel_ui/theme/theme_data.h"

#include <QLocale>
#include <QList>

namespace tk {
class BuildContext;
}

namespace tessel {

enum class AppTextStyle {
  display,
  largeTitle,
  title1,
  pageTitle,
  title2,
  title3,
  headline,
  body,
  callout,
  subheadline,
  footnote,
  caption1,
  caption2,
};

// Size and line height of one text style, in logical pixels.
struct AppTextStyleMetrics {
  double size;
  double lineHeight;
  int weight;
  int emphasizedWeight;
};

namespace AppTextStyles {
const AppTextStyleMetrics& metricsOf(AppTextStyle role);
// The concrete style of a role on top of a theme's base styles.
tk::TextStyle resolve(const ThemeData& theme, AppTextStyle role, bool emphasized = false);
tk::TextStyle custom(const ThemeData& theme, double size, double lineHeight, int weight);
// The same for the theme of a context.
tk::TextStyle of(tk::BuildContext& ctx, AppTextStyle role, bool emphasized = false);
tk::TextStyle customOf(tk::BuildContext& ctx, double size, double lineHeight, int weight);
}  // namespace AppTextStyles

namespace TextStyleExtension {
tk::TextStyle toLight(const tk::TextStyle& s);
tk::TextStyle toLighter(const tk::TextStyle& s);
tk::TextStyle toTabular(const tk::TextStyle& s);
}  // namespace TextStyleExtension

enum class HanVariant { simplified, traditional, japanese, korean };
HanVariant hanVariantOf(const QList<QLocale>& locales);

// The theme's fallback list: the UI font behind a chosen font, then the Han fonts for the
// user's languages. `locales` is the chosen locale (if any) then the system's.
QStringList appFontFamilyFallback(const std::optional<QString>& fontFamily, const QList<QLocale>& locales,
                                  TargetPlatform platform = defaultTargetPlatform());

}  // namespace tessel
