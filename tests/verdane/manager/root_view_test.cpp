// The kit root: the pages see the theme the settings make (primary colour, colour style, pure
// black, font family) from the next frame on, the theme mode alone reuses both themes, banners
// start below the overlay top offset, and the stored language picks the catalogue.
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/emoji_text.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/emoji_font.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "platform/toolkit/testing/finders.h"
#include "tessel_ui/overlays/banner.h"
#include "tests/verdane/ui/app_harness.h"
#include "verdane/l10n/l10n.h"
#include "verdane/manager/root_view.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/view_navigation.h"
#include <gtest/gtest.h>

using namespace ks;
using tk::test::Tester;

namespace {

// Shows the page's theme (the kit root fades between themes, hence the settling): a primary block with text on the page surface, and remembers it.
class ThemeProbe : public tk::StatelessView {
 public:
  explicit ThemeProbe(tessel::ThemeDataPtr* seen) : seen(seen) {}
  tessel::ThemeDataPtr* seen;
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    *seen = tessel::Theme::of(ctx);
    const tessel::ColorScheme& s = *(*seen)->colorScheme();
    tk::TextStyle style = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::title3);
    style.color = s.onPrimary;
    auto label = tk::mk<tk::Center>(tk::mk<tk::Text>(QStringLiteral("Aa Kestrova"), style));
    return tk::mk<tk::ColoredBox>(
        s.surface, tk::mk<tk::Center>(tk::mk<tk::SizedBox>(200, 60, tk::mk<tk::ColoredBox>(s.primary, label))));
  }
};

class RootViewTest : public ::testing::Test {
 protected:
  void show() {
    RootPages pages;
    pages.home = [this] { return tk::mk<ThemeProbe>(&seen); };
    tester.pumpView(tk::mk<tk::ProviderScope>(buildAppRoot(pages), &root));
    settle();
  }
  void settle() {
    tester.pump();
    tester.pumpAndSettle();
  }
  void setTheme(const std::function<void(ThemeProps&)>& change) {
    ThemeProps t = root.read(themeSettingProvider);
    change(t);
    root.notifier(themeSettingProvider)->setState(t);
    settle();
  }
  // The scheme the settings ask for, built the way the kit builds it.
  static tessel::ColorScheme expected(tessel::Brightness b, uint32_t seed, tessel::ColorStyle style, bool pureBlack) {
    return *tessel::ColorSchemeExtension::toPureBlack(tessel::seededColorScheme(b, tessel::colorOf(seed), style),
                                                      pureBlack);
  }

  sc::Container root;
  tessel::ThemeDataPtr seen;
  Tester tester{{480, 320}};
};

}  // namespace

TEST_F(RootViewTest, EachThemeSettingReachesThePages) {
  struct Case {
    const char* name;
    std::function<void(ThemeProps&)> change;
    tessel::Brightness brightness;
    uint32_t seed;
    tessel::ColorStyle style;
    bool pureBlack;
    std::optional<QString> font;
  };
  const uint32_t factory = 0xFF007AFF;
  const Case cases[] = {
      {"primary colour", [](ThemeProps& t) { t.primaryColor = 0xFFFF2D55; }, tessel::Brightness::light, 0xFFFF2D55,
       tessel::ColorStyle::vivid, false, {}},
      {"colour style", [](ThemeProps& t) { t.colorStyle = ColorStyle::monochrome; }, tessel::Brightness::light,
       factory, tessel::ColorStyle::monochrome, false, {}},
      {"pure black", [](ThemeProps& t) { t.themeMode = ThemeMode::dark; t.pureBlack = true; },
       tessel::Brightness::dark, factory, tessel::ColorStyle::vivid, true, {}},
      {"font family", [](ThemeProps& t) { t.fontFamily = QStringLiteral("Noto Serif"); }, tessel::Brightness::light,
       factory, tessel::ColorStyle::vivid, false, QStringLiteral("Noto Serif")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show();
    setTheme([](ThemeProps& t) { t = ThemeProps{}; t.primaryColor = 0xFF007AFF; t.themeMode = ThemeMode::light; });
    const tessel::ThemeDataPtr before = seen;
    setTheme(c.change);
    ASSERT_TRUE(seen);
    EXPECT_NE(seen, before);
    EXPECT_EQ(*seen->colorScheme(), expected(c.brightness, c.seed, c.style, c.pureBlack));
    EXPECT_EQ(seen->fontFamily(), c.font);
    if (c.font) {
      ASSERT_TRUE(seen->fontFamilyFallback());
      EXPECT_FALSE(seen->fontFamilyFallback()->contains(*c.font));
    }
  }
}

TEST_F(RootViewTest, ThemeModeAloneReusesBothThemes) {
  show();
  setTheme([](ThemeProps& t) { t.primaryColor = 0xFF34C759; t.themeMode = ThemeMode::light; });
  const tessel::ThemeDataPtr light = seen;
  setTheme([](ThemeProps& t) { t.themeMode = ThemeMode::dark; });
  const tessel::ThemeDataPtr dark = seen;
  ASSERT_TRUE(dark->elevatedColorScheme());
  setTheme([](ThemeProps& t) { t.themeMode = ThemeMode::light; });
  EXPECT_EQ(seen, light);
  setTheme([](ThemeProps& t) { t.themeMode = ThemeMode::dark; });
  EXPECT_EQ(seen, dark);
}

// The cached themes carry the Han fonts of the system's languages: a locale list that changes only
// in its script (Traditional to Simplified in Hong Kong) gives the next build the other fonts.
TEST_F(RootViewTest, ASystemLocaleOfAnotherScriptChangesTheHanFonts) {
  const QLocale traditional(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::HongKong);
  const QLocale simplified(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::HongKong);
  tester.binding().platform().setLocales({traditional});
  show();
  setTheme([](ThemeProps& t) { t.themeMode = ThemeMode::light; });
  ASSERT_TRUE(seen && seen->fontFamilyFallback());
  EXPECT_EQ(*seen->fontFamilyFallback(), tessel::appFontFamilyFallback(std::nullopt, {traditional}));
  tester.binding().platform().setLocales({simplified});
  setTheme([](ThemeProps& t) { t.themeMode = ThemeMode::dark; });
  setTheme([](ThemeProps& t) { t.themeMode = ThemeMode::light; });
  ASSERT_TRUE(seen && seen->fontFamilyFallback());
  EXPECT_EQ(*seen->fontFamilyFallback(), tessel::appFontFamilyFallback(std::nullopt, {simplified}));
  EXPECT_NE(tessel::appFontFamilyFallback(std::nullopt, {traditional}),
            tessel::appFontFamilyFallback(std::nullopt, {simplified}));
}

TEST_F(RootViewTest, PicturesFollowTheChosenColour) {
  const uint32_t pink = 0xFFFF2D55;
  for (const auto& [mode, brightness, name] :
       {std::tuple{ThemeMode::light, tessel::Brightness::light, "root-theme-pink-light"},
        std::tuple{ThemeMode::dark, tessel::Brightness::dark, "root-theme-pink-dark"}}) {
    SCOPED_TRACE(name);
    show();
    setTheme([mode = mode](ThemeProps& t) { t.primaryColor = 0xFFFF2D55; t.themeMode = mode; });
    const QImage shot = tester.renderToImage();
    ks::testing::saveToGallery(shot, name);
    const tessel::ColorScheme want = expected(brightness, pink, tessel::ColorStyle::vivid, false);
    EXPECT_EQ(tk::test::pixelAt(shot, {20, 20}).toARGB32(), want.surface.toARGB32());
    EXPECT_EQ(tk::test::pixelAt(shot, {150, 140}).toARGB32(), want.primary.toARGB32());
  }
}

namespace {

// The share of the picture's pixels in a strong red (the rising sun of the Japanese flag).
double redShare(const QImage& img) {
  int red = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() > 170 && c.green() < 90 && c.blue() < 90) ++red;
    }
  return double(red) / (img.width() * img.height());
}

}  // namespace

// A flag draws in colour: start-up points the kit's emoji family at the desktop's colour emoji
// font and the root hands the kit that family, both for the kit's emoji text and the plain text
// that falls back on it; without the family the emoji font still serves the fallback.
TEST_F(RootViewTest, FlagsDrawInColour) {
  ASSERT_EQ(tessel::registerEmojiFont(), QStringLiteral("Noto Color Emoji")) << "fonts-noto-color-emoji is missing";
  static const QRegularExpression flags(QStringLiteral("\\p{Regional_Indicator}{2}"));
  for (const bool emojiText : {true, false}) {
    SCOPED_TRACE(emojiText ? "emoji text" : "plain text");
    RootPages pages;
    pages.emojiPattern = std::shared_ptr<const QRegularExpression>(&flags, [](const QRegularExpression*) {});
    pages.home = [emojiText]() -> tk::ViewPtr {
      tk::TextStyle style;
      style.fontSize = 64;
      style.color = tk::Color::fromARGB32(0xFF000000);
      const QString text = QStringLiteral("\U0001F1EF\U0001F1F5");
      tk::ViewPtr shown;
      if (emojiText) {
        auto t = tk::mk<tessel::EmojiText>(text);
        t->style = style;
        shown = t;
      } else {
        shown = tk::mk<tk::Text>(text, style);
      }
      return tk::mk<tk::ColoredBox>(tk::Color::fromARGB32(0xFFFFFFFF), tk::mk<tk::Center>(shown));
    };
    tester.pumpView(tk::mk<tk::ProviderScope>(buildAppRoot(pages), &root));
    settle();
    const QImage img = tester.renderToImage();
    ks::testing::saveToGallery(img, QStringLiteral("root-flag-%1").arg(emojiText ? "emoji-text" : "text"));
    EXPECT_GT(redShare(img), 0.002);
  }
}

namespace {

// Remembers the banner host above the page.
class BannerProbe : public tk::StatelessView {
 public:
  explicit BannerProbe(tessel::BannerHostState** host) : host(host) {}
  tessel::BannerHostState** host;
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    *host = tessel::BannerHost::maybeOf(ctx);
    return tk::SizedBox::expand();
  }
};
}  // namespace

// Banners start below the overlay top offset, clear of the window header's caption buttons and the
// pages' bars.
TEST_F(RootViewTest, BannersStartBelowTheOverlayTopOffset) {
  tessel::BannerHostState* host = nullptr;
  RootPages pages;
  pages.home = [&host] { return tk::mk<BannerProbe>(&host); };
  tester.pumpView(tk::mk<tk::ProviderScope>(buildAppRoot(pages), &root));
  settle();
  ASSERT_NE(host, nullptr);
  host->show(QStringLiteral("Profile updated"), tessel::BannerLevel::success);
  settle();
  ASSERT_TRUE(tester.exists(tk::test::byText("Profile updated")));
  EXPECT_GE(tester.globalRect(tk::test::byText("Profile updated")).top, root.read(overlayTopOffsetProvider));
}

namespace {
// Remembers the catalogue the pages get.
class CatalogueProbe : public tk::StatelessView {
 public:
  explicit CatalogueProbe(QString* seen) : seen(seen) {}
  QString* seen;
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    const AppLocalizations* texts = tk::Localizations::of<AppLocalizations>(ctx);
    *seen = texts ? texts->localeName() : QString();
    return tk::SizedBox::shrink();
  }
};
}  // namespace

// The stored language picks the catalogue the way the app resolves its languages: Traditional
// Chinese only for the region TW, every other Chinese as Simplified, anything unknown as English.
TEST_F(RootViewTest, TheStoredLanguageShowsTheCatalogueTheAppResolvesItTo) {
  QString seen;
  RootPages pages;
  pages.home = [&seen] { return tk::mk<CatalogueProbe>(&seen); };
  tester.pumpView(tk::mk<tk::ProviderScope>(buildAppRoot(pages), &root));
  settle();
  struct Case {
    const char* stored;
    const char* catalogue;
  };
  const Case cases[] = {{"zh_HK", "zh"},      {"zh_MO", "zh"}, {"zh_Hant", "zh"}, {"zh", "zh"},
                        {"zh_TW", "zh_TW"},   {"zh_Hant_TW", "zh_TW"},          {"en_GB", "en"},
                        {"ru_RU", "ru"},      {"de", "en"},    {"", "en"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    AppSettingProps a = root.read(appSettingProvider);
    a.locale = QString::fromLatin1(c.stored);
    root.notifier(appSettingProvider)->setState(a);
    settle();
    EXPECT_EQ(seen.toStdString(), c.catalogue);
  }
}
