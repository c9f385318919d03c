// The kit root on the toolkit's headless binding: a light and a dark theme, the fade between
// them when the platform switches brightness, and the scroll behaviour every list gets.
#include "tests/support/gallery.h"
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
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "tessel_ui/app.h"
#include "tessel_ui/controls/scrollbar.h"
#include "tessel_ui/surfaces/surface.h"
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

// A horizontal strip 100 high over a vertical list of 50 rows of 40 in the rest of a 400 x 500
// view; neither list has a controller of its own.
tk::ViewPtr twoLists() {
  return tk::mk<tk::Builder>([](tk::BuildContext& c) -> tk::ViewPtr {
    const Color page = Theme::of(c)->scaffoldBackgroundColor();
    auto strip = tk::ListView::builder(30, [](tk::BuildContext&, int i) -> tk::ViewPtr {
      return tk::mk<tk::SizedBox>(80, 100, tk::mk<tk::Text>(QString("Cell %1").arg(i)));
    }, 80.0);
    strip->scrollDirection = tk::Axis::horizontal;
    auto rows = tk::ListView::builder(50, [](tk::BuildContext&, int i) -> tk::ViewPtr {
      return tk::mk<tk::SizedBox>(-1, 40, tk::mk<tk::Text>(QString("Row %1").arg(i)));
    }, 40.0);
    auto column = tk::mk<tk::Column>(tk::Views{tk::mk<tk::SizedBox>(-1, 100, strip), tk::Expanded(rows)});
    auto surface = tk::mk<Surface>(column);
    surface->color = page;
    return surface;
  });
}

TEST_F(TesterKitRoot, EveryVerticalListGetsTheKitsBarAndEveryPointerDragsIt) {
  struct Case {
    const char* name;
    TargetPlatform platform;
    ThemeMode mode;
    bool bar;
    double thumbAlpha;  // the thumb at rest over the page
  };
  const Case cases[] = {
      {"windows_light", TargetPlatform::windows, ThemeMode::light, true, 0.25},
      {"windows_dark", TargetPlatform::windows, ThemeMode::dark, true, 0.35},
      {"android_light", TargetPlatform::android, ThemeMode::light, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TesselAppSettings s = settings();
    ThemeDataOptions light, dark;
    light.platform = dark.platform = k.platform;
    dark.brightness = Brightness::dark;
    s.theme = ThemeData::create(light);
    s.darkTheme = ThemeData::create(dark);
    s.themeMode = k.mode;
    s.home = twoLists();
    tk::test::Tester t({400, 500});
    t.pumpView(tk::mk<TesselApp>(s));
    t.pumpAndSettle();
    // One bar, on the vertical list; the strip never gets one.
    const auto bars = t.elements(tk::test::byType<Scrollbar>());
    ASSERT_EQ(bars.size(), k.bar ? 1u : 0u);
    if (k.bar) {
      EXPECT_EQ(t.globalRect(tk::test::byType<Scrollbar>()).top, 100);
    }

    // A mouse drags the list (as touch does), on every platform.
    const double rowBefore = t.globalRect(tk::test::byText("Row 2")).top;
    t.dragFrom({200, 400}, {0, -200}, tk::PointerDeviceKind::mouse);
    t.pump(tk::ms(100));
    const double rowMoved = rowBefore - t.globalRect(tk::test::byText("Row 2")).top;
    EXPECT_GT(rowMoved, 150);
    EXPECT_LT(rowMoved, 201);
    const double cellBefore = t.globalRect(tk::test::byText("Cell 1")).left;
    t.dragFrom({200, 50}, {-120, 0}, tk::PointerDeviceKind::mouse);
    t.pump(tk::ms(100));
    EXPECT_GT(cellBefore - t.globalRect(tk::test::byText("Cell 1")).left, 80);

    // While it scrolls the thumb shows at the right edge of the list, below the strip.
    QImage img = t.renderToImage();
    img.save(QDir(kstest::galleryRoot()).filePath(QString("kit_root_scrollbar_%1.png").arg(k.name)));
    const ThemeDataPtr theme = k.mode == ThemeMode::dark ? s.darkTheme : s.theme;
    const Color page = theme->scaffoldBackgroundColor();
    const Color thumb = Color::lerp(page, theme->colorScheme()->onSurface.withOpacity(1), k.thumbAlpha);
    const tk::Rect track = tk::Rect::fromLTWH(393, 100, 4, 400);
    const tk::Rect strip = tk::Rect::fromLTWH(300, 0, 100, 100);
    if (k.bar) {
      EXPECT_GT(fractionMatching(img, track, thumb, 0.03), 0.12);  // an 80 px thumb on a 400 px track
      EXPECT_LT(fractionMatching(img, strip, thumb, 0.01), 0.02);
    } else {
      EXPECT_GT(fractionMatching(img, track, page, 0.01), 0.9);
    }
  }
}

}  // namespace
}  // namespace tessel
