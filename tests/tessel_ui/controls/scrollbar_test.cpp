// The kit's scroll behaviour and scrollbar: where bars appear, hover emphasis, fine scrubbing,
// the track kept clear of a floating bar.
#include "tests/tessel_ui/support/controls_harness.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/overscroll_indicator.h"
#include "platform/toolkit/widgets/scroll_configuration.h"
#include "platform/toolkit/widgets/transform.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/media_query.h"
#include "tessel_ui/theme/scopes.h"
#include "platform/toolkit/widgets/scrollbar.h"
#include "tessel_ui/controls/scrollbar.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

namespace {
// Puts lists of a hundred 50 px rows under the kit's scroll behaviour and checks bars, overscroll
// effects and scrubbing by counting widgets, reading offsets and sampling pixels. The list and its
// bar share one controller, and a small jump of 1 px brings the thumb into view before it is
// sampled or dragged. Thumb checks compare pixels with the colour that the translucent thumb gives
// over the page. The content height of 5000 and the view height of 400 are built into the expected
// scrubbing distances.
std::shared_ptr<tk::CustomScrollView> rows(tk::ScrollController* c, tk::Axis axis = tk::Axis::vertical) {
  auto v = tk::ListView::builder(100, [](tk::BuildContext&, int i) -> tk::ViewPtr {
    return tk::keyed(tk::valueKey(i), tk::mk<tk::SizedBox>(50, 50));
  }, 50.0, c);
  v->scrollDirection = axis;
  return v;
}
// `draggable` false: only the bar moves the content (the raw bar does not claim its pointer).
tk::ViewPtr kit(tk::ViewPtr child, TargetPlatform p, bool showOnTouch = false, bool draggable = true) {
  ThemeDataOptions o;
  o.platform = p;
  tk::ScrollBehavior b = baseScrollBehavior(p, {}, showOnTouch);
  // With no drag devices left the content ignores drags, so a change of offset has to come from
  // the bar.
  if (!draggable) b.dragDevices.clear();
  return kitPage(tk::mk<tk::SizedBox>(300, 400, tk::mk<tk::ScrollConfiguration>(b, child)), Brightness::light, false, o);
}
// The thumb's width on the row y, scanning from the right edge of the 300 px view.
int thumbWidth(const QImage& img, Color thumbOnPage, int y) {
  int n = 0;
  // Covers the columns 299 down to 271 and counts each match, sampling at pixel centres. The limit
  // keeps the scan near the right edge, where the bar is.
  for (int x = 299; x > 270; --x)
    if (tk::test::colorsClose(tk::test::pixelAt(img, {x + 0.5, y + 0.5}), thumbOnPage, 0.03)) ++n;
  return n;
}
}  // namespace

TEST(ScrollBehavior, BarsByPlatformAxisAndOwnBar) {
  struct Case {
    const char* name;
    TargetPlatform platform;
    bool showOnTouch;
    tk::Axis axis;
    bool ownBar;
    size_t bars;
  };
  // The behaviour adds a bar for a vertical list on the desktop, or on touch when asked to. The
  // own-bar case also expects 1: that bar is the test's own, and a second one from the behaviour
  // would make 2.
  const Case cases[] = {
      {"desktop", TargetPlatform::windows, false, tk::Axis::vertical, false, 1},
      {"touch", TargetPlatform::android, false, tk::Axis::vertical, false, 0},
      {"touch, shown", TargetPlatform::android, true, tk::Axis::vertical, false, 1},
      {"horizontal", TargetPlatform::windows, false, tk::Axis::horizontal, false, 0},
      {"own bar", TargetPlatform::windows, false, tk::Axis::vertical, true, 1},
  };
  for (const auto& c : cases) {
    tk::ScrollController sc;
    Tester t({320, 420});
    tk::ViewPtr v = rows(&sc, c.axis);
    if (c.ownBar) {
      auto bar = tk::mk<Scrollbar>(&sc, v);
      // Marks the bar as the list's own, so that the behaviour does not wrap the list in another.
      bar->ownBar = true;
      v = bar;
    }
    t.pumpView(kit(v, c.platform, c.showOnTouch));
    EXPECT_EQ(t.elements(tk::test::byType<Scrollbar>()).size(), c.bars) << c.name;
  }
}

// Pulled past its top, a list stretches on Android and glows in the secondary colour on Fuchsia,
// while the finger holds it; released, it comes back. Other platforms show nothing.
TEST(ScrollBehavior, OverscrollIndicatorsByPlatform) {
  enum class Shows { nothing, stretch, glow };
  struct Case {
    const char* name;
    TargetPlatform platform;
    Shows shows;
  };
  const Case cases[] = {
      {"windows", TargetPlatform::windows, Shows::nothing}, {"linux", TargetPlatform::linux, Shows::nothing},
      {"iOS", TargetPlatform::iOS, Shows::nothing},         {"android", TargetPlatform::android, Shows::stretch},
      {"fuchsia", TargetPlatform::fuchsia, Shows::glow},
  };
  // The second loop is the body of this one, so each platform runs in both brightnesses.
  for (Brightness b : {Brightness::light, Brightness::dark})
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (b == Brightness::dark ? " dark" : " light"));
    tk::ScrollController sc;
    Tester t({320, 420});
    ThemeDataOptions o;
    o.platform = c.platform;
    auto theme = pinnedTheme(b, o);
    tk::ScrollBehavior behavior = baseScrollBehavior(std::nullopt);  // the platform from the theme
    t.pumpView(kitPage(tk::mk<tk::SizedBox>(300, 400, tk::mk<tk::ScrollConfiguration>(behavior, rows(&sc))), b, false, o));
    EXPECT_EQ(t.elements(tk::test::byType<tk::StretchingOverscrollIndicator>()).size(), c.shows == Shows::stretch ? 1u : 0u);
    EXPECT_EQ(t.elements(tk::test::byType<tk::GlowingOverscrollIndicator>()).size(), c.shows == Shows::glow ? 1u : 0u);
    const QImage before = t.renderToImage();
    const double firstBottom = t.globalRect(tk::test::byKey(tk::valueKey(0))).bottom;
    // The list rests at offset 0 and the finger goes down 8 * 20 = 160 px, so the whole movement
    // is overscroll.
    auto g = t.startGesture({150, 100}, tk::PointerDeviceKind::touch);
    for (int i = 0; i < 8; ++i) {
      g.moveBy({0, 20});
      t.pump(tk::ms(16));
    }
    // Taken while the finger is still down, because the effect goes away after the release.
    const QImage pulled = t.renderToImage();
    if (b == Brightness::light) saveToGallery(pulled, QString("overscroll_%1").arg(c.name));
    else saveToGallery(pulled, QString("overscroll_%1_dark").arg(c.name));
    // The pull does not move the position itself. The stretch or glow is drawn on top of an offset
    // that stays at 0.
    EXPECT_EQ(sc.position().pixels(), 0);
    const double stretchedBottom = t.globalRect(tk::test::byKey(tk::valueKey(0))).bottom;
    const Color top = tk::test::pixelAt(pulled, {150, 2});
    switch (c.shows) {
      case Shows::nothing:
        EXPECT_EQ(stretchedBottom, firstBottom);
        EXPECT_TRUE(tk::test::colorsClose(top, tk::test::pixelAt(before, {150, 2}), 0.01));
        break;
      case Shows::stretch:
        EXPECT_GT(stretchedBottom, firstBottom + 0.5);  // the first row grew from the top edge down
        break;
      case Shows::glow: {
        EXPECT_EQ(stretchedBottom, firstBottom);
        // The top edge took on some of the secondary colour.
        const Color page = tk::test::pixelAt(before, {150, 2}), secondary = theme->colorScheme()->secondary;
        // Sums the distances of the red, green and blue channels from the secondary colour. The
        // pulled edge has to be nearer to it than the resting page by more than 0.05, so rounding
        // alone cannot pass the check.
        auto far = [&](Color a) { return std::abs(a.r - secondary.r) + std::abs(a.g - secondary.g) + std::abs(a.b - secondary.b); };
        EXPECT_LT(far(top), far(page) - 0.05);
        break;
      }
    }
    g.up();
    t.pumpAndSettle();
    // After the release the first row and the top edge are back where they started, on each
    // platform.
    EXPECT_EQ(t.globalRect(tk::test::byKey(tk::valueKey(0))).bottom, firstBottom);
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {150, 2}), tk::test::pixelAt(before, {150, 2}), 0.01));
  }
}

TEST(Scrollbar, HoverThickensAndDarkensTheThumb) {
  tk::ScrollController sc;
  Tester t({320, 420});
  t.pumpView(kit(rows(&sc), TargetPlatform::windows));
  sc.jumpTo(1);  // shows the thumb
  t.pump();
  const ColorScheme& s = *pinnedTheme(Brightness::light)->colorScheme();
  Color page = pageSurfaceColorOf(s);
  // The opaque colour the image shows where the thumb covers the page: onSurface mixed into the
  // page colour, with 0.25 for the resting thumb and 0.5 for the hovered one.
  auto on = [&](double a) { return Color::lerp(page.withOpacity(1), s.onSurface.withOpacity(1), a); };
  QImage rest = t.renderToImage();
  saveToGallery(rest, "scrollbar_rest");
  // The row y 24 crosses the thumb near the top of the track. The thumb is 6 px wide at rest and
  // 10 px under the pointer.
  EXPECT_EQ(thumbWidth(rest, on(0.25), 24), 6);
  t.hover({295, 24});
  // The first short frame picks up the hover, and the next 200 ms give the change of width and
  // colour time to finish.
  t.pump(tk::ms(16));
  t.pump(tk::ms(200));
  QImage hover = t.renderToImage();
  saveToGallery(hover, "scrollbar_hover");
  EXPECT_EQ(thumbWidth(hover, on(0.5), 24), 10);
  t.hover({150, 200});  // off the bar, still over the view
  t.pump(tk::ms(16));
  t.pump(tk::ms(200));
  EXPECT_EQ(thumbWidth(t.renderToImage(), on(0.25), 24), 6);
}

TEST(Scrollbar, FineScrubbingOnTouchPlatformsOnly) {
  struct Case {
    TargetPlatform platform;
    double sideways;
    std::vector<double> rates;
  };
  // A scrub starts at rate 1 and halves as the finger moves away from the bar. 60 px sideways
  // reaches a half, 150 px goes down to an eighth with each rate reported on the way. On Windows
  // the rate stays 1 at any distance.
  const Case cases[] = {
      {TargetPlatform::android, 60, {1.0, 0.5}},
      {TargetPlatform::android, 150, {1.0, 0.5, 0.25, 0.125}},
      {TargetPlatform::windows, 150, {1.0}},
  };
  for (const auto& c : cases) {
    tk::ScrollController sc;
    Tester t({320, 420});
    std::vector<double> rates;
    int ends = 0;
    auto bar = tk::mk<Scrollbar>(&sc, rows(&sc));
    bar->ownBar = true;
    // A value is a new rate and an empty one ends the scrub, so ends has to be exactly 1 after the
    // release.
    bar->onScrub = [&](std::optional<double> r) {
      if (r) rates.push_back(*r);
      else ++ends;
    };
    t.pumpView(kit(bar, c.platform, false, false));
    sc.jumpTo(1);
    t.pump();
    auto g = t.startGesture({296, 30}, tk::PointerDeviceKind::touch);
    t.pump(tk::ms(16));
    for (int i = 1; i <= 10; ++i) {
      // Moves sideways in ten small steps with y held at 30, so each rate on the way is passed in
      // turn and the thumb is not pulled down the track yet.
      g.moveTo({296 - c.sideways * i / 10, 30.0});
      t.pump(tk::ms(16));
    }
    // Read after the sideways part, so moved holds just the 100 px down the track at the last
    // rate.
    double before = sc.offset();
    g.moveTo({296 - c.sideways, 130});  // 100 px down the track
    t.pump(tk::ms(16));
    double moved = sc.offset() - before;
    g.up();
    t.pumpAndSettle();
    EXPECT_EQ(rates, c.rates) << c.sideways;
    EXPECT_EQ(ends, 1);
    // Content moves by the track movement scaled with the last rate (the thumb travels 400 - 48).
    double full = 100 * (5000 - 400) / (400 - 48.0);
    // At the full rate 100 px of track move the content 100 * 4600 / 352, about 1306.8. At an
    // eighth that is about 163.4.
    EXPECT_NEAR(moved, full * c.rates.back(), 1e-6) << c.sideways;
    // Checked for the slowed rates only, where the offset after settling must be the one the
    // finger left.
    if (c.rates.back() < 1) { EXPECT_NEAR(sc.offset(), before + moved, 1e-6) << "no fling after scrubbing"; }
  }
}

TEST(Scrollbar, TheTrackKeepsClearOfAFloatingBarButNotTheContent) {
  // The track keeps clear of the top safe area (24); a floating bar 80 high over it moves the
  // track's start 56 lower.
  std::vector<double> contentTops;
  std::vector<int> trackTops;
  // The first round has no bar and the second one has, so index 0 and index 1 of both vectors are
  // compared at the end.
  for (double bar : {0.0, 80.0}) {
    tk::ScrollController sc;
    Tester t({320, 420});
    auto scrollbar = tk::mk<Scrollbar>(&sc, rows(&sc));
    scrollbar->ownBar = true;
    scrollbar->thumbVisible = true;
    // The Builder gives a context from which the page's own media data can be read. The data is
    // copied and only its top padding changed, so the rest reaches the scrollbar as it was.
    tk::ViewPtr v = tk::mk<tk::Builder>([bar, scrollbar](tk::BuildContext& ctx) -> tk::ViewPtr {
      tk::MediaQueryData data = tk::MediaQuery::of(ctx);
      data.padding.top = 24;
      return tk::mk<tk::MediaQuery>(data, tk::mk<FloatingBarScope>(bar, scrollbar));
    });
    t.pumpView(kit(v, TargetPlatform::windows));
    sc.jumpTo(1);  // shows the thumb
    t.pump();
    const ColorScheme& s = *pinnedTheme(Brightness::light)->colorScheme();
    const Color thumb = Color::lerp(pageSurfaceColorOf(s).withOpacity(1), s.onSurface.withOpacity(1), 0.25);
    const QImage img = t.renderToImage();
    saveToGallery(img, QString("scrollbar_under_bar_%1").arg(bar));
    // Scans down a column through the thumb and stops at the first pixel in its resting colour. A
    // top still at -1 means that no thumb was found in the first 200 rows.
    int top = -1;
    for (int y = 0; y < 200 && top < 0; ++y)
      if (tk::test::colorsClose(tk::test::pixelAt(img, {296.5, y + 0.5}), thumb, 0.03)) top = y;
    ASSERT_GE(top, 0) << bar;
    // The floating bar covers the safe area instead of adding to it: the track starts at 80, not
    // at 24 + 80 = 104.
    EXPECT_NEAR(top, bar > 0 ? 80 : 24, 2) << bar;
    trackTops.push_back(top);
    contentTops.push_back(t.globalRect(tk::test::byKey(tk::valueKey(0))).top);
  }
  EXPECT_NEAR(trackTops[1] - trackTops[0], 56, 1);
  // Both rounds are scrolled by the same 1 px, so equal tops mean that the bar moved the track and
  // left the rows alone.
  EXPECT_DOUBLE_EQ(contentTops[0], contentTops[1]);  // the content stays
}
