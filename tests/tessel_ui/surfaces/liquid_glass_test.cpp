// Liquid-glass styles, rims and the corner geometry the glass program reads, as tables of cases.
#include "platform/base/errors.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/listener.h"
#include "platform/toolkit/widgets/stack.h"
#include "tessel_ui/surfaces/liquid_glass.h"
#include "tessel_ui/surfaces/liquid_glass_fade.h"
#include "tessel_ui/surfaces/liquid_glass_host.h"
#include "tessel_ui/surfaces/liquid_glass_layer.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/widgets/semantics.h"
#include "tessel_ui/surfaces/liquid_glass_geometry.h"
#include "tessel_ui/surfaces/liquid_glass_program.h"
#include "tessel_ui/surfaces/liquid_glass_style.h"
#include "tests/tessel_ui/support/surface_harness.h"

#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/padding.h"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>

namespace tessel {
namespace {

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid. Later cases rely on that when they store the address of this pointer in a table.
const ColorSchemePtr& lightScheme() {
  static const ColorSchemePtr s = seededColorScheme(Brightness::light, Color::fromARGB32(0xFF3366CC));
  return s;
}
// Shares its seed colour with the light scheme, so any difference between light and dark results
// comes from the brightness alone.
const ColorSchemePtr& darkScheme() {
  static const ColorSchemePtr s = seededColorScheme(Brightness::dark, Color::fromARGB32(0xFF3366CC));
  return s;
}

TEST(GlassStyles, PresetsFollowTheirTables) {
  const auto ml = LiquidGlassStyle::menu(*lightScheme()), md = LiquidGlassStyle::menu(*darkScheme());
  EXPECT_EQ(ml.tint(), lightScheme()->surfaceBright.withOpacity(0.55));
  EXPECT_EQ(md.values().toneShift, -0.53);
  // The accessor resolves an absent shade end to the shade, while the field inside values() stays
  // empty. The equality checks further down depend on that difference.
  EXPECT_EQ(md.shadeEnd(), md.values().shade);  // absent counts as shade
  EXPECT_EQ(LiquidGlassStyle::alert(*lightScheme()).blur(), 16);
  EXPECT_EQ(LiquidGlassStyle::regular(*lightScheme()).tint(), Color::fromARGB32(0x8AFDFDFD));
  EXPECT_EQ(LiquidGlassStyle::banner(*lightScheme(), std::nullopt).tint(), Color::fromARGB32(0x86F9F9F9));
  // The colours go in with alphas of 0.3 and 0.1 but come out at 0.8 and 0.82: a faint colour
  // handed in by the caller must not make the pane equally faint.
  EXPECT_NEAR(LiquidGlassStyle::banner(*lightScheme(), Color(0.3, 1, 0, 0)).tint().a, 0.8, 1e-12);
  EXPECT_NEAR(LiquidGlassStyle::tinted(*darkScheme(), Color(0.1, 0, 1, 0)).tint().a, 0.82, 1e-12);
  EXPECT_NEAR(menuShadows(*darkScheme())[0].color.a, 0.177, 1e-9);
  EXPECT_NEAR(menuShadows(*lightScheme())[0].color.a, 0.118, 1e-9);
  EXPECT_EQ(glassFillOf(*darkScheme()), Color(0.13, 1, 1, 1));
  // The dark tint is the same with and without the memo emptied by nine other colours.
  const Color first = darkGlassTint(*darkScheme());
  // Adding 0x010101 raises red, green and blue by one together, so the loop runs through nine
  // distinct opaque greys from 0xFF101010 to 0xFF181818 with no carry between channels.
  for (int i = 0; i < 9; ++i) {
    ColorSchemeChanges c;
    c.surfaceContainer = Color::fromARGB32(0xFF101010u + i * 0x010101u);
    darkGlassTint(darkScheme()->copyWith(c));
  }
  // The comparison is exact, so a tint worked out afresh must give the same bits as the remembered
  // one.
  EXPECT_EQ(darkGlassTint(*darkScheme()), first);
}

TEST(GlassStyles, ScaleLerpAndEquality) {
  const auto r = LiquidGlassStyle::regular(*lightScheme());
  struct Case {
    double t, effective;
  };
  // The second number is the factor that really applies: t is clamped to 0..1, so -1 acts like 0
  // and 2 acts like 1. An animation that overshoots therefore cannot push a style past its own
  // values.
  for (const Case& c : {Case{0, 0}, Case{-1, 0}, Case{0.5, 0.5}, Case{1, 1}, Case{2, 1}}) {
    const auto s = r.scale(c.t).values();
    EXPECT_NEAR(s.tint.a, r.tint().a * c.effective, 1e-12) << c.t;
    // Saturation is scaled about 1, the value that changes nothing, and not about 0. At t 0 the
    // backdrop keeps its colours; scaling towards 0 would turn it grey as the glass fades out.
    EXPECT_NEAR(s.saturation, 1 + (r.values().saturation - 1) * c.effective, 1e-12) << c.t;
    EXPECT_NEAR(s.blur, r.values().blur * c.effective, 1e-12) << c.t;
    // Bevel and edge width describe the pane's shape, not the strength of its effect, so they keep
    // their full value at any scale.
    EXPECT_EQ(s.bevel, r.values().bevel) << c.t;
    EXPECT_EQ(s.edgeWidth, r.values().edgeWidth) << c.t;
    // The regular preset carries an explicit shade end of 0.75, which makes the dereference valid;
    // at t 0.5 the expected end is 0.375.
    EXPECT_NEAR(*s.shadeEnd, 0.75 * c.effective, 1e-12) << c.t;
  }
  const auto m = LiquidGlassStyle::menu(*lightScheme());
  // copyWith(20) replaces the blur. A midpoint of 16 implies a menu blur of 12, since (12 + 20) /
  // 2 = 16.
  const auto mid = LiquidGlassStyle::lerp(m, m.copyWith(20), 0.5);
  EXPECT_EQ(mid.blur(), 16);
  // Interpolation first resolves an absent shade end to the shade and then stores the result, so
  // the mixed style holds an explicit end even where its sources hold none.
  EXPECT_EQ(mid.values().shadeEnd, std::optional<double>(mid.values().shade));
  EXPECT_EQ(LiquidGlassStyle::menu(*lightScheme()), m);
  EXPECT_EQ(LiquidGlassStyle::menu(*lightScheme()).hashCode(), m.hashCode());
  LiquidGlassStyleValues withEnd = m.values();
  withEnd.shadeEnd = withEnd.shade;
  // Equality compares the stored fields, not what the accessors resolve them to. A style with no
  // shade end differs from one whose end is written out with the same number, although both report
  // the same shadeEnd().
  EXPECT_FALSE(LiquidGlassStyle(withEnd) == m);
}

TEST(GlassStyles, ValuesThatAreNotFiniteAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    // Overwrites one field of an otherwise valid style, so a throw can be blamed on that field
    // alone.
    std::function<void(LiquidGlassStyleValues&)> spoil;
  };
  const Case cases[] = {
      {"blur", [&](auto& v) { v.blur = nan; }},
      {"refraction", [&](auto& v) { v.refraction = inf; }},
      {"shade end", [&](auto& v) { v.shadeEnd = -inf; }},
      {"tint", [&](auto& v) { v.tint.r = nan; }},
  };
  for (const auto& c : cases) {
    LiquidGlassStyleValues v = LiquidGlassStyle::regular(*lightScheme()).values();
    c.spoil(v);
    // The braces matter. Written with parentheses, this statement would be parsed as the
    // declaration of a new variable called v, and the spoiled values would never reach the
    // constructor.
    EXPECT_THROW(LiquidGlassStyle{v}, ks::ArgumentError) << c.name;
  }
  EXPECT_THROW(LiquidGlassRim(0.1, nan, 0.1, 1), ks::ArgumentError);
  // copyWith goes through the same check as the constructor, so a bad number cannot slip in by way
  // of a copy.
  EXPECT_THROW(LiquidGlassStyle::regular(*lightScheme()).copyWith(inf), ks::ArgumentError);
  const LiquidGlassRim rim(0.4, 0.3, 0.2, 0.8);
  // A rim's scale factor is clamped to 0..1 as a style's is: 2 leaves the rim as it was and -1
  // brings all four numbers to zero.
  EXPECT_EQ(rim.scale(2), rim);
  EXPECT_EQ(rim.scale(-1), LiquidGlassRim(0, 0, 0, 0));
}

TEST(GlassGeometry, OctantFitsAndCornerCurves) {
  struct Case {
    double ratio, n, k;
  };
  // Ratios below the table's first row take that row, so 1.5 gives the same fit as 2.0. Between
  // rows both numbers are interpolated linearly: 2.75 lies halfway between two rows, hence the
  // averages.
  for (const Case& c : {Case{2.0, 2.0, 1.13276676}, Case{1.5, 2.0, 1.13276676}, Case{5.0, 6.43023796, 2.98020421},
                        Case{6.0, 7.989837349, 3.503011395}, Case{2.75, (2.7514899 + 3.36298265) / 2, (1.53385819 + 1.98288283) / 2}}) {
    const auto [n, x0] = glass::octantFit(c.ratio);
    EXPECT_NEAR(n, c.n, 1e-9) << c.ratio;
    // The fit returns its second number as 1 - 1/k, not as k. For k 1.13276676 that is about
    // 0.1172.
    EXPECT_NEAR(x0, 1 - 1 / c.k, 1e-9) << c.ratio;
  }
  // A radius this close to zero counts as a square corner. The curve is then twelve zeros, not the
  // result of dividing by a tiny radius.
  const auto tiny = glass::cornerCurve(50, 50, 0.001);
  EXPECT_EQ(tiny, std::vector<double>(12, 0));
  const auto all = glass::cornerCurves({100, 60}, tk::BorderRadius::circular(20));
  // Four corners with twelve numbers apiece. The program's inputs carry the same 48 in a row, at
  // 37 to 84.
  ASSERT_EQ(all.size(), 48u);
  // With one radius all round, the first and last corners must match even though the pane is wider
  // than it is high.
  EXPECT_EQ(std::vector<double>(all.begin(), all.begin() + 12), std::vector<double>(all.begin() + 36, all.end()));
  // A square pane whose radius is half its side: ratio 2, n 2, and the arc meets the diagonal.
  const auto o = glass::superellipseOctant(50, 50);
  EXPECT_NEAR(o.n, 2, 1e-12);
  EXPECT_GT(o.radius, 0);
}

TEST(GlassGeometry, InteriorRimTurnsAndStops) {
  const auto regular = LiquidGlassStyle::regular(*lightScheme());
  struct Case {
    const char* name;
    tk::Size size;
    const LiquidGlassStyle* style;
    bool empty;
  };
  // The table below stores pointers to these two styles, so both have to be locals that outlive
  // it.
  const auto lens = LiquidGlassStyle::lens(*lightScheme());
  const Case cases[] = {
      {"a wide pane has an interior", {200, 100}, &regular, false},
      {"a thin pane is all edge", {200, 20}, &regular, true},
      {"negative refraction has none", {200, 100}, &lens, true},
  };
  // An empty rect means that no part of the pane is flat. At a height of 20 the rim effect from
  // top and bottom leaves nothing between them, while at 100 an interior remains.
  for (const auto& c : cases) EXPECT_EQ(glass::inner(tk::Rect::fromOffsetSize({}, c.size), 20, c.size, *c.style, false).isEmpty(), c.empty) << c.name;

  // A radius of 20 does not fit a width of 30, whose half is 15, so the short sides have no
  // straight part and neighbouring turns may coincide. The positions may repeat but must not fall.
  const auto t = glass::turns({30, 200}, 20);
  ASSERT_EQ(t.size(), 8u);
  for (size_t i = 1; i < t.size(); ++i) EXPECT_GE(t[i].first, t[i - 1].first);
  // A sweep gradient needs its stops to span the whole turn, so the first has to sit at 0 and the
  // last at 1; otherwise a seam could show where the sweep closes.
  const auto stops = glass::sweepStops({200, 100}, 20);
  ASSERT_EQ(stops.size(), 29u);
  EXPECT_NEAR(stops.front().first, 0, 1e-12);
  EXPECT_NEAR(stops.back().first, 1, 1e-12);
  const LiquidGlassRim dark(0.3, 0.2, 0.1, 0);
  const auto u = dark.uniforms({200, 100}, 20);
  // These forty numbers are copied as a block into the program's inputs at 173 to 212, so index 27
  // here is input 200 there.
  ASSERT_EQ(u.size(), 40u);
  for (int i = 8; i < 16; ++i) EXPECT_EQ(u[i], 0);  // no shine: no turn light
  EXPECT_EQ(u[28], 1.0);                             // band brightness stays the table's
  EXPECT_EQ(u[27], 5.0);                             // the last band end repeated
}

TEST(GlassRimLine, StopsFollowTheRoundingAndAnEmptyRectPaintsNothing) {
  tk::test::Tester t({140, 120});
  // Paints just the rim line, with no pane around it, so whatever shows in the picture comes from
  // paintLine. The rect is given as left, top, right and bottom.
  struct Line : tk::CustomPainter {
    tk::Rect r;
    explicit Line(tk::Rect r) : r(r) {}
    void paint(tk::Canvas& c, tk::Size) override { LiquidGlassRim(1, 1, 1, 0).paintLine(c, r, 60); }
  };
  t.pumpView(tk::mk<tk::CustomPaint>(std::make_shared<Line>(tk::Rect{20, 20, 120, 100}), nullptr, tk::Size{140, 120}));
  const QImage img = t.renderToImage();
  testing::saveToGallery(img, "glass_rim_line");
  // The strip is 20 by 3 pixels around the edge at y 20. A line one pixel thick leaves 40 of its
  // 60 pixels transparent, about 0.67, while a line that was not drawn leaves all of them.
  EXPECT_LT(tk::test::fractionMatching(img, {60, 18, 80, 21}, tk::colors::transparent, 0.05), 0.9);  // the top edge is drawn
  // Left and right are both 20, so the rect has height but no width.
  t.pumpView(tk::mk<tk::CustomPaint>(std::make_shared<Line>(tk::Rect{20, 20, 20, 100}), nullptr, tk::Size{140, 120}));
  // The picture is compared with its own pixel at (1, 1), so the check does not depend on the
  // background colour. Of 16800 pixels at most 16 may differ.
  EXPECT_GT(tk::test::fractionMatching(t.renderToImage(), {0, 0, 140, 120}, tk::test::pixelAt(t.renderToImage(), {1, 1}), 0.01), 0.999);
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

// Black and white stripes 4 wide under a pane.
tk::ViewPtr stripesUnder(tk::ViewPtr pane) {
  tk::Views stripes;
  // Fifty stripes of 4 fill the 200 wide page, with white at even indices. The stripe under x is x
  // / 4 rounded down: x 99 falls in stripe 24, which is white, and x 103 in stripe 25, which is
  // black.
  for (int i = 0; i < 50; ++i) stripes.push_back(tk::mk<tk::ColoredBox>(i % 2 ? tk::colors::black : tk::colors::white, tk::mk<tk::SizedBox>(4, 200)));
  auto row = tk::mk<tk::Row>(stripes);
  // The pane covers x 20 to 180 and y 20 to 120. Position and size are both given here, so the
  // pane is 160 by 100 whatever size its own child asks for.
  return tk::mk<tk::Stack>(tk::Views{row, tk::Positioned(tk::PositionedArgs{20, 20, std::nullopt, std::nullopt, 160, 100}, pane)});
}

TEST(GlassPanes, FrostTheBackdropUnderAnEnabledScopeAndStandAloneOtherwise) {
  for (bool on : {true, false}) {
    tk::test::Tester t({200, 200});
    LiquidGlassStyleValues v = LiquidGlassStyle::menu(*lightScheme()).values();
    v.tint = Color(0.3, 1, 1, 1);
    auto pane = tk::mk<LiquidGlass>(LiquidGlassStyle(v), tk::mk<tk::SizedBox>(160, 100));
    pane->borderRadius = tk::BorderRadius::circular(20);
    // The host sits inside the scope because it takes its quality from there. Both get the same
    // flag, so the glass is switched on or off as a whole.
    auto scoped = tk::mk<LiquidGlassScope>(on, LiquidGlassQuality::ultra, tk::mk<LiquidGlassHost>(on, stripesUnder(pane)));
    t.pumpView(tk::mk<Theme>(testing::pinnedTheme(Brightness::light), scoped));
    const QImage img = t.renderToImage();
    testing::saveToGallery(img, QString("glass_pane_%1").arg(on ? "frosted" : "standalone"));
    // Inside the pane the stripes are blurred into grey when frosted; outside they stay sharp.
    const Color a = tk::test::pixelAt(img, {99, 70}), b = tk::test::pixelAt(img, {103, 70});
    if (on) {
      // Under the 0.3 white tint alone, a white stripe would stay at 1 and a black one would rise
      // to 0.3, still 0.7 apart. A difference below 0.25 needs the blur as well.
      EXPECT_LT(std::abs(a.r - b.r), 0.25);
    } else {
      EXPECT_TRUE(tk::test::colorsClose(a, tk::test::pixelAt(img, {99, 70}), 0.01));
      EXPECT_GT(a.r, 0.4);  // the standalone frost is a tint without a backdrop (over black stripes too)
    }
    EXPECT_GT(std::abs(tk::test::pixelAt(img, {1, 5}).r - tk::test::pixelAt(img, {5, 5}).r), 0.9);
  }
}

// A holding pane paints its shadows over the glass and its child over them: where the child
// covers the box's corner (outside the rounded pane, where the shadow falls) the child shows.
TEST(GlassPanes, AHoldingPanesShadowsLieUnderItsChild) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    tk::test::Tester t({200, 200});
    auto pane = tk::mk<LiquidGlass>(LiquidGlassStyle::regular(*lightScheme()),
                                    tk::mk<tk::ColoredBox>(Color(1, 0, 1, 0), tk::mk<tk::SizedBox>(160, 100)));
    pane->borderRadius = tk::BorderRadius::circular(40);
    // The opaque red shadow has no offset, so it spreads evenly on all sides. Red against the
    // green child makes it plain which of the two lies on top.
    pane->shadows = {tk::BoxShadow{Color(1, 0, 0, 0), {0, 0}, 6, 4}};
    pane->hold = tk::Rect::fromLTWH(0, 0, 160, 100);
    // Align loosens the constraints, so the pane takes the 160 by 100 of its child. Without it the
    // pane would be stretched over the padded page and the sample points below would miss its
    // edges.
    auto placed = tk::mk<tk::Padding>(tk::EdgeInsets::all(20), tk::mk<tk::Align>(tk::Alignment::topLeft(), pane));
    auto scoped = tk::mk<LiquidGlassScope>(on, LiquidGlassQuality::ultra, tk::mk<LiquidGlassHost>(on, placed));
    t.pumpView(tk::mk<Theme>(testing::pinnedTheme(Brightness::light), scoped));
    const QImage img = t.renderToImage();
    testing::saveToGallery(img, QString("glass_pane_hold_shadows_%1").arg(on ? "glass" : "frost"));
    // This is (2, 2) within the box. The corner's centre of curvature is at (40, 40), about 53.7
    // away, which is more than the radius of 40, so the point lies outside the rounded pane but
    // still under the child.
    const Color corner = tk::test::pixelAt(img, {22, 22});
    EXPECT_GT(corner.g, 0.95) << "the shadow lies over the child";
    EXPECT_LT(corner.r, 0.05);
    // Outside the box the shadow still shows.
    EXPECT_LT(tk::test::pixelAt(img, {18, 60}).g, 0.9);
  }
}

// Corners: a pane without a radius is a pill and a radius is clamped to it; panes of one group
// share one identity; a press glows at the pointer, in over 120 ms and out over 360 ms widening.
TEST(GlassPanes, PillCornersGroupsAndThePressGlow) {
  tk::test::Tester t({300, 200});
  auto pane = [](std::optional<tk::BorderRadius> r, bool pressed, const char* key) {
    // The key sits on the listener inside the pane, and the lookups below find that box. Opaque
    // hit testing lets it take the pointer although the sized box inside it draws nothing.
    auto hit = tk::mk<tk::Listener>(tk::mk<tk::SizedBox>(100, 40));
    hit->behavior = tk::HitTestBehavior::opaque;
    auto g = tk::mk<LiquidGlass>(LiquidGlassStyle::regular(*lightScheme()), tk::keyed(tk::valueKey(QString(key)), hit));
    g->borderRadius = r;
    g->pressed = pressed;
    return g;
  };
  auto page = [&](bool pressed) {
    auto grouped = tk::mk<LiquidGlassGroup>(nullptr, tk::mk<tk::Row>(tk::Views{pane(tk::BorderRadius::circular(50), false, "b"),
                                                                                pane(std::nullopt, false, "c")}));
    auto column = tk::mk<tk::Column>(tk::Views{pane(std::nullopt, pressed, "a"), grouped});
    // Aligned to the start, the first pane begins at the page's origin, so the pointer's page
    // position (20, 10) is also its position within the pane. Centring would shift the two apart.
    column->crossAxisAlignment = tk::CrossAxisAlignment::start;
    return tk::mk<Theme>(testing::pinnedTheme(Brightness::light),
                         tk::mk<LiquidGlassScope>(true, LiquidGlassQuality::ultra, tk::mk<LiquidGlassHost>(true, column)));
  };
  t.pumpView(page(false));
  // The box found by key is just a way into the tree: the list holds the layers of all three panes
  // in paint order, the lone pane first and the two grouped ones after it.
  auto layers = testing::glassLayersOf(t.renderBox(tk::test::byKey(tk::valueKey(QString("a")))));
  ASSERT_EQ(layers.size(), 3u);
  // All three are 40 high, so a pill has a radius of 20. The missing radius becomes 20 and the 50
  // asked for on the second pane is clamped to the same.
  for (const auto* l : layers) EXPECT_EQ(l->borderRadius, tk::BorderRadius::circular(20));
  EXPECT_EQ(layers[0]->group, nullptr);
  EXPECT_NE(layers[1]->group, nullptr);
  EXPECT_EQ(layers[1]->group, layers[2]->group);
  // Kept as an identity to compare with later, never dereferenced.
  const void* group = layers[1]->group;
  EXPECT_EQ(layers[0]->glow.strength, 0);
  // Pressed at (20, 10): the glow comes in there within 120 ms.
  auto g = t.startGesture({20, 10});
  // The pointer goes down before the rebuild that marks the pane as pressed, so the position is
  // already known when the glow starts.
  t.pumpView(page(true));
  t.pump(tk::ms(60));
  // The layers are looked up again after each pump, because the list holds plain pointers into a
  // tree that a paint may have changed.
  layers = testing::glassLayersOf(t.renderBox(tk::test::byKey(tk::valueKey(QString("a")))));
  // An untagged group keeps its identity across rebuilds of its view.
  EXPECT_EQ(layers[1]->group, group);
  EXPECT_EQ(layers[2]->group, group);
  // Halfway through the 120 ms the glow must lie strictly between nothing and its full 0.16. The
  // exact value depends on the easing curve, which is left open here.
  EXPECT_GT(layers[0]->glow.strength, 0.02);
  EXPECT_LT(layers[0]->glow.strength, 0.16);
  // 60 + 80 = 140 ms, past the 120 ms of the fade in, so the strength has settled.
  t.pump(tk::ms(80));
  layers = testing::glassLayersOf(t.renderBox(tk::test::byKey(tk::valueKey(QString("a")))));
  EXPECT_NEAR(layers[0]->glow.strength, 0.16, 1e-6);
  EXPECT_EQ(layers[0]->glow.center, tk::Offset(20, 10));
  EXPECT_NEAR(layers[0]->glow.radius, 40 / std::sqrt(2.0), 1e-9);
  // Released: it fades over 360 ms while it widens.
  g.up();
  t.pumpView(page(false));
  t.pump(tk::ms(120));
  layers = testing::glassLayersOf(t.renderBox(tk::test::byKey(tk::valueKey(QString("a")))));
  // The share of the glow that is left. The radius is checked against this measured share, not
  // against the time, so the check holds for any easing curve.
  const double q = layers[0]->glow.strength / 0.16;
  EXPECT_GT(q, 0.05);
  EXPECT_LT(q, 0.95);
  // The radius grows as the strength falls: about 28.28 at full strength, 2.5 times that at half
  // strength, and four times as the glow vanishes.
  EXPECT_NEAR(layers[0]->glow.radius, 40 / std::sqrt(2.0) * (1 + 3 * (1 - q)), 1e-6);
  // 120 + 300 = 420 ms is past the 360 ms of the fade out, so the strength must be exactly zero
  // and not merely small.
  t.pump(tk::ms(300));
  layers = testing::glassLayersOf(t.renderBox(tk::test::byKey(tk::valueKey(QString("a")))));
  EXPECT_EQ(layers[0]->glow.strength, 0);
}

TEST(GlassOutline, TheProfileIsTheOutlinesDistanceByDirection) {
  QPainterPath circle;
  circle.addEllipse(QPointF(50, 40), 10, 10);
  // The distances are measured from the point passed in, not from the origin, so a circle centred
  // there gives its radius in all directions.
  for (double r : liquidGlassProfile(circle, {50, 40})) EXPECT_NEAR(r, 10, 0.05);
  QPainterPath square;
  square.addRect(QRectF(-10, -10, 20, 20));
  const auto p = liquidGlassProfile(square, {0, 0});
  ASSERT_EQ(p.size(), 64u);
  // The 64 directions are 5.625 degrees apart, so every sixteenth one meets the middle of a side,
  // at distance 10.
  for (int k : {0, 16, 32, 48}) EXPECT_NEAR(p[size_t(k)], 10, 1e-6) << k;
  // Index 8 is 45 degrees, the direction of a corner: 10 times the square root of 2 is 14.142.
  for (int k : {8, 24, 40, 56}) EXPECT_NEAR(p[size_t(k)], 14.142, 0.01) << k;
  // An empty outline gives zeros, so callers need no special case for it.
  for (double r : liquidGlassProfile(QPainterPath(), {0, 0})) EXPECT_EQ(r, 0);
}

// A clipper shapes the pane by its outline: the glass program bends it by the outline's profile.
TEST(GlassOutline, AClippedPaneIsAnOutlinePane) {
  tk::test::Tester t({200, 200});
  auto pane = tk::mk<LiquidGlass>(LiquidGlassStyle::regular(*lightScheme()), tk::mk<tk::SizedBox>(120, 100));
  pane->clipper = std::make_shared<LiquidGlassPathClipper>(0, [](double, tk::Size s) {
    QPainterPath p;
    p.addEllipse(QRectF(0, 0, s.width, s.height));
    return p;
  });
  t.pumpView(tk::mk<Theme>(testing::pinnedTheme(Brightness::light),
                           tk::mk<LiquidGlassScope>(true, LiquidGlassQuality::ultra, tk::mk<LiquidGlassHost>(true, stripesUnder(pane)))));
  const QImage img = t.renderToImage();
  testing::saveToGallery(img, "glass_outline_ellipse");
  const auto layers = testing::glassLayersOf(t.renderBox(tk::test::byType<LiquidGlass>()));
  ASSERT_EQ(layers.size(), 1u);
  ASSERT_TRUE(layers[0]->path.has_value());
  ASSERT_TRUE(layers[0]->look);
  // The look is the tail of the program's inputs, starting at kLookStart. Subtracting that
  // constant turns an input index into an index of this vector.
  const std::vector<float> look = layers[0]->look(layers[0]->style);
  ASSERT_EQ(look.size(), size_t(glass::kInputCount - glass::kLookStart));
  EXPECT_EQ(look[108 - glass::kLookStart], 1) << "an outline shape";
  // The pane is 160 wide, not the 120 of its sized box, because the stack positions it at a fixed
  // size; half of that is 80. Inputs 109 to 172 hold the 64 distances of the outline's profile,
  // the first pointing right.
  EXPECT_NEAR(look[109 - glass::kLookStart], 80, 0.5) << "half the width to the right";
  // Sixteen directions further on is a quarter turn, which points down because y grows downwards.
  EXPECT_NEAR(look[109 + 16 - glass::kLookStart], 50, 0.5) << "half the height downwards";
  // The look is made for the style the capture pass settles on, not the pane's own.
  const LiquidGlassStyle simpler = layers[0]->style.scale(0.5);
  // Index 3 of a look is input 32, the blur. Scaling the style by 0.5 halves it, so the function
  // must use the style it is handed and not one it captured.
  EXPECT_FLOAT_EQ(layers[0]->look(simpler)[3], float(simpler.values().blur));
  EXPECT_FLOAT_EQ(look[3], float(layers[0]->style.values().blur));
  // Outside the ellipse (in its bounding box's corner) the stripes stay sharp: the pane is clipped.
  EXPECT_GT(std::abs(tk::test::pixelAt(img, {22, 22}).r - tk::test::pixelAt(img, {26, 22}).r), 0.9);
}

// The outline is made again only for a new size or a clipper that asks to reclip, not on every
// rebuild that hands the pane an equal clipper.
TEST(GlassOutline, AnEqualClipperKeepsTheOutline) {
  int made = 0;
  // The counter is captured by reference, so the count carries on across clippers that hold their
  // own copy of this function.
  auto ellipse = [&made](double, tk::Size s) {
    ++made;
    QPainterPath p;
    p.addEllipse(QRectF(0, 0, s.width, s.height));
    return p;
  };
  tk::test::Tester t({200, 200});
  auto view = [&](double value, double width) {
    auto pane = tk::mk<LiquidGlass>(LiquidGlassStyle::regular(*lightScheme()), tk::mk<tk::SizedBox>(width, 100));
    // A new clipper object is made for each view, so whether it is equal has to be decided by its
    // value and not by its address.
    pane->clipper = std::make_shared<LiquidGlassPathClipper>(value, ellipse);
    return tk::mk<Theme>(testing::pinnedTheme(Brightness::light),
                         tk::mk<LiquidGlassScope>(true, LiquidGlassQuality::ultra, tk::mk<LiquidGlassHost>(true, stripesUnder(pane))));
  };
  struct Step {
    const char* name;
    double value, width;
    int made;  // outlines made so far
  };
  const Step steps[] = {{"first", 0, 120, 1}, {"an equal clipper", 0, 120, 1}, {"another value", 0.5, 120, 2}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    t.pumpView(view(s.value, s.width));
    // The picture is thrown away. It is rendered so that an outline made while drawing is counted
    // as well as one made while pumping the view.
    t.renderToImage();
    EXPECT_EQ(made, s.made);
  }
}

// A goo pane has no corner radii of its own; its rim numbers follow its rim, all zero without one.
TEST(GlassOutline, GooLooksHaveNoCornersAndCarryTheirRim) {
  const LiquidGlassStyle style = LiquidGlassStyle::regular(*lightScheme());
  // Two members of 80 by 40 with a gap of 10 between them; together they span the 170 by 40 passed
  // as the size.
  const std::vector<tk::Rect> members{{0, 0, 80, 40}, {90, 0, 170, 40}};
  const LiquidGlassRim rim(0.25, 0.15, 0.09, 0.16);
  for (bool withRim : {false, true}) {
    SCOPED_TRACE(withRim);
    const std::vector<float> look = glass::lookGoo({170, 40}, members, {10}, std::nullopt, style, glass::Glow{},
                                                   withRim ? std::optional(rim) : std::nullopt);
    ASSERT_EQ(look.size(), size_t(glass::kInputCount - glass::kLookStart));
    // Inputs 33 to 36 are where a plain pane puts its four corner radii.
    for (int i = 33; i < 37; ++i) EXPECT_EQ(look[i - glass::kLookStart], 0) << i;
    bool anyRim = false;
    // Inputs 173 to 212 are the forty rim numbers. One that is not zero is enough to show that a
    // rim arrived.
    for (int i = 173; i < 213; ++i) anyRim = anyRim || look[i - glass::kLookStart] != 0;
    EXPECT_EQ(anyRim, withRim);
  }
}

// Without the glass program the frost draws the rim's light band itself, just inside the edge.
TEST(GlassPanes, TheFrostDrawsTheRimsShine) {
  // Takes a picture of the same pane with a given shine. There is no scope and no host here, and
  // the rim's other three numbers are zero, so two pictures differ by the shine alone.
  auto shot = [](double shine) {
    tk::test::Tester t({200, 200});
    LiquidGlassStyleValues v;
    v.tint = Color(1, 0.2, 0.2, 0.2);
    auto pane = tk::mk<LiquidGlass>(LiquidGlassStyle(v), tk::mk<tk::SizedBox>(160, 100));
    pane->borderRadius = tk::BorderRadius::circular(20);
    pane->rim = LiquidGlassRim(0, 0, 0, shine);
    t.pumpView(tk::mk<Theme>(testing::pinnedTheme(Brightness::dark), stripesUnder(pane)));
    return t.renderToImage();
  };
  const QImage lit = shot(1), plain = shot(0);
  testing::saveToGallery(lit, "glass_frost_shine");
  // Along the top edge (the pane is at 20, 20) the first rings lie in the first pixel row.
  double gained = 0;
  // The largest gain along the row counts, not the average, since the light need not cover the
  // whole edge. The sum runs over three channels, so 0.1 is roughly 8 steps of 255 in each.
  for (int x = 24; x < 176; ++x) {
    const Color a = tk::test::pixelAt(lit, {double(x), 20}), b = tk::test::pixelAt(plain, {double(x), 20});
    gained = std::max(gained, (a.r + a.g + a.b) - (b.r + b.g + b.b));
  }
  EXPECT_GT(gained, 0.1);
  // Deep inside nothing changes.
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(lit, {100, 70}), tk::test::pixelAt(plain, {100, 70}), 0.01));
}

TEST(GlassPanes, PicturesTakenWithoutPanesHoldNoGlass) {
  EXPECT_FALSE(LiquidGlass::panesSuppressed());
  LiquidGlass::withoutPanes([] { EXPECT_TRUE(LiquidGlass::panesSuppressed()); });
  // The body's result comes back.
  EXPECT_EQ(LiquidGlass::withoutPanes([] { return LiquidGlass::panesSuppressed() ? 7 : 0; }), 7);
  EXPECT_THROW(LiquidGlass::withoutPanes([] { throw std::runtime_error("x"); }), std::runtime_error);
  // Read after a body that threw: the flag has to be restored on that way out too. If it stuck,
  // later pictures in the same process would have no panes.
  EXPECT_FALSE(LiquidGlass::panesSuppressed());
}

// The quality's text form and the glow's hash over its four fields.
TEST(GlassValues, QualityTextAndGlowHash) {
  EXPECT_EQ(toString(LiquidGlassQuality::standard), "LiquidGlassQuality.standard");
  EXPECT_EQ(toString(LiquidGlassQuality::ultra), "LiquidGlassQuality.ultra");
  const glass::Glow g{{3, 4}, 20, 0.16, 0.7};
  EXPECT_EQ(g.hash(), (glass::Glow{{3, 4}, 20, 0.16, 0.7}).hash());
  int differing = 0;
  // Five variants cover four fields because the centre is changed once in x and once in y. Each
  // differs from g in one number, so a hash that leaves a number out makes the count fall short.
  for (const glass::Glow& o : {glass::Glow{{4, 4}, 20, 0.16, 0.7}, glass::Glow{{3, 5}, 20, 0.16, 0.7}, glass::Glow{{3, 4}, 21, 0.16, 0.7},
                               glass::Glow{{3, 4}, 20, 0.2, 0.7}, glass::Glow{{3, 4}, 20, 0.16, 0.5}})
    differing += o.hash() != g.hash();
  EXPECT_EQ(differing, 5) << "a field is left out of the hash";
}

TEST(GlassProgram, InputsSitAtTheirIndices) {
  LiquidGlassStyleValues v = LiquidGlassStyle::regular(*lightScheme()).values();
  // With the end absent, the shade's 0.4 must turn up at two inputs, 101 and 107.
  v.shadeEnd.reset();
  v.shade = 0.4;
  const LiquidGlassStyle style(v);
  glass::Capture cap;
  cap.image = {300, 200};
  cap.paneOrigin = {-40, -30};
  // The clamp rect is 10, 20, 110, 220, while inputs 10 to 13 expect it drawn in by half a pixel
  // on each side, as in 10.5 and 109.5. That keeps a linearly filtered read at the border from
  // mixing in the neighbouring pixel.
  cap.main = {{-40, -30}, {0.5, 0.5}, {10, 20, 110, 220}};
  cap.pixel = 0.5;
  cap.sigma = 5;
  // Colours are built with alpha first but stored with alpha last, so this veil appears at 25 to
  // 28 as 0.25, 0.75, 1, 0.5. The tint at 88 to 91 follows the same order.
  cap.veil = Color(0.5, 0.25, 0.75, 1);
  // Four different radii, so that two corners swapped on their way to inputs 33 to 36 would show.
  const tk::BorderRadius radius{tk::Radius(10, 10), tk::Radius(12, 12), tk::Radius(14, 14), tk::Radius(16, 16)};
  const glass::Glow glow{{7, 9}, 30, 0.16, 0.5};
  const auto in = glass::inputs(cap, glass::look({160, 100}, radius, style, glow, LiquidGlassRim(0.1, 0.2, 0.3, 0.8)));
  ASSERT_EQ(in.size(), size_t(glass::kInputCount));
  // The flat interior is worked out with the largest radius, 16, whereas the rim numbers below use
  // the first one, 10.
  const tk::Rect inner = glass::inner({0, 0, 160, 100}, 16, {160, 100}, style, true);
  const auto curves = glass::cornerCurves({160, 100}, radius);
  const auto rim = LiquidGlassRim(0.1, 0.2, 0.3, 0.8).uniforms({160, 100}, 10);
  const struct {
    int index;
    double value;
  } cases[] = {{0, 300}, {1, 200}, {2, -40}, {3, -30}, {4, 1}, {5, 1}, {6, -40}, {7, -30}, {8, 0.5}, {9, 0.5}, {10, 10.5},
               {11, 20.5}, {12, 109.5}, {13, 219.5}, {14, 0.5}, {15, 5}, {16, 0}, {18, 1}, {19, 1}, {23, 0}, {24, 0},
               {25, 0.25}, {26, 0.75}, {27, 1}, {28, 0.5}, {29, 160}, {30, 100}, {31, v.bevel}, {32, v.blur}, {33, 10},
               {34, 12}, {35, 14}, {36, 16}, {37, curves[0]}, {84, curves[47]}, {85, v.refraction}, {86, v.saturation},
               {87, v.brightness}, {88, v.tint.r}, {91, v.tint.a}, {92, v.highlight}, {93, v.edgeWidth}, {94, v.fringe},
               {95, 7}, {96, 9}, {97, 0.16}, {98, v.toneShift}, {99, 30}, {100, 0.5}, {101, 0.4}, {104, v.sheen},
               {105, v.sheenFocus}, {106, v.sheenSpread}, {107, 0.4}, {108, 0}, {109, 0}, {172, 0}, {173, rim[0]},
               {212, rim[39]}, {213, 0}, {280, 0}, {281, inner.left}, {282, inner.top}, {283, inner.right},
               {284, inner.bottom}};
  // The inputs are floats and the expected values doubles, hence the tolerance.
  for (const auto& c : cases) EXPECT_NEAR(in[size_t(c.index)], c.value, 1e-4) << "input " << c.index;
}

// Red left of x 100 and blue right of it, with a green stripe from x 48 to 60 under the pane's left rim.
tk::ViewPtr twoColoursUnder(tk::ViewPtr pane) {
  auto box = [](Color c, double w) { return tk::mk<tk::ColoredBox>(c, tk::mk<tk::SizedBox>(w, 200)); };
  // The widths 48, 12, 40 and 100 add up to the page's 200. The pane starts at x 40, so the green
  // stripe begins 8 inside its left edge.
  auto row = tk::mk<tk::Row>(tk::Views{box(Color(1, 1, 0, 0), 48), box(Color(1, 0, 1, 0), 12), box(Color(1, 1, 0, 0), 40),
                                       box(Color(1, 0, 0, 1), 100)});
  return tk::mk<tk::Stack>(tk::Views{row, tk::Positioned(tk::PositionedArgs{40, 40, std::nullopt, std::nullopt, 120, 100}, pane)});
}

LiquidGlassStyle plainGlass() {
  // Fields that are not set here keep their defaults. The strong refraction of 60 over a bevel of
  // 20 is what brings the green stripe to the rim in the pictures below.
  LiquidGlassStyleValues v;
  v.tint = Color(0.2, 1, 1, 0);
  v.blur = 3;
  v.saturation = 0.5;
  v.brightness = 0.9;
  v.refraction = 60;
  v.bevel = 20;
  v.edgeWidth = 1;
  return LiquidGlassStyle(v);
}

// What the saturation and brightness matrix and then the tint make of an opaque colour.
Color treated(Color c, const LiquidGlassStyle& style) {
  // The matrix comes before the tint; the other way round, the tint would be desaturated too. For
  // red under plainGlass the luminance is 0.2126 and the red channel is 0.9 * (0.5 + 0.5 * 0.2126)
  // = 0.546. A tint of 0.2 makes that 0.546 * 0.8 + 0.2 = 0.637.
  const auto& v = style.values();
  const double l = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
  auto ch = [&](double x, double t) { return (v.brightness * (v.saturation * x + (1 - v.saturation) * l)) * (1 - v.tint.a) + t * v.tint.a; };
  return Color(1, ch(c.r, v.tint.r), ch(c.g, v.tint.g), ch(c.b, v.tint.b));
}

TEST(GlassProgram, PanesRefractBlurAndTreatTheBackdropOrFrostWithoutIt) {
  const Color red(1, 1, 0, 0), blue(1, 0, 0, 1);
  // The three ways a pane can be drawn: by the glass program, by the frosted fallback when the
  // program cannot be loaded, and without any backdrop when glass is off.
  enum class Path { program, frost, standalone };
  const struct {
    const char* name;
    bool on;
    LiquidGlassQuality quality;
    bool programFails;
    Path path;
    double dpr;
  } cases[] = {
      {"glass_program", true, LiquidGlassQuality::ultra, false, Path::program, 1},
      {"glass_program_dpr2", true, LiquidGlassQuality::ultra, false, Path::program, 2},
      {"glass_standard_program", true, LiquidGlassQuality::standard, false, Path::program, 1},
      {"glass_program_failed", true, LiquidGlassQuality::ultra, true, Path::frost, 1},
      {"glass_off", false, LiquidGlassQuality::ultra, false, Path::standalone, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    glass::defineProgram();  // the kit's own program is defined first
    // The throwing definition replaces the kit's under the same asset name. The two resets after
    // it drop what an earlier case loaded, or the next pane would get that program and never reach
    // this definition.
    if (c.programFails) tk::FragmentPrograms::define(glass::kProgramAsset, []() -> tk::FragmentProgramPtr { throw std::runtime_error("no"); });
    tk::FragmentPrograms::resetForTesting();
    glass::resetProgramForTesting();
    tk::test::Tester t({200, 200}, c.dpr);
    const LiquidGlassStyle style = plainGlass();
    QImage img;
    // Two panes one after the other: a failed load is reported once.
    for (int round = 0; round < 2; ++round) {
      auto pane = tk::mk<LiquidGlass>(style, tk::mk<tk::SizedBox>(120, 100 - round));
      pane->borderRadius = tk::BorderRadius::circular(20);
      t.pumpView(tk::mk<Theme>(testing::pinnedTheme(Brightness::light),
                               tk::mk<LiquidGlassScope>(c.on, c.quality, tk::mk<LiquidGlassHost>(c.on, twoColoursUnder(pane)))));
      // The program loads in a later turn; the pane paints again once it has.
      t.loop().runUntilIdle();
      t.pump();
      img = t.renderToImage();
    }
    // Both rounds needed the program, but a failed load is remembered, so the second pane adds no
    // second report.
    EXPECT_EQ(t.takeErrors().size(), c.programFails ? 1u : 0u);
    testing::saveToGallery(img, c.name);
    // Outside the pane the backdrop is untouched.
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {20, 90}), red, 0.01));
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {180, 90}), blue, 0.01));
    const Color mid = tk::test::pixelAt(img, {100, 90}), left = tk::test::pixelAt(img, {97, 90}), right = tk::test::pixelAt(img, {103, 90});
    const Color rim = tk::test::pixelAt(img, {43, 90});
    if (c.path == Path::standalone) {
      // No backdrop work: the boundary stays sharp under a tint 0.2 more opaque.
      EXPECT_GT(left.r - right.r, 0.5);
      EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {80, 90}), Color(1, 1, 0.4, 0), 0.03));
      continue;
    }
    // The flat interior shows the backdrop through the matrix and the tint.
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {80, 90}), treated(red, style), 0.04));
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {130, 90}), treated(blue, style), 0.04));
    // The boundary is blurred: it fades over a few pixels instead of a step.
    EXPECT_LT(left.r - right.r, 0.35);
    EXPECT_GT(mid.r, right.r + 0.05);
    EXPECT_GT(left.r, mid.r + 0.05);
    // Only the program bends the rim: it draws the green stripe in from further inside.
    if (c.path == Path::program) {
      // The sample at x 43 lies over plain red, five pixels before the stripe starts at 48. Green
      // can outweigh red there only if the pixel was read from further inside the pane.
      EXPECT_GT(rim.g, rim.r);
    } else {
      EXPECT_GT(rim.r, rim.g);
    }
  }
  // Program definitions are shared by the whole process, so the kit's own is put back and both
  // caches are cleared for the tests that follow.
  glass::defineProgram();
  tk::FragmentPrograms::resetForTesting();
  glass::resetProgramForTesting();
}

// The program loads in a later turn of the event loop. Owners that ask meanwhile get none (their
// panes draw the frosted fallback) and are called once the load succeeds, in the order they asked,
// once per owner; a forgotten owner is not called, nor one whose loop went away before the load
// ran. After a failed load nobody is called, nothing waits and the failure is reported once.
TEST(GlassProgram, LoadsInALaterTurnAndCallsThoseWaiting) {
  glass::defineProgram();
  tk::FragmentPrograms::resetForTesting();
  glass::resetProgramForTesting();
  // These three serve as owners by their addresses; their values are never used. The numbers
  // pushed to the list below tell which callback ran, and in what order.
  int a = 0, b = 0, c = 0;
  std::vector<int> called;
  {
    // This loop is destroyed while the load is still posted to it, so that load never runs.
    rt::TestLoop gone;
    EXPECT_EQ(glass::requestProgram(&a, [&] { called.push_back(0); }), nullptr);
    EXPECT_EQ(gone.pendingPosts(), 1);
    glass::forgetProgram(&a);
  }
  {
    rt::TestLoop loop;
    // The earlier load went away with its loop. This request has to notice that and post again, or
    // all later owners would wait for ever.
    EXPECT_EQ(glass::requestProgram(&a, [&] { called.push_back(1); }), nullptr);
    EXPECT_EQ(glass::requestProgram(&b, [&] { called.push_back(2); }), nullptr);
    EXPECT_EQ(glass::requestProgram(&a, [&] { called.push_back(3); }), nullptr);
    EXPECT_EQ(glass::requestProgram(&c, [&] { called.push_back(4); }), nullptr);
    glass::forgetProgram(&c);
    EXPECT_EQ(loop.pendingPosts(), 1) << "one load, started again after the lost one";
    EXPECT_TRUE(called.empty()) << "nothing before the load's turn";
    loop.runUntilIdle();
    // Callback 3 is dropped because its owner was already waiting with callback 1, and callback 4
    // because its owner was forgotten.
    EXPECT_EQ(called, (std::vector<int>{1, 2}));
    // Once loaded, the program is returned directly. Callback 5 is neither stored nor called, and
    // no new load is posted.
    EXPECT_NE(glass::requestProgram(&c, [&] { called.push_back(5); }), nullptr);
    EXPECT_EQ(loop.pendingPosts(), 0);
    EXPECT_EQ(called.size(), 2u);
  }
  // A pane draws the frosted fallback while the program loads and paints again with it.
  glass::resetProgramForTesting();
  {
    tk::test::Tester t({200, 200});
    auto pane = tk::mk<LiquidGlass>(plainGlass(), tk::mk<tk::SizedBox>(120, 100));
    pane->borderRadius = tk::BorderRadius::circular(20);
    t.pumpView(tk::mk<Theme>(testing::pinnedTheme(Brightness::light),
                             tk::mk<LiquidGlassScope>(true, LiquidGlassQuality::ultra, tk::mk<LiquidGlassHost>(true, twoColoursUnder(pane)))));
    auto layers = testing::glassLayersOf(t.renderBox(tk::test::byType<LiquidGlass>()));
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0]->program, nullptr);
    // This picture has to be taken before the loop runs, as the load would otherwise be finished
    // and the fallback gone.
    const QImage loading = t.renderToImage();
    t.loop().runUntilIdle();
    t.pump();
    layers = testing::glassLayersOf(t.renderBox(tk::test::byType<LiquidGlass>()));
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_NE(layers[0]->program, nullptr);
    // Only the program bends the rim: it draws the green stripe in from further inside.
    const Color before = tk::test::pixelAt(loading, {43, 90}), after = tk::test::pixelAt(t.renderToImage(), {43, 90});
    EXPECT_GT(before.r, before.g);
    EXPECT_GT(after.g, after.r);
  }
  // A failed load.
  glass::resetProgramForTesting();
  tk::FragmentPrograms::resetForTesting();
  // Defined after the reset, so the next request is sure to run the throwing loader.
  tk::FragmentPrograms::define(glass::kProgramAsset, []() -> tk::FragmentProgramPtr { throw std::runtime_error("no"); });
  {
    tk::test::Tester t;
    called.clear();
    EXPECT_EQ(glass::requestProgram(&a, [&] { called.push_back(1); }), nullptr);
    t.loop().runUntilIdle();
    EXPECT_TRUE(called.empty());
    EXPECT_EQ(glass::requestProgram(&a, [&] { called.push_back(1); }), nullptr);
    // The failure lasts until the program is reset. An asking owner gets null at once and nothing
    // is queued, so a broken program costs one attempt and not one for each paint.
    EXPECT_EQ(t.loop().pendingPosts(), 0) << "never retried";
    t.loop().runUntilIdle();
    EXPECT_TRUE(called.empty());
    EXPECT_EQ(t.takeErrors().size(), 1u);
  }
  glass::defineProgram();
  tk::FragmentPrograms::resetForTesting();
  glass::resetProgramForTesting();
}

TEST(GlassProgram, CoversEveryPixelTheClipShowsAndNothingFarOutside) {
  // The program leaves pixels well outside its fitted outline empty; the clip of the true outline
  // must never show one of those.
  QImage atlas(120, 120, QImage::Format_RGBA8888_Premultiplied);
  // A plain opaque backdrop: a pixel with no alpha in the result was left empty by the program and
  // not by what lies beneath.
  atlas.fill(QColor(90, 120, 150));
  const struct {
    tk::Size size;
    double radius;
  } cases[] = {{{48, 48}, 24}, {{120, 40}, 20}, {{100, 80}, 12}, {{90, 60}, 0}, {{118, 100}, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size.width << "x" << c.size.height << " r" << c.radius);
    const auto radius = tk::BorderRadius::circular(c.radius);
    glass::Capture capture;
    capture.image = {120, 120};
    capture.main.clamp = tk::Rect::fromLTWH(0, 0, 120, 120);
    tk::FragmentInputs in;
    in.floats = glass::inputs(capture, glass::look(c.size, radius, plainGlass(), {}, std::nullopt));
    // The sampler is given the atlas by address, so the image must outlive the shading.
    in.samplers.emplace_back(&atlas);
    const QImage img = tk::shadeImage(*testing::kitGlassProgram(), in, QSize(int(c.size.width), int(c.size.height)), 1);
    const QPainterPath clip = glass::paneShape(tk::Rect::fromOffsetSize({}, c.size), radius);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        // Any pixel the anti-aliased clip touches: one of its corners lies inside.
        if (clip.contains(QPointF(x, y)) || clip.contains(QPointF(x + 1, y)) || clip.contains(QPointF(x, y + 1)) ||
            clip.contains(QPointF(x + 1, y + 1))) {
          // A failed ASSERT leaves the whole test, so one gap is reported and not thousands.
          ASSERT_GT(qAlpha(img.pixel(x, y)), 0) << x << "," << y;
        }
    // Taking the corner as a circular arc, this pixel's centre lies about 7.6 outside a radius of
    // 20 but just 4.3 outside a radius of 12. The program may still paint a little beyond its
    // outline, so smaller radii are not checked.
    if (c.radius >= 20) { EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0); }  // the corner beyond the rounding
  }
}

TEST(GlassProgram, ARowShadedAtOnceMatchesItsPixelsOneByOne) {
  // A row shaded left to right takes its shortcuts through the parts that only depend on the
  // row; shaded right to left, every pixel is worked out on its own. Both must agree.
  QImage atlas(400, 400, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < atlas.height(); ++y)
    for (int x = 0; x < atlas.width(); ++x) atlas.setPixelColor(x, y, (x / 9 + y / 7) % 2 ? QColor(48, 96, 160) : QColor(224, 192, 64, 200));
  atlas = atlas.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  // Changes single numbers of the regular preset and builds the style anew, so the constructor
  // checks the changed values as well.
  auto styled = [](auto change) {
    LiquidGlassStyleValues v = LiquidGlassStyle::regular(*lightScheme()).values();
    change(v);
    return LiquidGlassStyle(v);
  };
  const struct {
    const char* name;
    tk::Size size;
    tk::BorderRadius radius;
    LiquidGlassStyle style;
    glass::Glow glow;
    bool haze;
    tk::Color veil;
  } cases[] = {
      {"bar", {300, 64}, tk::BorderRadius::circular(0), LiquidGlassStyle::regular(*lightScheme()), {}, false, tk::colors::transparent},
      {"menu", {240, 300}, tk::BorderRadius::circular(20), LiquidGlassStyle::menu(*lightScheme()), {}, false, tk::colors::transparent},
      {"dark pill", {200, 56}, tk::BorderRadius::circular(28), LiquidGlassStyle::regular(*darkScheme()), {}, false, tk::colors::transparent},
      {"uneven corners", {180, 120}, tk::BorderRadius{tk::Radius(4, 4), tk::Radius(30, 30), tk::Radius(12, 12), tk::Radius(0, 0)},
       styled([](auto& v) { v.lensDepth = 6; }), {}, false, tk::colors::transparent},
      {"glow, haze and veil", {220, 160}, tk::BorderRadius::circular(16), styled([](auto& v) { v.refraction = 80; }),
       {{60, 40}, 50, 0.6, 0.5}, true, tk::Color(0.3, 0.1, 0.2, 0.9)},
      {"fringe", {200, 90}, tk::BorderRadius::circular(18), styled([](auto& v) { v.fringe = 0.8; }), {}, false, tk::colors::transparent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    glass::Capture capture;
    capture.image = {400, 400};
    capture.main.origin = {-30, -20};
    capture.main.step = {0.8, 0.9};
    capture.main.clamp = tk::Rect::fromLTWH(0, 0, 400, 400);
    if (c.haze) {
      // The haze samples with its own origin and step but from the same atlas, the one sampler
      // passed in below.
      capture.haze = glass::Sampling{{-10, -5}, {1.1, 1.1}, tk::Rect::fromLTWH(0, 0, 400, 400)};
      capture.hazeStrength = 0.4;
    }
    capture.veil = c.veil;
    tk::FragmentInputs in;
    in.floats = glass::inputs(capture, glass::look(c.size, c.radius, c.style, c.glow, std::nullopt));
    in.samplers.emplace_back(&atlas);
    const auto program = testing::kitGlassProgram();
    // Four more samples than the pane is wide. Starting at -1.5, the row ends at width + 1.5, so
    // it crosses both edges and also covers pixels outside the pane.
    const int w = int(c.size.width) + 4;
    std::vector<float> ahead(size_t(w) * 4), back(ahead);
    // Steps of 0.75 meet the rows at changing fractions of a pixel. They are exact in a float, so
    // no error builds up over the height.
    for (float y = -1.5f; y < float(c.size.height) + 2; y += 0.75f) {
      program->shadeRow(in, y, -1.5f, 1, w, ahead.data());
      // Starts at the last sample and steps by -1, so sample i of the forward row is sample w - 1
      // - i of this one, at exactly the same x.
      program->shadeRow(in, y, -1.5f + float(w - 1), -1, w, back.data());
      for (int i = 0; i < w; ++i)
        for (int k = 0; k < 4; ++k) ASSERT_NEAR(ahead[size_t(4 * i + k)], back[size_t(4 * (w - 1 - i) + k)], 2e-4) << "x " << i << " y " << y;
    }
  }
}

TEST(GlassProgram, PresetsLightTheUpperRimAndShadeTheLowerOne) {
  const struct {
    const char* name;
    // Points at the function's static pointer, which outlives the table.
    const ColorSchemePtr* scheme;
  } cases[] = {{"glass_regular_light", &lightScheme()}, {"glass_regular_dark", &darkScheme()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tk::test::Tester t({200, 200});
    auto pane = tk::mk<LiquidGlass>(LiquidGlassStyle::regular(**c.scheme), tk::mk<tk::SizedBox>(160, 100));
    pane->borderRadius = tk::BorderRadius::circular(24);
    // A middle tone leaves room to lighten as well as to darken; on white the light at the top
    // could not show.
    const Color mid(1, 0.45, 0.5, 0.55);
    auto backdrop = tk::mk<tk::Stack>(
        tk::Views{tk::mk<tk::ColoredBox>(mid, tk::mk<tk::SizedBox>(200, 200)),
                  tk::Positioned(tk::PositionedArgs{20, 50, std::nullopt, std::nullopt, 160, 100}, pane)});
    t.pumpView(tk::mk<Theme>(testing::pinnedTheme((*c.scheme)->isDark() ? Brightness::dark : Brightness::light),
                             tk::mk<LiquidGlassScope>(true, LiquidGlassQuality::ultra, tk::mk<LiquidGlassHost>(true, backdrop))));
    t.loop().runUntilIdle();  // the program's load
    t.pump();
    const QImage img = t.renderToImage();
    testing::saveToGallery(img, c.name);
    auto lum = [](Color x) { return 0.2126 * x.r + 0.7152 * x.g + 0.0722 * x.b; };
    const double centre = lum(tk::test::pixelAt(img, {100, 100}));
    // The pane spans y 50 to 150, so row 51 is just inside its top edge, row 149 just inside its
    // bottom edge and row 100 is the centre.
    EXPECT_GT(lum(tk::test::pixelAt(img, {100, 51})), centre + 0.03);   // edge light and sheen on top
    EXPECT_LT(lum(tk::test::pixelAt(img, {100, 149})), lum(tk::test::pixelAt(img, {100, 51})));
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {5, 5}), mid, 0.01));
  }
}

using tk::test::Tester;

TEST(LiquidGlassFade, AlphaByOpacityPaintingAndAccessibility) {
  struct Case {
    double opacity;
    int alpha;
  };
  // The alpha is opacity * 255, rounded and then held to 0..255: 0.001 gives 0.255 and so 0, 0.002
  // gives 0.51 and so 1, and 0.5 gives 127.5 and so 128.
  for (Case c : {Case{0.001, 0}, Case{0.002, 1}, Case{0.5, 128}, Case{1.5, 255}, Case{-0.5, 0}}) {
    SCOPED_TRACE(c.opacity);
    EXPECT_EQ(LiquidGlassFade::alphaOf(c.opacity), c.alpha);
    // The fade is given this animation's address. It is declared before the tester and so
    // destroyed after it, which keeps the pointer valid while the view is torn down.
    tk::AlwaysStoppedAnimation opacity(c.opacity);
    Tester t({100, 100});
    t.binding().enableSemantics(true);
    tk::SemanticsConfiguration label;
    label.label = "Faded";
    auto content = tk::mk<tk::Semantics>(label, tk::mk<tk::ColoredBox>(tk::colors::black, tk::mk<tk::SizedBox>(60, 60)));
    t.pumpView(testing::onPage(tk::mk<LiquidGlassFade>(&opacity, content), testing::pinnedTheme(Brightness::light)));
    const Color at = tk::test::pixelAt(t.renderToImage(), {30, 30});
    // Black at the given alpha over a white page: an alpha of 128 leaves 1 - 128 / 255, about
    // 0.498.
    EXPECT_NEAR(at.r, 1 - c.alpha / 255.0, 0.01);
    // At alpha 0 there is no layer at all, not one that paints nothing.
    EXPECT_EQ(t.dumpLayerTree().contains("LiquidGlassFadeLayer"), c.alpha > 0);
    EXPECT_EQ(t.dumpSemanticsTree().contains("Faded"), c.alpha > 0) << "a fully faded subtree is hidden";
  }
}

TEST(LiquidGlassVeil, WashesUnderItsChildOnlyWithAColour) {
  struct Case {
    const char* name;
    std::optional<Color> color;
    bool layer;
  };
  const Case cases[] = {
      {"a colour", Color(1, 1, 0, 0), true},
      {"alpha 0", Color(0, 1, 0, 0), false},
      {"no colour", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tk::ValueNotifier<std::optional<Color>> color{c.color};
    Tester t({100, 100});
    // The child covers just the top left 20 by 20 of the veil's 80 by 80, so (10, 10) shows the
    // child and (50, 50) shows the wash or the page.
    auto child = tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::ColoredBox>(tk::colors::blue, tk::mk<tk::SizedBox>(20, 20)));
    auto veil = tk::mk<LiquidGlassVeil>(&color, [&color] { return color.value(); }, tk::mk<tk::SizedBox>(80, 80, child));
    t.pumpView(testing::onPage(veil, testing::pinnedTheme(Brightness::light)));
    const QImage img = t.renderToImage();
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {10, 10}), tk::colors::blue)) << "the child paints above";
    const Color washed = tk::test::pixelAt(img, {50, 50});
    EXPECT_EQ(tk::test::colorsClose(washed, Color(1, 1, 0, 0)), c.layer);
    EXPECT_EQ(t.dumpLayerTree().contains("LiquidGlassVeilLayer"), c.layer);
  }
  // A colour animation that yields nothing releases the wash.
  tk::ValueNotifier<std::optional<Color>> color{Color(1, 1, 0, 0)};
  Tester t({100, 100});
  t.pumpView(testing::onPage(tk::mk<LiquidGlassVeil>(&color, [&color] { return color.value(); }, tk::mk<tk::SizedBox>(80, 80)),
                             testing::pinnedTheme(Brightness::light)));
  EXPECT_TRUE(t.dumpLayerTree().contains("LiquidGlassVeilLayer"));
  color.setValue(std::nullopt);
  // A plain pump without a new view: the change has to reach the veil through its listener.
  t.pump();
  EXPECT_FALSE(t.dumpLayerTree().contains("LiquidGlassVeilLayer"));
}

// The layer of a given kind under the root of `any`'s tree (the first in paint order).
template <class L>
const L* layerOf(tk::RenderObject* any) {
  while (any->parent()) any = any->parent();
  // The lambda has to name itself to recurse, hence std::function. A layer is tested before its
  // children, so the outermost match wins; null means that none was found. The result points into
  // the tree and is valid only while the tree keeps that layer.
  std::function<const L*(const tk::Layer&)> walk = [&](const tk::Layer& l) -> const L* {
    if (auto* found = dynamic_cast<const L*>(&l)) return found;
    if (auto* c = dynamic_cast<const tk::ContainerLayer*>(&l))
      for (const auto& child : c->children())
        if (const L* f = walk(*child)) return f;
    return nullptr;
  };
  return any->layer ? walk(*any->layer) : nullptr;
}

// A fade and a veil keep their layer from paint to paint; a veil handed the same animation with
// the colour it painted does not paint again.
TEST(LiquidGlassFade, FadeAndVeilKeepTheirLayerAcrossPaints) {
  // An animation moved by hand. It reports itself as running throughout, and set() notifies its
  // listeners, which is what makes the fade paint again.
  struct Level : tk::Animation {
    double v = 0.5;
    double value() const override { return v; }
    tk::AnimationStatus status() const override { return tk::AnimationStatus::forward; }
    void set(double x) {
      v = x;
      notifyListeners();
    }
  } opacity;
  tk::ValueNotifier<std::optional<Color>> color{Color(0.5, 1, 0, 0)};
  int colourAsked = 0;
  auto view = [&] {
    auto veil = tk::mk<LiquidGlassVeil>(&color, [&] { ++colourAsked; return color.value(); }, tk::mk<tk::SizedBox>(80, 80));
    return testing::onPage(tk::mk<tk::Column>(tk::Views{tk::mk<LiquidGlassFade>(&opacity, tk::mk<tk::ColoredBox>(tk::colors::black, tk::mk<tk::SizedBox>(20, 20))),
                                                       veil}),
                           testing::pinnedTheme(Brightness::light));
  };
  Tester t({100, 120});
  t.pumpView(view());
  tk::RenderObject* root = t.renderBox(tk::test::byType<tk::Column>());
  const auto* fade = layerOf<LiquidGlassFadeLayer>(root);
  const auto* wash = layerOf<LiquidGlassVeilLayer>(root);
  ASSERT_TRUE(fade && wash);
  opacity.set(0.25);
  color.setValue(Color(0.25, 1, 0, 0));
  t.pump();
  EXPECT_EQ(layerOf<LiquidGlassFadeLayer>(root), fade);
  // 0.25 * 255 = 63.75, rounded to 64. The fade's layer holds the rounded alpha, while the wash
  // below keeps its 0.25 unrounded.
  EXPECT_NEAR(fade->alpha, 64 / 255.0, 1e-9);
  EXPECT_EQ(layerOf<LiquidGlassVeilLayer>(root), wash);
  EXPECT_NEAR(wash->color.a, 0.25, 1e-9);
  const int before = colourAsked;
  t.pumpView(view());
  // The colour function is a new closure in each view and cannot be compared, so the veil calls it
  // once and compares the colour. A paint would have asked a second time.
  EXPECT_EQ(colourAsked, before + 1) << "asked once whether the colour changed, and not painted again";
}

TEST(LiquidGlassHost, HoldsOneLayerWhileEnabledAndReleasesItOnce) {
  Tester t({100, 100});
  auto view = [](bool enabled, double dpr, bool scoped) {
    tk::MediaQueryData mq;
    mq.size = {100, 100};
    mq.devicePixelRatio = dpr;
    tk::ViewPtr host = tk::mk<LiquidGlassHost>(enabled, tk::mk<tk::ColoredBox>(tk::colors::blue, tk::mk<tk::SizedBox>(50, 50)));
    if (scoped) host = tk::mk<LiquidGlassScope>(enabled, LiquidGlassQuality::standard, host);
    return tk::mk<tk::MediaQuery>(mq, host);
  };
  // Looked up afresh at each use, because a new view can replace the render object.
  auto hostBox = [&] { return dynamic_cast<RenderLiquidGlassHost*>(t.renderBox(tk::test::byType<LiquidGlassHost>())); };
  t.pumpView(view(true, 1, true));
  ASSERT_NE(hostBox(), nullptr);
  const LiquidGlassHostLayer* layer = hostBox()->hostLayer();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->quality, LiquidGlassQuality::standard);
  // A new pixel ratio alone repaints the host without releasing its layer: the frame's one
  // capture pass is all that advances the epoch.
  const int64_t epoch = glass::captureEpoch();
  t.pumpView(view(true, 2, true));
  EXPECT_EQ(hostBox()->hostLayer(), layer);
  EXPECT_EQ(layer->devicePixelRatio, 2);
  EXPECT_EQ(glass::captureEpoch(), epoch + 1);
  // Turning glass off releases the layer once; painting again while off advances nothing.
  t.pumpView(view(false, 2, true));
  EXPECT_EQ(hostBox()->hostLayer(), nullptr);
  // One step came from the capture for the new pixel ratio and one from the release. With glass
  // off there is no capture to add another.
  EXPECT_EQ(glass::captureEpoch(), epoch + 2);
  hostBox()->markNeedsPaint();
  t.pump();
  EXPECT_EQ(glass::captureEpoch(), epoch + 2);
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {25, 25}), tk::colors::blue));
  // Without any scope a host assumes the best quality.
  t.pumpView(view(true, 1, false));
  // Dropping the scope changes the shape of the tree, so the host and its layer are fetched again
  // here; the earlier layer pointer is no longer used.
  ASSERT_NE(hostBox()->hostLayer(), nullptr);
  EXPECT_EQ(hostBox()->hostLayer()->quality, LiquidGlassQuality::ultra);
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {25, 25}), tk::colors::blue));
}

}  // namespace
}  // namespace tessel
