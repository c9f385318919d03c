/*
 * Turns the roles of the type scale into concrete text styles, and picks fallback fonts that suit
 * the user's languages. A role indexes a fixed table, and its numbers are laid over one of the
 * theme's two base styles. For fonts, the locale list is reduced to one Han variant, which then
 * selects a family list from the platform's row.
 */
#include "tessel_ui/theme/text_style.h"

#include "platform/toolkit/painting/text_style.h"

#include "tessel_ui/theme/color_scheme.h"

namespace tessel {

namespace {
// Rows stand in the order of the AppTextStyle enumerators, because metricsOf() uses the role as
// the index; a new role needs its row at the same position. Each row holds size, line height,
// weight and emphasized weight.
constexpr AppTextStyleMetrics kScale[] = {
    {40, 44, 400, 700}, {34, 41, 400, 700}, {28, 34, 400, 700}, {24, 30, 600, 700}, {22, 28, 400, 700},
    {20, 25, 400, 600}, {17, 22, 600, 600}, {17, 22, 400, 600}, {16, 21, 400, 600}, {15, 20, 400, 600},
    {13, 18, 400, 600}, {12, 16, 400, 600}, {11, 13, 400, 600},
};
constexpr double kDisplayFrom = 20;  // the size of title3

tk::TextStyle apply(const ThemeData& theme, double size, double lineHeight, int weight) {
  // The limit is inclusive: title3 at 20 takes the display style, while headline at 17 takes the
  // body style.
  tk::TextStyle s = size >= kDisplayFrom ? theme.displayTextStyle() : theme.bodyTextStyle();
  s.fontSize = size;
  // The style's height is a multiple of the font size, so body gets 22 / 17, about 1.29. The size
  // must therefore be above zero.
  s.height = lineHeight / size;
  s.fontWeight = weight;
  s.letterSpacing = 0.0;
  return s;
}
}  // namespace

const AppTextStyleMetrics& AppTextStyles::metricsOf(AppTextStyle role) { return kScale[int(role)]; }

tk::TextStyle AppTextStyles::resolve(const ThemeData& theme, AppTextStyle role, bool emphasized) {
  const auto& s = metricsOf(role);
  return apply(theme, s.size, s.lineHeight, emphasized ? s.emphasizedWeight : s.weight);
}

tk::TextStyle AppTextStyles::custom(const ThemeData& theme, double size, double lineHeight, int weight) {
  return apply(theme, size, lineHeight, weight);
}

tk::TextStyle TextStyleExtension::toLight(const tk::TextStyle& s) {
  tk::TextStyle out = s;
  // A style without a colour stays without one, so it can still take its colour from elsewhere.
  if (out.color) out.color = ColorExtension::opacity80(*out.color);
  return out;
}

tk::TextStyle TextStyleExtension::toLighter(const tk::TextStyle& s) {
  tk::TextStyle out = s;
  if (out.color) out.color = ColorExtension::opacity60(*out.color);
  return out;
}

tk::TextStyle TextStyleExtension::toTabular(const tk::TextStyle& s) {
  tk::TextStyle out = s;
  out.tabularFigures = true;
  return out;
}

namespace {
bool isTraditional(const QLocale& l) {
  // An explicit script outranks the territory: Simplified Han in Hong Kong counts as simplified.
  if (l.script() == QLocale::TraditionalHanScript) return true;
  if (l.script() == QLocale::SimplifiedHanScript) return false;
  // QLocale already maps the deprecated region codes to their successors.
  auto t = l.territory();
  return t == QLocale::Taiwan || t == QLocale::HongKong || t == QLocale::Macau;
}

struct HanRow {
  QStringList simplified, traditional, japanese, korean;
  const QStringList& of(HanVariant v) const {
    switch (v) {
      case HanVariant::traditional: return traditional;
      case HanVariant::japanese: return japanese;
      case HanVariant::korean: return korean;
      case HanVariant::simplified: break;
    }
    return simplified;
  }
};

// The rows are function statics, so the returned pointers stay valid. Platforms without a row give
// null, and the caller then adds no Han fonts.
const HanRow* hanRowOf(TargetPlatform p) {
  static const HanRow windows{{"Microsoft YaHei UI"}, {"Microsoft JhengHei UI"}, {"Yu Gothic UI", "Meiryo UI"},
                              {"Malgun Gothic"}};
  static const HanRow macos{{"PingFang SC"}, {"PingFang TC"}, {"Hiragino Sans"}, {"Apple SD Gothic Neo"}};
  static const HanRow linux{
      {"Noto Sans CJK SC", "Noto Sans SC", "Source Han Sans SC", "WenQuanYi Micro Hei"},
      {"Noto Sans CJK TC", "Noto Sans TC", "Source Han Sans TC"},
      {"Noto Sans CJK JP", "Noto Sans JP", "Source Han Sans"},
      {"Noto Sans CJK KR", "Noto Sans KR", "Source Han Sans K"}};
  switch (p) {
    case TargetPlatform::windows: return &windows;
    case TargetPlatform::macOS: return &macos;
    case TargetPlatform::linux: return &linux;
    default: return nullptr;
  }
}
}  // namespace

// The first Chinese, Japanese or Korean locale decides and others are skipped: English, Japanese,
// Chinese gives japanese. A list with none of the three, or an empty one, gives simplified.
HanVariant hanVariantOf(const QList<QLocale>& locales) {
  for (const QLocale& l : locales) {
    switch (l.language()) {
      case QLocale::Chinese: return isTraditional(l) ? HanVariant::traditional : HanVariant::simplified;
      case QLocale::Japanese: return HanVariant::japanese;
      case QLocale::Korean: return HanVariant::korean;
      default: break;
    }
  }
  return HanVariant::simplified;
}

QStringList appFontFamilyFallback(const std::optional<QString>& fontFamily, const QList<QLocale>& locales,
                                  TargetPlatform platform) {
  QStringList out;
  SystemFont font = systemFontOf(platform);
  if (fontFamily) out << font.family;
  if (font.fallback) out << *font.fallback;
  // The Han languages share many code points, so the family listed first settles which regional
  // glyph shapes appear. That is why only one variant's list is added.
  if (const HanRow* row = hanRowOf(platform)) out << row->of(hanVariantOf(locales));
  return out;
}

}  // namespace tessel
