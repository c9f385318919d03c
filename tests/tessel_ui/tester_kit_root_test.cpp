// The kit root on the toolkit's headless binding: a light and a dark theme, and the fade
// between them when the platform switches brightness.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/app.h"
#include "tessel_ui/theme/theme_cross_fade.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using tk::test::colorsClose;
using tk::test::fractionMatching;
using tk::test::pixelAt;

// The page: the theme's page colour over the whole view, and one unstyled text.
tk::ViewPtr page() {
  return tk::mk<tk::Builder>([](tk::BuildContext& c) -> tk::ViewPtr {
    auto fill = tk::mk<tk::ColoredBox>(Theme::of(c)->scaffoldBackgroundColor(), tk::SizedBox::expand());
    return tk::mk<tk::Stack>(tk::Views{fill, tk::mk<tk::Align>(tk::Alignment::bottomRight(), tk::mk<tk::Text>("Kestrova"))});
  });
}

class TesterKitRoot : public ::testing::Test {
 protected:
  TesselAppSettings settings() {
    ThemeDataOptions d;
    d.brightness = Brightness::dark;
    TesselAppSettings s;
    s.home = page();
    s.title = "Kestrova";
    s.theme = ThemeData::create();
    s.darkTheme = ThemeData::create(d);
    s.themeMode = ThemeMode::system;
    s.minTextScaleFactor = 0.8;
    s.maxTextScaleFactor = 1.4;
    s.glassQuality = LiquidGlassQuality::standard;
    s.stackBanners = true;
    return s;
  }
};

TEST_F(TesterKitRoot, LightAndDarkThemesWithACrossFade) {
  TesselAppSettings s = settings();
  const Color light = s.theme->scaffoldBackgroundColor();
  const Color dark = s.darkTheme->scaffoldBackgroundColor();
  const tk::Rect probe = tk::Rect::fromLTWH(10, 10, 100, 100);

  tk::test::Tester t({400, 300});
  t.pumpView(tk::mk<TesselApp>(s));
  EXPECT_GT(fractionMatching(t.renderToImage(), probe, light), 0.99);

  t.setBrightness(tk::MediaQueryData::Brightness::dark);
  t.pump();
  EXPECT_GT(fractionMatching(t.renderToImage(), probe, light, 0.02), 0.99);  // the old look first
  t.pump(tk::ms(100));
  Color mid = pixelAt(t.renderToImage(), {50, 50});
  Color expected = Color::lerp(light, dark, 0.5);
  // Colour channels only: the raster's plus blend at an opacity short-changes the alpha.
  EXPECT_NEAR(mid.r, expected.r, 0.03);
  EXPECT_NEAR(mid.g, expected.g, 0.03);
  EXPECT_NEAR(mid.b, expected.b, 0.03);
  EXPECT_GT(std::abs(mid.r - light.r), 0.2);
  EXPECT_GT(std::abs(mid.r - dark.r), 0.2);
  t.pumpAndSettle();
  EXPECT_GT(fractionMatching(t.renderToImage(), probe, dark), 0.99);

  // Back to light; with animations disabled the switch is immediate.
  t.setDisableAnimations(true);
  t.setBrightness(tk::MediaQueryData::Brightness::light);
  t.pump();
  EXPECT_GT(fractionMatching(t.renderToImage(), probe, light), 0.99);
}

TEST_F(TesterKitRoot, UnstyledTextShowsTheFallbackStyle) {
  tk::test::Tester t({400, 300});
  t.pumpView(tk::mk<TesselApp>(settings()));
  ASSERT_TRUE(t.exists(tk::test::byText("Kestrova")));
  tk::Rect r = t.globalRect(tk::test::byText("Kestrova"));
  EXPECT_GE(r.height(), 48);  // 48-pixel fallback text
  QImage img = t.renderToImage();
  EXPECT_GT(fractionMatching(img, r, colorOf(0xFFFF0000u), 0.35), 0.05);  // red glyphs
  EXPECT_GT(fractionMatching(img, r, colorOf(0xFFFFFF00u), 0.2), 0.005);  // yellow underline
}

}  // namespace
}  // namespace tessel
