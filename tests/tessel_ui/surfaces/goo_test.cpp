// Goo geometry as tables of cases, and the goo surface merging its panes into one outline.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "tessel_ui/surfaces/elastic_press.h"
#include "tessel_ui/surfaces/goo.h"
#include "tessel_ui/surfaces/liquid_glass_program.h"
#include "tessel_ui/surfaces/liquid_glass_style.h"
#include "tessel_ui/surfaces/press_region.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tests/tessel_ui/support/surface_harness.h"

#include <gtest/gtest.h>
#include <limits>

namespace tessel {
namespace {
using tessel::testing::onPage;
using tessel::testing::pinnedTheme;
using tk::test::Tester;

// Checks the goo shapes at three depths: the distance and outline functions on bare numbers, the
// render object's grouping of panes into rows, and pumped widget trees read back through pixels
// and the recorded glass look. Most geometry tests walk a table and name the failing case in the
// message. The widget tests place their panes at the top left of the page, so pixel probes can be
// worked out from pane widths and gaps. The glass tests also depend on a program that arrives in a
// later turn of the loop, so the order of pumping, running the loop and pumping again decides what
// is painted.
TEST(GooGeometry, DistancesAndSmoothMinimum) {
  const tk::Rect square{0, 0, 20, 20};
  struct Case {
    tk::Offset p;
    double distance;
  };
  // Distances are signed: negative inside, 0 on the edge. The last point lies 5 / sqrt(2), about
  // 3.54, past the corner on both axes, so a per-axis maximum would give 3.54 where the true
  // distance is 5.
  for (const Case& c : {Case{{10, 10}, -10}, Case{{20, 10}, 0}, Case{{25, 10}, 5},
                        Case{{20 + 5 / std::sqrt(2.0), 20 + 5 / std::sqrt(2.0)}, 5}})
    EXPECT_NEAR(goo::roundedDistance(square, c.p, 0), c.distance, 1e-9) << c.p.dx << "," << c.p.dy;
  // Equal arguments dip by a quarter of the smoothing width: 1 - 2 / 4 = 0.5. Arguments further
  // apart than the width, as 0 and 10 are, give the plain minimum.
  EXPECT_NEAR(goo::smoothMin(1, 1, 2), 0.5, 1e-12);
  EXPECT_NEAR(goo::smoothMin(0, 10, 2), 0, 1e-12);
  // The chord has no length here, so the result falls back to the distance from its one point: (3,
  // 4) away gives 5.
  EXPECT_NEAR(goo::offChord({1, 1}, {1, 1}, {4, 5}), 5, 1e-12);
  // The middle point lies on the chord, within the tolerance of 0.05, and is dropped. The two ends
  // are kept, so a path of two points comes back as it was.
  EXPECT_EQ(goo::douglasPeucker({{0, 0}, {1, 1}, {2, 2}}, 0.05), (std::vector<tk::Offset>{{0, 0}, {2, 2}}));
  EXPECT_EQ(goo::douglasPeucker({{0, 0}, {2, 2}}, 0.05), (std::vector<tk::Offset>{{0, 0}, {2, 2}}));
  // The small square lies 45 inside each side of the large one, and 45 - 28 leaves 17.
  EXPECT_NEAR(gooPairDepth({0, 0, 100, 100}, {45, 45, 55, 55}, 0, 28), 17, 1e-9);
}

// A ray's end against the first shape: deep below -k, flowing from -k up to k, clear from k on;
// each class with its text form.
TEST(GooGeometry, RayEndsAreDeepFlowingOrClearByTheirDistance) {
  struct Case {
    double d;
    goo::Reach reach;
    const char* text;
  };
  const double k = 8;
  // The values sit on both sides of each limit. The flowing range is half open: -8 belongs to it,
  // while 8 is already clear.
  for (const Case& c : {Case{-8.01, goo::Reach::deep, "_Reach.deep"}, Case{-8, goo::Reach::flowing, "_Reach.flowing"},
                        Case{0, goo::Reach::flowing, "_Reach.flowing"}, Case{7.99, goo::Reach::flowing, "_Reach.flowing"},
                        Case{8, goo::Reach::clear, "_Reach.clear"}}) {
    EXPECT_EQ(goo::reachOf(c.d, k), c.reach) << c.d;
    // The text is compared to the letter, leading underscore included.
    EXPECT_EQ(toString(goo::reachOf(c.d, k)), QString::fromUtf8(c.text)) << c.d;
  }
}

// Whether the outline covers the middle of the gap between two pills.
bool bridged(const QPainterPath& p, double x) { return p.contains(QPointF(x, 20)); }

TEST(GooGeometry, NecksFormOnlyWhenTheGapIsBelowTheDistance) {
  struct Case {
    const char* name;
    std::vector<tk::Rect> rects;
    double neck;
    bool joined;
    double gapMiddle;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // At the middle of a gap both distances are half the gap, and the smooth minimum takes off a
  // quarter of the neck distance. Gap 10 with 8 gives 5 - 2 = 3, outside; gap 2 with 16 gives 1 -
  // 4 = -3, covered. In the last two cases the middle member must vanish without breaking the neck
  // between its neighbours.
  const Case cases[] = {
      {"gap 10, distance 8", {{0, 0, 40, 40}, {50, 0, 90, 40}}, 8, false, 45},
      {"gap 2, distance 16", {{0, 0, 40, 40}, {42, 0, 82, 40}}, 16, true, 41},
      {"cap centres crossed", {{0, 0, 40, 40}, {5, 0, 30, 40}}, 16, true, 20},
      {"an empty member is left out", {{0, 0, 40, 40}, {40, 0, 40, 40}, {42, 0, 82, 40}}, 16, true, 41},
      {"a member that is not finite is left out", {{0, 0, 40, 40}, {nan, 0, nan, 40}, {42, 0, 82, 40}}, 16, true, 41},
  };
  for (const auto& c : cases) {
    // One neck for each pair of neighbours, unusable members included, so three rects come with
    // two necks. The size is unsigned, so a case needs at least one rect.
    std::vector<double> necks(c.rects.size() - 1, c.neck);
    QPainterPath outline;
    ASSERT_NO_THROW(outline = gooOutline(c.rects, necks)) << c.name;
    EXPECT_EQ(bridged(outline, c.gapMiddle), c.joined) << c.name;
  }
}

TEST(GooGeometry, PairsAreSwallowedOrBridged) {
  const tk::Rect a{0, 0, 100, 60};
  struct Case {
    const char* name;
    tk::Rect b;
    QPointF probe;  // a point between the shapes
    bool covered;
  };
  // The second probe, x 102, is 2 from the first shape's edge and 2 from the drop's, so it is
  // covered only if a bridge was drawn. The third is 100 away from both.
  const Case cases[] = {
      {"swallowed drop is the first shape", {40, 20, 50, 30}, {45, 25}, true},
      {"a drop just off the edge is bridged", {104, 20, 124, 40}, {102, 30}, true},
      {"a far drop is only the two shapes", {300, 20, 320, 40}, {200, 30}, false},
  };
  for (const auto& c : cases) {
    const QPainterPath p = gooPairOutline(a, c.b, false, 12, 10);
    EXPECT_EQ(p.contains(c.probe), c.covered) << c.name;
    // This holds for the far drop as well: an unbridged pair still has both shapes in its path.
    EXPECT_TRUE(p.contains(c.b.center().qt())) << c.name;
  }
  const QPainterPath swallowed = gooPairOutline(a, {40, 20, 50, 30}, true, 12, 10);
  // Bounds equal to the first shape's show that the swallowed drop adds nothing to the outline.
  EXPECT_EQ(swallowed.boundingRect(), QRectF(0, 0, 100, 60));
}

TEST(GooSurfaces, RowsDropUnusableMembersAndSortEachRow) {
  using E = RenderGooSurface::Entry;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Tops 0, 0 and 2 share a row in spite of the small offset, and the pane at top 100 starts the
  // next one. The entry of no width and the one with a NaN side are left out.
  const auto rows = RenderGooSurface::rows({E{0, {100, 0, 140, 40}}, E{0, {0, 100, 40, 140}}, E{0, {0, 0, 40, 40}},
                                            E{0, {50, 0, 50, 40}}, E{0, {nan, 0, 10, 10}}, E{0, {50, 2, 90, 42}}});
  std::vector<double> lefts;
  for (const auto& e : rows) lefts.push_back(e.rect.left);
  // The closing 0 is the second row's pane. A single sort by left edge would give 0, 0, 50, 100
  // instead.
  EXPECT_EQ(lefts, (std::vector<double>{0, 50, 100, 0}));
}

TEST(GooSurfaces, PanesMergeWithinARowThroughNecks) {
  // With neck distance 8 two pills join when less than 4 apart (each then within k / 4).
  for (double gap : {2.0, 12.0}) {
    Tester t({300, 100});
    const Color fill = Color::fromARGB32(0xFF3050C0);
    // A new pane is made at each call, since the row needs three separate children.
    auto pane = [] { return tk::mk<GooPane>(tk::mk<tk::SizedBox>(60, 40)); };
    auto row = tk::mk<tk::Row>(tk::Views{pane(), tk::mk<tk::SizedBox>(gap, 1), pane(), tk::mk<tk::SizedBox>(gap, 1), pane()});
    row->mainAxisSize = tk::MainAxisSize::min;
    t.pumpView(onPage(tk::mk<GooSurface>(fill, row), pinnedTheme(Brightness::light)));
    const QImage img = t.renderToImage();
    testing::saveToGallery(img, QString("goo_row_gap_%1").arg(int(gap)));
    auto* surface = dynamic_cast<RenderGooSurface*>(t.renderBox(tk::test::byType<GooSurface>()));
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->outlineRects().size(), 3u);
    // The necks are 8 for both gaps: the gap does not change the neck distance, only whether the
    // shapes meet.
    EXPECT_EQ(surface->outlineNecks(), (std::vector<double>{8, 8}));
    // The first pane ends at x 60, so the probe is x 61 for gap 2 and x 66 for gap 12. The middle
    // is then 1 or 6 from either pane, against a limit of 8 / 4 = 2.
    const bool joined = tk::test::colorsClose(tk::test::pixelAt(img, {60 + gap / 2, 20}), fill, 0.1);
    EXPECT_EQ(joined, gap < 4) << gap;
    // An unchanged frame keeps the cached outline.
    const QPainterPath before = surface->outline();
    // Marking the surface forces a real repaint with the same geometry. The path above is a copy,
    // so the comparison is not with itself.
    surface->markNeedsPaint();
    t.pump();
    EXPECT_EQ(surface->outline(), before);
  }
}

TEST(GooSurfaces, WithoutPanesOnlyTheChildIsPainted) {
  Tester t({100, 100});
  t.pumpView(onPage(tk::mk<GooSurface>(tk::colors::red, tk::mk<tk::SizedBox>(50, 50)), pinnedTheme(Brightness::light)));
  // The fill is red, so the white page showing at the middle of the child means that no outline
  // was filled.
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {25, 25}), tk::colors::white));
}

TEST(GooGlass, UniformsOfTheGooShape) {
  std::vector<tk::Rect> rects;
  for (int i = 0; i < 8; ++i) rects.push_back(tk::Rect::fromLTWH(i * 70.0, 0, 60, 40));
  const std::vector<double> necks(7, 8.0);
  // The layout is four numbers a member (centre x, centre y, half width, half height) for six
  // members, then the count at 24, then the necks from 25. Member 5 therefore starts at 20, with
  // its centre at 5 * 70 + 30 = 380.
  const std::vector<double> u = glass::gooUniforms(rects, necks, std::nullopt);
  ASSERT_EQ(u.size(), 68u);
  EXPECT_EQ(u[24], 8) << "the count is not capped";
  EXPECT_EQ(u[20], 5 * 70.0 + 30) << "the sixth member is the last written";
  EXPECT_EQ(u[23], 20);
  EXPECT_EQ(u[25], 8);
  EXPECT_EQ(u[30], 0) << "no radius";
  // The second value is the radius that fits: half of the height 40 when none is asked for, a
  // larger radius cut down to 20, a smaller one kept. An empty list gives no value, so it must not
  // be dereferenced.
  EXPECT_EQ(glass::gooInscribed(rects, std::nullopt)->second, 20);
  EXPECT_EQ(glass::gooInscribed(rects, 100.0)->second, 20);
  EXPECT_EQ(glass::gooInscribed(rects, 12.0)->second, 12);
  EXPECT_FALSE(glass::gooInscribed({}, std::nullopt));
}

TEST(GooGlass, UnderGlassTheOutlineIsAGooPaneThatGlowsWhereItIsPressed) {
  Tester t({300, 100});
  auto scheme = pinnedTheme(Brightness::light)->colorScheme();
  auto pane = [] {
    auto button = tk::mk<PressRegion>(tk::mk<tk::SizedBox>(60, 40));
    button->onTap = [] {};
    return tk::mk<ElasticPress>(tk::mk<GooPane>(button));
  };
  auto row = tk::mk<tk::Row>(tk::Views{pane(), tk::mk<tk::SizedBox>(2, 1), pane()});
  row->mainAxisSize = tk::MainAxisSize::min;
  auto surface = tk::mk<GooSurface>(tk::colors::red, row);
  surface->glass = LiquidGlassStyle::pill(*scheme);
  t.pumpView(onPage(tk::mk<LiquidGlassScope>(true, LiquidGlassQuality::ultra, surface), pinnedTheme(Brightness::light)));
  auto* box = dynamic_cast<RenderGooSurface*>(t.renderBox(tk::test::byType<GooSurface>()));
  ASSERT_NE(box, nullptr);
  // The glass program loads in a later turn; the surface paints again with it.
  t.loop().runUntilIdle();
  t.pump();
  ASSERT_EQ(box->lastGlassLook().size(), 256u);
  // Both indices count from the start of the shader's whole input list, while the recorded look
  // begins at kLookStart, so the start is taken off.
  const int kind = 108 - glass::kLookStart, glowStrength = 97 - glass::kLookStart;
  EXPECT_EQ(box->lastGlassLook()[kind], 2) << "a goo shape";
  EXPECT_EQ(box->lastGlassLook()[glowStrength], 0) << "no glow at rest";
  // (30, 20) is the middle of the first 60 by 40 pane, which is also where the touch lands below.
  EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {30, 20}), tk::colors::red, 0.1)) << "glass, not the fill";
  testing::saveToGallery(t.renderToImage(), "goo_glass_rest");
  // A touch, so that no hover lift stays after it.
  auto g = t.startGesture({30, 20}, tk::PointerDeviceKind::touch);
  // Twelve frames of 16 ms hold the press for 192 ms, giving the glow time to rise from 0.
  for (int i = 0; i < 12; ++i) t.pump(tk::ms(16));
  EXPECT_GT(box->lastGlassLook()[glowStrength], 0) << "the pressed member glows";
  testing::saveToGallery(t.renderToImage(), "goo_glass_pressed");
  g.up();
  t.pumpAndSettle();
  EXPECT_NEAR(box->lastGlassLook()[glowStrength], 0, 1e-3) << "it fades with the release";
  // The standard quality keeps the goo glass (the host simplifies its style), not a plain fill.
  t.pumpView(onPage(tk::mk<LiquidGlassScope>(true, LiquidGlassQuality::standard, surface), pinnedTheme(Brightness::light)));
  ASSERT_EQ(box->lastGlassLook().size(), 256u);
  EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {30, 20}), tk::colors::red, 0.1)) << "glass, not the fill";
  // Without glass in the scope the outline is filled again.
  t.pumpView(onPage(tk::mk<LiquidGlassScope>(false, LiquidGlassQuality::standard, surface), pinnedTheme(Brightness::light)));
  // An empty look tells that the last paint took the fill path, which the pixel below confirms.
  EXPECT_TRUE(box->lastGlassLook().empty());
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {30, 20}), tk::colors::red, 0.05));
}

// While the glass program is still loading (or after it failed to load) the goo glass is its
// pane's frost, as every other glass pane's is, not the plain fill colour.
TEST(GooGlass, BeforeTheProgramHasLoadedTheOutlineFrostsInsteadOfFilling) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const char* mode = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(mode);
    // The loaded program outlives a single tester, so it is dropped before each brightness is
    // pumped. Otherwise the second round, or an earlier test, would leave it ready and the frost
    // would not be seen.
    glass::resetProgramForTesting();
    Tester t({300, 100});
    auto scheme = pinnedTheme(b)->colorScheme();
    auto pane = [] { return tk::mk<GooPane>(tk::mk<tk::SizedBox>(60, 40)); };
    auto row = tk::mk<tk::Row>(tk::Views{pane(), tk::mk<tk::SizedBox>(2, 1), pane()});
    row->mainAxisSize = tk::MainAxisSize::min;
    auto surface = tk::mk<GooSurface>(tk::colors::red, row);
    surface->glass = LiquidGlassStyle::pill(*scheme);
    t.pumpView(onPage(tk::mk<LiquidGlassScope>(true, LiquidGlassQuality::ultra, surface), pinnedTheme(b)));
    auto* box = dynamic_cast<RenderGooSurface*>(t.renderBox(tk::test::byType<GooSurface>()));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->lastGlassLook().size(), 256u) << "a goo pane before the program is there";
    // The picture is taken before the loop runs, since running it would let the program load.
    const QImage frost = t.renderToImage();
    EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(frost, {30, 20}), tk::colors::red, 0.1)) << "frost, not the fill";
    testing::saveToGallery(frost, QString("goo_glass_frost_%1").arg(mode));
    // Once loaded, the same pane paints again with the program.
    t.loop().runUntilIdle();
    t.pump();
    EXPECT_EQ(box->lastGlassLook().size(), 256u);
    EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {30, 20}), tk::colors::red, 0.1));
  }
}

}  // namespace
}  // namespace tessel
