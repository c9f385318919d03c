/*
 * Checks theme defaults, platform rules, derived text styles, density constraints and font
 * fallback lists. A theme is created from options, and whatever is left unset is filled in from
 * its platform, brightness or colour scheme. Pointers are compared where objects must be shared or
 * distinct, and contents where only the values count. Text styles are then resolved from a theme,
 * and code text from such a style, so a font fallback set in the options passes through every
 * stage. The font tests give their locales explicitly, so the machine's own locale does not decide
 * the lists.
 */
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/code_font.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/text_style.h"

#include "tessel_ui/theme/scheme_cache.h"
#include "tessel_ui/theme/theme_data.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(ThemeData, DefaultsOnWindows) {
  ThemeDataPtr t = ThemeData::create();
  EXPECT_EQ(t->platform(), TargetPlatform::windows);
  EXPECT_EQ(t->brightness(), Brightness::light);
  EXPECT_EQ(t->colorScheme(), defaultColorScheme(Brightness::light));
  // One object per brightness for the process, whatever the app's bounded scheme cache evicts.
  for (uint32_t seed = 0xFF000001u; seed < 0xFF000001u + 70; ++seed)
    cachedColorScheme({seed, Brightness::light, ColorStyle::soft, false});
  // 70 different seeds have gone through the bounded cache by now, and the pointer is still the
  // same.
  EXPECT_EQ(ThemeData::create()->colorScheme(), t->colorScheme());
  EXPECT_NE(defaultColorScheme(Brightness::dark), t->colorScheme());
  EXPECT_EQ(defaultColorScheme(Brightness::dark), defaultColorScheme(Brightness::dark));
  // Compares through the pointers: the scheme built here is a separate object and only its content
  // has to match.
  EXPECT_EQ(*t->colorScheme(), *seededColorScheme(Brightness::light, colorOf(0xFF6750A4u), ColorStyle::soft));
  EXPECT_EQ(t->visualDensity(), VisualDensity::compact());
  EXPECT_EQ(t->tapTargetSize(), TapTargetSize::shrinkWrap);
  // A light theme takes surfaceContainer as its background, while the dark theme tested below
  // takes surface.
  EXPECT_EQ(t->scaffoldBackgroundColor(), t->colorScheme()->surfaceContainer);
  EXPECT_EQ(t->bodyTextStyle().families, QStringList{"Segoe UI"});
  EXPECT_EQ(t->displayTextStyle().families, QStringList{"Segoe UI"});
  EXPECT_EQ(t->bodyTextStyle().color, t->colorScheme()->onSurface);
  EXPECT_EQ(t->bodyTextStyle().decorationColor, t->colorScheme()->onSurface);
  EXPECT_EQ(t->bodyTextStyle().leadingDistribution, tk::TextLeadingDistribution::even);
  // The base style leaves the size open; resolving a text role supplies it.
  EXPECT_FALSE(t->bodyTextStyle().fontSize.has_value());
  EXPECT_EQ(&t->bodyTextStyle(), &t->bodyTextStyle());  // computed once
  EXPECT_FALSE(t->elevatedColorScheme());
}

TEST(ThemeData, FallbackIsOneSharedObject) {
  ThemeDataPtr a = ThemeData::fallback();
  EXPECT_EQ(a, ThemeData::fallback());
  // Each create call makes a new theme, even from equal options, and scopes that compare themes by
  // identity see that as a change.
  EXPECT_NE(a, ThemeData::create());  // identity, not content
  EXPECT_EQ(a->platform(), TargetPlatform::windows);
  EXPECT_EQ(a->visualDensity(), VisualDensity::compact());
}

TEST(ThemeData, DarkDefaultsShareOneScheme) {
  ThemeDataOptions o;
  o.brightness = Brightness::dark;
  ThemeDataPtr a = ThemeData::create(o), b = ThemeData::create(o);
  EXPECT_EQ(a->colorScheme(), b->colorScheme());
  EXPECT_EQ(a->brightness(), Brightness::dark);
  EXPECT_EQ(a->scaffoldBackgroundColor(), a->colorScheme()->surface);
  EXPECT_EQ(a->iconTheme().color, tk::colors::white);
  EXPECT_EQ(ThemeData::create()->iconTheme().color, colorOf(0xDD000000u));
  EXPECT_FALSE(a->iconTheme().size.has_value());
}

TEST(ThemeData, PlatformRules) {
  struct Case { TargetPlatform p; VisualDensity d; TapTargetSize t; QString body; QString display; };
  // The first three platforms use standard density and padded tap targets, the last three compact
  // density and shrink-wrapped ones. A new platform has to be placed in one of these groups.
  const Case cases[] = {
      {TargetPlatform::iOS, VisualDensity::standard(), TapTargetSize::padded, "CupertinoSystemText", "CupertinoSystemDisplay"},
      {TargetPlatform::android, VisualDensity::standard(), TapTargetSize::padded, "Roboto", "Roboto"},
      {TargetPlatform::fuchsia, VisualDensity::standard(), TapTargetSize::padded, "Roboto", "Roboto"},
      {TargetPlatform::macOS, VisualDensity::compact(), TapTargetSize::shrinkWrap, ".AppleSystemUIFont", ".AppleSystemUIFont"},
      {TargetPlatform::linux, VisualDensity::compact(), TapTargetSize::shrinkWrap, "Roboto", "Roboto"},
      {TargetPlatform::windows, VisualDensity::compact(), TapTargetSize::shrinkWrap, "Segoe UI", "Segoe UI"},
  };
  for (const auto& c : cases) {
    ThemeDataOptions o;
    o.platform = c.p;
    ThemeDataPtr t = ThemeData::create(o);
    // Adds the platform's number to a failure message, since the loop shares its checks among all
    // rows.
    SCOPED_TRACE(int(c.p));
    EXPECT_EQ(t->visualDensity(), c.d);
    EXPECT_EQ(t->tapTargetSize(), c.t);
    EXPECT_EQ(t->bodyTextStyle().families->first(), c.body);
    EXPECT_EQ(t->displayTextStyle().families->first(), c.display);
  }
}

TEST(ThemeData, LinuxFallbackListAndExplicitLists) {
  const QStringList linuxList{"Ubuntu", "Cantarell", "DejaVu Sans", "Liberation Sans", "Arial"};
  ThemeDataOptions o;
  o.platform = TargetPlatform::linux;
  o.fontFamily = "Inter";
  // With no fallback given, Linux puts its own list behind the chosen family.
  EXPECT_EQ(*ThemeData::create(o)->bodyTextStyle().families, QStringList{"Inter"} + linuxList);
  // An empty list is not the same as an unset one: it switches the Linux defaults off and leaves
  // only the chosen family.
  o.fontFamilyFallback = QStringList{};
  EXPECT_EQ(*ThemeData::create(o)->bodyTextStyle().families, QStringList{"Inter"});
  o.platform = TargetPlatform::windows;
  o.fontFamilyFallback = QStringList{"Microsoft YaHei UI"};
  EXPECT_EQ(*ThemeData::create(o)->bodyTextStyle().families, (QStringList{"Inter", "Microsoft YaHei UI"}));
}

TEST(ThemeData, CopyWith) {
  ThemeDataOptions o;
  o.scaffoldBackgroundColor = tk::colors::red;
  o.fontFamily = "Inter";
  o.elevatedColorScheme = defaultColorScheme(Brightness::dark);
  ThemeDataPtr base = ThemeData::create(o);
  const ColorSchemePtr& dark = defaultColorScheme(Brightness::dark);

  // A new scheme without a background drops the explicit red and derives the background afresh, by
  // the dark rule. The font family and the elevated scheme do not depend on it and carry over.
  ThemeDataPtr withScheme = base->copyWith({.colorScheme = dark});
  EXPECT_EQ(withScheme->scaffoldBackgroundColor(), dark->surface);
  EXPECT_EQ(withScheme->fontFamily(), QString("Inter"));
  EXPECT_EQ(withScheme->elevatedColorScheme(), dark);
  EXPECT_EQ(withScheme->bodyTextStyle().color, dark->onSurface);  // computed afresh

  // The scheme is not replaced here, so the explicit red survives the copy.
  ThemeDataPtr withDensity = base->copyWith({.visualDensity = VisualDensity::standard()});
  EXPECT_EQ(withDensity->scaffoldBackgroundColor(), tk::colors::red);
  EXPECT_EQ(withDensity->visualDensity(), VisualDensity::standard());
  EXPECT_EQ(withDensity->colorScheme(), base->colorScheme());

  // A background passed together with the scheme wins over the derived one.
  ThemeDataPtr both = base->copyWith({.colorScheme = dark, .scaffoldBackgroundColor = tk::colors::blue});
  EXPECT_EQ(both->scaffoldBackgroundColor(), tk::colors::blue);
  // Even a copy without changes is a new object, so it would notify readers of a theme scope.
  EXPECT_NE(base->copyWith({}), base);
}

TEST(ThemeData, EstimateBrightness) {
  EXPECT_EQ(ThemeData::estimateBrightnessForColor(tk::colors::white), Brightness::light);
  EXPECT_EQ(ThemeData::estimateBrightnessForColor(tk::colors::black), Brightness::dark);
  EXPECT_EQ(ThemeData::estimateBrightnessForColor(colorOf(0xFFFFCC00u)), Brightness::light);
  EXPECT_EQ(ThemeData::estimateBrightnessForColor(colorOf(0xFF007AFFu)), Brightness::dark);
  // The boundary: (L + 0.05)^2 = 0.15 at L of about 0.337 (grey 0x9E is above, 0x9C below).
  EXPECT_EQ(ThemeData::estimateBrightnessForColor(colorOf(0xFF9E9E9Eu)), Brightness::light);
  // 0x9E has L of about 0.342, and 0.392 squared is 0.154, just over the limit. 0x9C has about
  // 0.332, and 0.382 squared is 0.146, just under.
  EXPECT_EQ(ThemeData::estimateBrightnessForColor(colorOf(0xFF9C9C9Cu)), Brightness::dark);
}

TEST(VisualDensity, EffectiveConstraints) {
  struct Case { double minW, maxW, expectMinW; };
  // Compact density takes 8 off each minimum but does not go below 0: 48 becomes 40 and 4 becomes
  // 0. The maximum stays as given. The last row starts with a minimum above its maximum and still
  // yields 105 - 8 = 97.
  const Case cases[] = {{4, 100, 0}, {48, 100, 40}, {0, 100, 0}, {100, 100, 92}, {105, 100, 97}};
  for (const auto& c : cases) {
    tk::BoxConstraints in{c.minW, c.maxW, c.minW, c.maxW};
    tk::BoxConstraints out = VisualDensity::compact().effectiveConstraints(in);
    EXPECT_EQ(out.minWidth, c.expectMinW);
    EXPECT_EQ(out.minHeight, c.expectMinW);
    EXPECT_EQ(out.maxWidth, c.maxW);
    EXPECT_EQ(out.maxHeight, c.maxW);
  }
  EXPECT_EQ(VisualDensity::standard().effectiveConstraints({48, 100, 48, 100}).minWidth, 48);
  EXPECT_EQ(VisualDensity::compact().baseSizeAdjustment(), tk::Offset(-8, -8));
}

TEST(AppTextStyle, ScaleAndBases) {
  ThemeDataOptions o;
  o.platform = TargetPlatform::iOS;  // the only platform whose two bases differ
  ThemeDataPtr t = ThemeData::create(o);
  struct Case { AppTextStyle role; double size, height; int weight, emphasized; bool display; };
  // The height is a multiple of the font size, written as line height over size, so body is a 22
  // line at size 17. The last column says which base family applies: the roles of size 20 and up
  // use the display family.
  const Case cases[] = {
      {AppTextStyle::display, 40, 44.0 / 40, 400, 700, true},   {AppTextStyle::largeTitle, 34, 41.0 / 34, 400, 700, true},
      {AppTextStyle::title1, 28, 34.0 / 28, 400, 700, true},    {AppTextStyle::pageTitle, 24, 30.0 / 24, 600, 700, true},
      {AppTextStyle::title2, 22, 28.0 / 22, 400, 700, true},    {AppTextStyle::title3, 20, 25.0 / 20, 400, 600, true},
      {AppTextStyle::headline, 17, 22.0 / 17, 600, 600, false}, {AppTextStyle::body, 17, 22.0 / 17, 400, 600, false},
      {AppTextStyle::callout, 16, 21.0 / 16, 400, 600, false},  {AppTextStyle::subheadline, 15, 20.0 / 15, 400, 600, false},
      {AppTextStyle::footnote, 13, 18.0 / 13, 400, 600, false}, {AppTextStyle::caption1, 12, 16.0 / 12, 400, 600, false},
      {AppTextStyle::caption2, 11, 13.0 / 11, 400, 600, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.role));
    tk::TextStyle s = AppTextStyles::resolve(*t, c.role);
    // The third argument asks for the emphasized form, which may change the weight but not the
    // size. For headline both weights are 600.
    tk::TextStyle e = AppTextStyles::resolve(*t, c.role, true);
    EXPECT_EQ(s.fontSize, c.size);
    EXPECT_DOUBLE_EQ(*s.height, c.height);
    EXPECT_EQ(s.fontWeight, c.weight);
    EXPECT_EQ(e.fontWeight, c.emphasized);
    EXPECT_EQ(s.letterSpacing, 0.0);
    EXPECT_EQ(e.fontSize, s.fontSize);
    EXPECT_EQ(s.families->first(), c.display ? "CupertinoSystemDisplay" : "CupertinoSystemText");
    EXPECT_EQ(s.color, t->colorScheme()->onSurface);
  }
  // The switch to the display family happens at exactly 20; 19.9 still gets the text family.
  EXPECT_EQ(AppTextStyles::custom(*t, 20, 20, 600).families->first(), "CupertinoSystemDisplay");
  EXPECT_EQ(AppTextStyles::custom(*t, 19.9, 20, 600).families->first(), "CupertinoSystemText");
  tk::TextStyle nav = AppTextStyles::custom(*t, 10, 12, 500);
  // The line height is passed as a length and stored as a ratio: 12 / 10 = 1.2.
  EXPECT_DOUBLE_EQ(*nav.height, 1.2);
  EXPECT_EQ(nav.fontWeight, 500);
}

TEST(TextStyleExtension, LightLighterTabular) {
  tk::TextStyle s;
  s.color = colorOf(0x40123456u);
  // The alpha is set, not multiplied: the colour starts at 0x40, about 0.25, and scaling it would
  // give about 0.2 instead of 0.8.
  EXPECT_DOUBLE_EQ(TextStyleExtension::toLight(s).color->a, 0.8);
  EXPECT_DOUBLE_EQ(TextStyleExtension::toLighter(s).color->a, 0.6);
  EXPECT_EQ(TextStyleExtension::toLighter(s).color->r, s.color->r);
  tk::TextStyle none;
  // Without a colour there is no alpha to change, and the style must not gain a colour from the
  // call.
  EXPECT_FALSE(TextStyleExtension::toLighter(none).color.has_value());
  EXPECT_FALSE(TextStyleExtension::toLight(none).color.has_value());
  EXPECT_EQ(TextStyleExtension::toTabular(s).tabularFigures, true);
}

// Keeps the given order, which matters because the list is read as a ranking of preferences.
QList<QLocale> locales(std::initializer_list<const char*> names) {
  QList<QLocale> out;
  for (const char* n : names) out << QLocale(QString::fromLatin1(n));
  return out;
}

TEST(FontFallback, HanVariantOfLocaleLists) {
  struct Case { QList<QLocale> list; HanVariant expected; };
  // The first locale that implies a Han variant decides: fr-FR is passed over for zh-HK, and zh-CN
  // beats the zh-TW behind it. A written script outranks the territory, so zh-Hans-HK is
  // simplified. An empty list, or one with no such locale, gives simplified.
  const Case cases[] = {
      {locales({"fr-FR", "zh-HK"}), HanVariant::traditional}, {locales({"zh-Hans-HK"}), HanVariant::simplified},
      {locales({"zh-TW", "ja-JP"}), HanVariant::traditional}, {locales({"de-DE"}), HanVariant::simplified},
      {{}, HanVariant::simplified},                           {locales({"zh-Hant"}), HanVariant::traditional},
      {locales({"zh-MO"}), HanVariant::traditional},          {locales({"zh-CN", "zh-TW"}), HanVariant::simplified},
      {locales({"en-US", "ko-KR"}), HanVariant::korean},      {locales({"iw", "ja"}), HanVariant::japanese},
  };
  for (const auto& c : cases) EXPECT_EQ(hanVariantOf(c.list), c.expected);
}

TEST(FontFallback, AppFallbackLists) {
  // With no chosen family the platform's own font is already the primary one, so the Windows list
  // holds just the Han face.
  EXPECT_EQ(appFontFamilyFallback(std::nullopt, locales({"en-US"})), QStringList{"Microsoft YaHei UI"});
  // A chosen family takes the primary place, so the platform font leads the fallbacks, ahead of
  // the Japanese faces.
  EXPECT_EQ(appFontFamilyFallback(QString("Inter"), locales({"ja-JP"})),
            (QStringList{"Segoe UI", "Yu Gothic UI", "Meiryo UI"}));
  EXPECT_EQ(appFontFamilyFallback(QString("Inter"), locales({"zh-TW"}), TargetPlatform::macOS),
            (QStringList{".AppleSystemUIFont", "PingFang TC"}));
  // Linux names its general fonts even without a chosen family, and the Korean faces follow them.
  EXPECT_EQ(appFontFamilyFallback(std::nullopt, locales({"ko"}), TargetPlatform::linux),
            (QStringList{"Ubuntu", "Cantarell", "DejaVu Sans", "Liberation Sans", "Arial", "Noto Sans CJK KR",
                         "Noto Sans KR", "Source Han Sans K"}));
  // Android gets no Han faces, whatever the locale.
  EXPECT_EQ(appFontFamilyFallback(QString("Inter"), locales({"ko"}), TargetPlatform::android),
            QStringList{"Roboto"});
}

// The code font replaces only the family: the theme's Han fallbacks stay, behind the monospace
// faces (which draw no Han letters) and before the generic family (which may pick any).
TEST(FontFallback, CodeTextKeepsTheThemesFallbackFamilies) {
  struct Case {
    std::optional<QStringList> families;
    QStringList expected;
  };
  const Case cases[] = {
      {QStringList{"Segoe UI", "Microsoft JhengHei UI"},
       {"JetBrainsMono", "Consolas", "DejaVu Sans Mono", "Microsoft JhengHei UI", "monospace"}},
      {QStringList{"Segoe UI"}, {"JetBrainsMono", "Consolas", "DejaVu Sans Mono", "monospace"}},
      {std::nullopt, {"JetBrainsMono", "Consolas", "DejaVu Sans Mono", "monospace"}},
  };
  for (const Case& c : cases) {
    tk::TextStyle s;
    s.families = c.families;
    s.fontSize = 13;
    const tk::TextStyle code = FontFamilyTextStyle::toJetBrainsMono(s);
    EXPECT_EQ(code.families, std::optional<QStringList>(c.expected));
    EXPECT_EQ(code.fontSize, s.fontSize);
  }
  // Through a theme: the Traditional Chinese reader's fallback reaches the code text.
  ThemeDataOptions options;
  options.fontFamilyFallback = QStringList{"Microsoft JhengHei UI"};
  auto theme = ThemeData::create(options);
  // The fallback set in the options has to survive two steps, from the theme's base style to the
  // footnote role and from there to the code font.
  const tk::TextStyle code = FontFamilyTextStyle::toJetBrainsMono(AppTextStyles::resolve(*theme, AppTextStyle::footnote));
  ASSERT_TRUE(code.families);
  EXPECT_TRUE(code.families->contains(QStringLiteral("Microsoft JhengHei UI")));
  // The theme's primary family must be gone; left in the list, it could draw code text in a
  // proportional face.
  EXPECT_FALSE(code.families->contains(QStringLiteral("Segoe UI")));
}

}  // namespace
}  // namespace tessel
