// Loading indicators, skeletons, fades, charts and the null status with its switcher, on the
// virtual clock; and a gallery of their states in light and dark.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/stack.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/shell/route_queries.h"
#include "tessel_ui/surfaces/empty_illustration.h"
#include "tessel_ui/surfaces/line_chart.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/skeleton.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/scopes.h"
#include "tests/tessel_ui/support/popup_harness.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using tessel::testing::appAround;
using tessel::testing::pinnedTheme;
using tk::test::colorsClose;
using tk::test::pixelAt;
using tk::test::Tester;

// Puts the child at the top left under a pinned theme, so a logical position in the child is the
// same position in the rendered picture. The pixel checks below rely on that. Tests that measure
// ink must give `inked` the same page colour as here; both default to white.
tk::ViewPtr onPage(tk::ViewPtr child, Brightness b = Brightness::light, Color page = tk::colors::white) {
  return tk::mk<Theme>(pinnedTheme(b), tk::mk<tk::ColoredBox>(page, tk::mk<tk::Align>(tk::Alignment::topLeft(), child)));
}

// The result of the write is dropped, so a picture that can't be saved doesn't fail a test. The
// gallery is for looking at, and the expectations stand apart from it.
void save(const QImage& img, const QString& name) { img.save(tessel::testing::galleryDir() + "/" + name + ".png"); }

// Share of the pixels in `r` that are not the page colour.
double inked(const QImage& img, const tk::Rect& r, Color page = tk::colors::white) {
  // Counts pixels within 0.02 of the page colour and takes the rest as ink, so faint antialiased
  // edges count as drawn. An untouched region gives 0, a fully covered one 1.
  return 1 - tk::test::fractionMatching(img, r, page, 0.02);
}

TEST(ActivityIndicatorArc, StrokeAndRadiusFollowTheSide) {
  struct Case {
    double side, stroke, radius;
  };
  // The rows fit a stroke of side / 9 that never falls below 1.5, and a radius of side * 5/12 less
  // half the stroke. Side 18 gives 2 and 7.5 - 1 = 6.5. Side 9 would give a stroke of 1, so the
  // floor applies: 1.5 and 3.75 - 0.75 = 3. At 1.8 the floored stroke uses up the whole radius,
  // which ends at 0 and not below.
  for (const Case& c : {Case{18, 2, 6.5}, Case{9, 1.5, 3}, Case{36, 4, 13}, Case{1.8, 1.5, 0}}) {
    const ArcGeometry g = arcGeometryOf(c.side);
    EXPECT_NEAR(g.stroke, c.stroke, 1e-9) << c.side;
    EXPECT_NEAR(g.radius, c.radius, 1e-9) << c.side;
  }
}

TEST(ActivityIndicatorPhase, IndicatorsTurnInStepAndRiseOnce) {
  Tester t({200, 100});
  auto arc = [](double size) {
    auto a = tk::mk<ActivityIndicator>();
    a->size = size;
    return a;
  };
  // One indicator turns alone for 500 ms before a second joins it. If each counted from its own
  // start, the newcomer would be half a second behind and the two pictures would differ.
  t.pumpView(onPage(tk::mk<tk::Row>(tk::Views{arc(36)})));
  t.pump(tk::ms(500));
  t.pumpView(onPage(tk::mk<tk::Row>(tk::Views{arc(36), arc(36)})));
  t.pump(tk::ms(16));
  const QImage img = t.renderToImage();
  // Both arcs stand at the same place: their pictures match pixel for pixel region-wise.
  int differ = 0;
  // The arcs are 36 wide and sit side by side in the row, so the same point of the second arc lies
  // 36 further right.
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 36; ++x)
      if (!colorsClose(pixelAt(img, {x + 0.5, y + 0.5}), pixelAt(img, {x + 36.5, y + 0.5}), 0.05)) ++differ;
  // Up to 7 of the 1296 pixels may differ, which leaves room for edge pixels but not for a turned
  // arc.
  EXPECT_LT(differ, 8);

  // The rise: 0 when made, 1 from 240 ms on, and it stays 1.
  tk::AnimationController loop(nullptr, tk::ms(1200));
  loop.repeat();
  t.pump();  // the loop's ticker starts with this frame
  // The rise takes its time from the shared loop, not from a clock of its own, so it has to
  // remember where the loop stood when it was made.
  RiseAnimation rise(&loop, 1200);
  EXPECT_NEAR(rise.value(), 0, 1e-9);
  t.pump(tk::ms(120));
  // At 120 ms, half of the 240 ms, the value is already above one half: the rise is quicker at
  // first than a straight line.
  EXPECT_GT(rise.value(), 0.5);
  EXPECT_LT(rise.value(), 1);
  // 120 + 130 = 250 ms, just past the end of the rise. The value must be exactly 1 here, not
  // merely close to it.
  t.pump(tk::ms(130));
  EXPECT_EQ(rise.value(), 1);
  t.pump(tk::ms(900));  // the loop comes round again: still risen
  EXPECT_EQ(rise.value(), 1);
  // No view in the tree owns this controller, so the test ends it itself while the tester is still
  // alive.
  loop.dispose();
}

TEST(ActivityIndicatorLook, ReducedMotionPulsesAFullRingAndPresenceScalesTheRelay) {
  const Color ink = Color::fromARGB32(0xFF204080);
  {
    Tester t({100, 100});
    // Set before the first pump, so the indicator is built with motion already reduced and the
    // very first picture is the still one.
    t.setDisableAnimations(true);
    auto a = tk::mk<ActivityIndicator>();
    a->size = 72;
    a->color = ink;
    t.pumpView(onPage(a));
    const QImage img = t.renderToImage();
    save(img, "indicator_arc_still");
    // A whole ring: the top, bottom, left and right of the circle are all drawn.
    const double r = arcGeometryOf(72).radius;
    // By the fitted geometry side 72 has a stroke of 8 and a radius of 26, so the points lie at 10
    // and 62 on both axes, in the middle of the stroke. An arc with an opening at one of them
    // would leave that point white.
    for (tk::Offset p : {tk::Offset{36, 36 - r}, {36, 36 + r}, {36 - r, 36}, {36 + r, 36}})
      EXPECT_FALSE(colorsClose(pixelAt(img, p), tk::colors::white, 0.05));
  }
  for (double presence : {1.0, 0.5}) {
    Tester t({200, 700});
    auto relay = tk::mk<ActivityIndicator>();
    relay->relay = true;
    relay->color = ink;
    // A stopped animation holds the presence at one value, so the picture shows that scale and not
    // a moment on the way to it.
    auto p = std::make_shared<tk::AlwaysStoppedAnimation>(presence);
    t.setDisableAnimations(true);
    t.pumpView(onPage(tk::mk<ActivityPresence>(p, relay)));
    const QImage img = t.renderToImage();
    save(img, QString("indicator_relay_presence_%1").arg(int(presence * 100)));
    // 128 wide on a tall view; the bars span 148 of 160 units at full scale.
    const double scale = 128.0 / 160 * presence, mid = 64;
    const tk::Rect bars{mid - 75 * scale, mid + 38 * scale, mid + 75 * scale, mid + 44 * scale};
    EXPECT_GT(inked(img, bars.deflate(1)), 0.5) << presence;
    // Nothing may be drawn below the bars. At presence 0.5 this strip starts at 82.4, so bars left
    // at full size, at 94.4 and below, would be caught here.
    EXPECT_LT(inked(img, tk::Rect{0, mid + 46 * scale, 128, 128}), 0.01) << presence;
  }
}

TEST(LoadingBars, ShrinkThenCollapseAndGrowBackFromWhereTheyAre) {
  Tester t({300, 50});
  // The height of -1 leaves the bar free to choose its own height. A fixed height would hide the
  // collapse that this test measures.
  t.pumpView(onPage(tk::mk<tk::SizedBox>(300, -1, tk::mk<LoadingBar>(true))));
  auto* bar = t.renderBox(tk::test::byType<LoadingBar>());
  EXPECT_EQ(bar->size.height, 3);
  // The same tree with the flag turned off updates the living bar, so it leaves through its
  // animation and doesn't vanish in one frame.
  t.pumpView(onPage(tk::mk<tk::SizedBox>(300, -1, tk::mk<LoadingBar>(false))));
  t.pump(tk::ms(100));
  EXPECT_EQ(t.renderBox(tk::test::byType<LoadingBar>())->size.height, 3);  // still shrinking
  t.pump(tk::ms(150));
  // One more frame, with no time added, lets the collapsed height reach the layout before it is
  // read.
  t.pump();
  EXPECT_EQ(t.renderBox(tk::test::byType<LoadingBar>())->size.height, 0);
}

TEST(LinearProgress, FillsFromTheReadingStart) {
  struct Case {
    double value;
    bool rtl;
    bool leftFilled, rightFilled;
  };
  // The bar is 200 wide, so x = 50 and x = 150 are the middles of its two halves. A value of 0.5
  // fills exactly one of them, and the reading direction decides which. At 0 neither may show the
  // primary colour, so the track has to differ from it too.
  for (const Case& c : {Case{0.5, false, true, false}, Case{0.5, true, false, true}, Case{0, false, false, false}}) {
    Tester t({200, 20});
    auto p = tk::mk<LinearProgressIndicator>();
    p->value = c.value;
    p->minHeight = 10;
    tk::ViewPtr v = tk::mk<tk::SizedBox>(200, 10, p);
    // The Arabic locale with the widgets delegate is what turns the reading direction round; the
    // indicator itself is given nothing about it.
    if (c.rtl) v = tk::mk<tk::Localizations>(QLocale("ar"), std::vector<tk::DelegatePtr>{tk::widgetsLocalizationsDelegate()}, v);
    t.pumpView(onPage(v));
    const QImage img = t.renderToImage();
    const Color primary = pinnedTheme(Brightness::light)->colorScheme()->primary;
    EXPECT_EQ(colorsClose(pixelAt(img, {50, 5}), primary, 0.05), c.leftFilled);
    EXPECT_EQ(colorsClose(pixelAt(img, {150, 5}), primary, 0.05), c.rightFilled);
  }
}

TEST(Skeletons, PulseInStepAndStandStillWithReducedMotion) {
  // The two values fit a pulse with a period of 1600: full opacity after a thousand whole periods,
  // and 0.5 halfway through one. The large argument also shows that the phase doesn't drift with
  // time.
  EXPECT_NEAR(SkeletonPill::opacityAt(1600 * 1000), 1, 1e-12);
  EXPECT_NEAR(SkeletonPill::opacityAt(800), 0.5, 1e-12);
  Tester t({200, 40});
  t.pumpView(onPage(tk::mk<SkeletonPill>(80, 16)));
  t.pump(tk::ms(400));
  // The second pill joins 416 ms or less after the first, and the two are compared at their
  // centres, 40 and 120. With a start of its own the newcomer would be at another opacity.
  t.pumpView(onPage(tk::mk<tk::Row>(tk::Views{tk::mk<SkeletonPill>(80, 16), tk::mk<SkeletonPill>(80, 16)})));
  t.pump(tk::ms(16));
  const QImage img = t.renderToImage();
  EXPECT_TRUE(colorsClose(pixelAt(img, {40, 8}), pixelAt(img, {120, 8}), 0.02));
}

TEST(SurfaceVeils, CoverWithTheSurfaceColourByWhatIsLeft) {
  for (double v : {0.25, 1.0}) {
    Tester t({100, 100});
    const auto theme = pinnedTheme(Brightness::light);
    const Color surface = surfaceLevelColorOf(SurfaceLevel::page, *theme->colorScheme());
    auto a = std::make_shared<tk::AlwaysStoppedAnimation>(v);
    t.pumpView(tk::mk<Theme>(theme, tk::mk<SurfaceVeil>(a, tk::mk<tk::ColoredBox>(tk::colors::black))));
    const Color seen = pixelAt(t.renderToImage(), {50, 50});
    // The veil's opacity is what remains of the animation: 0.75 at a value of 0.25, none at 1. The
    // child is black and adds no light, so the colour seen is the surface colour times that cover.
    const double cover = 1 - v;
    EXPECT_TRUE(colorsClose(seen, Color(1, surface.r * cover, surface.g * cover, surface.b * cover), 0.02)) << v;
  }
}

// Under reduced motion the fade box switches at once; the fade-scale box keeps its 300 ms.
TEST(FadeBoxes, CrossFadeOver300MsAndSwitchAtOnceWithReducedMotion) {
  for (auto [scale, still] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
    Tester t({100, 100});
    t.setDisableAnimations(still);
    auto box = [&](Color c, int key) -> tk::ViewPtr {
      // The two children are of the same type and size, so the differing keys are what mark the
      // second as a new child to fade to.
      auto child = tk::keyed(tk::valueKey(key), tk::mk<tk::ColoredBox>(c, tk::mk<tk::SizedBox>(50, 50)));
      if (scale) return tk::mk<FadeScaleBox>(child);
      return tk::mk<FadeBox>(child);
    };
    t.pumpView(onPage(box(tk::colors::black, 1)));
    t.pumpView(onPage(box(tk::colors::red, 2)));
    // A third of the way through the 300 ms, a running fade still mixes black and red, so pure red
    // at this point means that the box switched at once.
    t.pump(tk::ms(100));
    const bool switched = colorsClose(pixelAt(t.renderToImage(), {25, 25}), tk::colors::red, 0.02);
    // True for one of the four cases: the plain fade box under reduced motion. The fade-scale box
    // is still under way at this moment in both of its cases.
    EXPECT_EQ(switched, still && !scale) << scale;
    t.pumpAndSettle();
    EXPECT_TRUE(colorsClose(pixelAt(t.renderToImage(), {25, 25}), tk::colors::red, 0.02));
  }
}

TEST(Dividers, TakeTheirHeightAndDrawAcrossTheMiddle) {
  Tester t({100, 40});
  // With a height of 17 and a thickness of 1, the line fills the row from y = 8 to y = 9. The
  // check at 8.5 hits its middle, and the one at 3 lies in the empty space above.
  t.pumpView(onPage(tk::mk<tk::SizedBox>(100, -1, tk::mk<Divider>(17, 1))));
  EXPECT_EQ(t.renderBox(tk::test::byType<Divider>())->size, tk::Size(100, 17));
  const QImage img = t.renderToImage();
  EXPECT_FALSE(colorsClose(pixelAt(img, {50, 8.5}), tk::colors::white, 0.02));
  EXPECT_TRUE(colorsClose(pixelAt(img, {50, 3}), tk::colors::white, 0.01));
}

// Where the chart's line is drawn in column x: the topmost inked pixel.
int lineTop(const QImage& img, int x, int h) {
  // Scans down through pixel centres and stops at the first one clearly darker than white; the
  // tolerance of 0.2 passes over faint edge pixels. A column with no ink gives `h`, one past the
  // last row.
  for (int y = 0; y < h; ++y)
    if (!colorsClose(pixelAt(img, {x + 0.5, y + 0.5}), tk::colors::white, 0.2)) return y;
  return h;
}

TEST(LineCharts, ScaleByTheLargerOfTopAndRangeAndClampNegatives) {
  const Color ink = Color::fromARGB32(0xFF000000);
  // The expected tops fit a stroke of 2 whose middle runs from y = 2 for the scale's top to y =
  // 102 for zero, which is 100 units of travel. A value at half the scale has its middle at 52 and
  // its top at 51.
  const int h = 102;
  struct Case {
    const char* name;
    std::vector<double> values;
    double minRange;
    int top;  // the line's top in column x, near the right edge
    int x = 190;
  };
  const std::vector<double> half(40, 4096), high(40, 20000), zeros(40, 0), negative(40, -500);
  // A step up to a plateau: the step's slope lifts a control point 1667 above the plateau, and
  // the curve bulges 741 above it a third of the way into the last segment (column 196).
  std::vector<double> step(37, 0);
  // The first 20000 has the slope (20000 - 10000) / 2 = 5000, and a third of it makes the control
  // point 21667, which becomes the scale. The curve's peak of 20741 then has its middle at 2 + 100
  // * (1 - 20741 / 21667), about 6.3, so its top is near 5. Scaled by the highest sample instead,
  // the bulge would rise past the chart's upper limit.
  for (double v : {10000.0, 20000.0, 20000.0}) step.push_back(v);
  const Case cases[] = {
      {"half the range reaches half the height", half, 8192, 1 + 50},
      {"above the range reaches 2 below the top", high, 8192, 1},
      {"the scale's top is the highest control point", step, 8192, 5, 196},
      {"zeros lie on the bottom edge", zeros, 8192, h - 1},
      {"negative samples count as zero", negative, 8192, h - 1},
      {"zeros with no range do not divide by zero", zeros, 0, h - 1},
  };
  for (const auto& c : cases) {
    Tester t({200, double(h)});
    t.pumpView(onPage(tk::mk<tk::SizedBox>(200, h, tk::mk<LineChart>(c.values, 40, 30, c.minRange, ink))));
    const QImage img = t.renderToImage();
    // Of the cases, the step alone reads another column, so this picks that one for the gallery.
    if (c.x != 190) save(img, "line_chart_control_point_top");
    EXPECT_NEAR(lineTop(img, c.x, h), c.top, 2) << c.name;
  }
  // An inner slope is half the difference of its neighbours: (4 - 0) / 2 = 2, then (1 - 1) / 2 =
  // 0. The two ends are flat.
  EXPECT_EQ(ChartSeries::slopesOf({0, 1, 4, 1}), (std::vector<double>{0, 2, 0, 0}));
  // A series has a fixed length, here 6. Too few samples are filled up with zeros at the front, so
  // the newest stay at the right. Appending two values pushes the two oldest out.
  const auto s = ChartSeries::of({1, 2, 3}, 6);
  EXPECT_EQ(s->values, (std::vector<double>{0, 0, 0, 1, 2, 3}));
  EXPECT_EQ(s->append({4, 5})->values, (std::vector<double>{0, 1, 2, 3, 4, 5}));
}

TEST(ProportionBars, SharesGapsAndTheEmptyLook) {
  using S = ProportionBar::Segment;
  // Shares are percentages of the sum: 30 of 40 is 75 and 10 of 40 is 25. A zero segment keeps its
  // place in the result, so indices still match the input.
  EXPECT_EQ(ProportionBar::sharesOf({S{tk::colors::red, 0}, S{tk::colors::red, 30}, S{tk::colors::red, 10}}),
            (std::vector<double>{0, 75, 25}));
  // A negative value counts as nothing, and a sum of zero gives zero shares in place of a division
  // by zero.
  EXPECT_EQ(ProportionBar::sharesOf({S{tk::colors::red, -5}, S{tk::colors::red, 0}}), (std::vector<double>{0, 0}));
  Tester t({200, 20});
  // The blue share of 75 reaches to about x = 150 of 200, and green takes the rest. The samples at
  // 60 and 180 lie well inside each, away from the gap between them.
  t.pumpView(onPage(tk::mk<tk::SizedBox>(200, 8, tk::mk<ProportionBar>(std::vector<S>{
                                                    S{tk::colors::red, 0}, S{Color::fromARGB32(0xFF0000FF), 30},
                                                    S{Color::fromARGB32(0xFF00FF00), 10}}))));
  const QImage img = t.renderToImage();
  save(img, "proportion_bar");
  EXPECT_TRUE(colorsClose(pixelAt(img, {60, 4}), Color::fromARGB32(0xFF0000FF), 0.05));
  EXPECT_TRUE(colorsClose(pixelAt(img, {180, 4}), Color::fromARGB32(0xFF00FF00), 0.05));
}

// The kit labels and the theme without a navigator.
tk::ViewPtr labelled(tk::ViewPtr v, Brightness b = Brightness::light) {
  // Static, so successive pumps hand the tree the same delegate object. Tests that pump twice and
  // expect the switcher to keep its state go through here.
  static const auto labels =
      uiLocalizationsDelegate([](const QLocale&) { return std::make_shared<tessel::testing::EnglishLabels>(); });
  return tk::mk<tk::Localizations>(QLocale(QLocale::English), std::vector<tk::DelegatePtr>{labels, tk::widgetsLocalizationsDelegate()},
                                   tk::mk<Theme>(pinnedTheme(b), v));
}

// The switcher's content slot, and what it shows.
tk::ViewPtr switcher(bool loading, bool empty, bool searching, bool withEmptyStatus) {
  // `emptyStatus` stays null unless asked for, which is the case where an empty switcher has no
  // view to show.
  auto s = tk::mk<NullStatusSwitcher>(tk::mk<tk::Text>("Content"));
  s->loading = loading;
  s->empty = empty;
  s->searching = searching;
  if (withEmptyStatus) {
    s->emptyStatus = tk::mk<NullStatus>(searchIllustration());
    s->emptyStatus->label = "Nothing here";
  }
  return s;
}

TEST(NullStatusSwitching, PicksTheSlotFromTheFlags) {
  struct Case {
    const char* name;
    bool empty, searching, withEmptyStatus;
    const char* shown;  // the text on screen, or none
  };
  // `empty` decides whether the content gives way, and `searching` merely chooses what takes its
  // place. That is why searching without being empty changes nothing.
  const Case cases[] = {
      {"content", false, false, true, "Content"},
      {"searching alone keeps the content", false, true, true, "Content"},
      {"empty shows the empty view", true, false, true, "Nothing here"},
      {"empty while searching shows no results", true, true, true, "No results"},
      {"empty without an empty view shows an empty box", true, false, false, nullptr},
  };
  for (const auto& c : cases) {
    Tester t({400, 600});
    auto nav = std::make_shared<tk::GlobalKey<tk::NavigatorState>>();
    t.pumpView(appAround(switcher(false, c.empty, c.searching, c.withEmptyStatus), nav));
    t.pumpAndSettle();
    // Looks for all three texts in every case, so a slot that shows besides the expected one fails
    // too. For the null case `c.shown &&` ends the comparison before a string is made from it.
    for (const char* text : {"Content", "Nothing here", "No results"})
      EXPECT_EQ(t.exists(tk::test::byText(text)), c.shown && QString(text) == c.shown) << c.name << " / " << text;
  }
}

// While the empty view fades out over newly arrived content, a tap reaches the content.
TEST(NullStatusSwitching, TheLeavingEmptyViewTakesNoTaps) {
  // Before the tester: the tree lets go of them when the tester goes.
  tk::ValueNotifier<bool> empty(true);
  int taps = 0;
  Tester t({400, 600});
  auto nav = std::make_shared<tk::GlobalKey<tk::NavigatorState>>();
  auto content = tk::mk<tk::GestureDetector>(tk::SizedBox::expand(tk::mk<tk::Text>("Content")));
  // Opaque and expanded to the full view, so a tap anywhere that gets through is counted, not just
  // one on the text.
  content->behavior = tk::HitTestBehavior::opaque;
  content->onTap = [&taps] { ++taps; };
  // The content is made once outside the builder and captured, so a change of `empty` rebuilds the
  // switcher around the same content view.
  auto view = tk::ValueListenableBuilder<bool>(&empty, [content](tk::BuildContext&, const bool& e, const tk::ViewPtr&) -> tk::ViewPtr {
    auto s = tk::mk<NullStatusSwitcher>(content);
    s->empty = e;
    s->emptyStatus = tk::mk<NullStatus>(searchIllustration());
    s->emptyStatus->label = "Nothing here";
    return s;
  });
  t.pumpView(appAround(view, nav));
  t.pumpAndSettle();
  empty.setValue(false);
  t.pump(tk::ms(40));
  // Without this the test could pass for the wrong reason: if the empty view had already gone, the
  // tap would reach the content anyway.
  ASSERT_TRUE(t.exists(tk::test::byText("Nothing here")));  // still fading out
  // The middle of the 400 by 600 view, where the leaving view and the content lie over each other.
  t.tapAt({200, 300});
  t.pumpAndSettle();
  EXPECT_EQ(taps, 1);
  EXPECT_FALSE(t.exists(tk::test::byText("Nothing here")));
}

TEST(NullStatusSwitching, RevealsOnceAndHoldsOnAPushedPage) {
  {
    // Outside a pushed page the update that clears loading reveals at once; loading again keeps it.
    Tester t({400, 600});
    // There is no navigator in this tree, so no pushed route gives the switcher a reason to hold
    // its loading view.
    t.pumpView(labelled(switcher(true, false, false, true)));
    EXPECT_FALSE(t.exists(tk::test::byText("Content")));
    t.pumpView(labelled(switcher(false, false, false, true)));
    t.pump();
    EXPECT_TRUE(t.exists(tk::test::byText("Content")));
    t.pumpAndSettle();
    // Once the content has been revealed, `loading` set again doesn't bring the loading view back.
    t.pumpView(labelled(switcher(true, false, false, true)));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(tk::test::byText("Content")));
  }
  {
    tk::ValueNotifier<bool> loading(true);  // outlives the tester
    Tester t({400, 600});
    auto nav = std::make_shared<tk::GlobalKey<tk::NavigatorState>>();
    t.pumpView(appAround(tk::mk<tk::Text>("Home"), nav));
    auto page = std::make_shared<tk::PageRouteBuilder>([&loading](tk::BuildContext&, tk::Animation*, tk::Animation*) {
      return tk::ValueListenableBuilder<bool>(
          &loading, [](tk::BuildContext&, const bool& l, const tk::ViewPtr&) { return switcher(l, false, false, true); });
    });
    auto pushed = nav->currentState()->push(page);
    t.pump();
    // Cleared after the page's first frame, while the page is still arriving. This is the quick
    // answer that would otherwise flash the loading view and swap it in the middle of the
    // transition.
    loading.setValue(false);  // the data arrives at once
    t.pump(tk::ms(100));
    EXPECT_FALSE(t.exists(tk::test::byText("Content")));  // held
    // The default loading view keeps animating while it shows, so settling also needs the reveal
    // to have happened.
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(tk::test::byText("Content")));
  }
}

TEST(NullStatusSwitching, ThePagesLoadingViewStaysAcrossUpdatesThatGiveNone) {
  Tester t({400, 600});
  auto withLoading = [](tk::ViewPtr loadingView) {
    auto s = tk::mk<NullStatusSwitcher>(tk::mk<tk::Text>("Content"));
    s->loading = true;
    s->loadingStatus = std::move(loadingView);
    return s;
  };
  t.pumpView(labelled(withLoading(tk::mk<tk::Text>("Fetching"))));
  EXPECT_TRUE(t.exists(tk::test::byText("Fetching")));
  // A null loading view means no change, not a return to the default: the switcher keeps the last
  // one it was given.
  t.pumpView(labelled(withLoading(nullptr)));
  // 400 ms gives a swap to the default indicator the time to appear, so its absence below means
  // something.
  t.pump(tk::ms(400));
  EXPECT_TRUE(t.exists(tk::test::byText("Fetching")));
  EXPECT_FALSE(t.exists(tk::test::byType<ActivityIndicator>()));
  // A new view that isn't null does replace the kept one.
  t.pumpView(labelled(withLoading(tk::mk<tk::Text>("Still fetching"))));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(tk::test::byText("Still fetching")));
}

TEST(NullStatusSwitching, OnTheFirstPageOfAPushedSheetItStillHolds) {
  // The switcher's own route is the first of the sheet's page navigator; the route that carries
  // that navigator was pushed, so the switcher holds its loading view.
  tk::ValueNotifier<bool> shown(false), loading(true);  // outlive the tester
  Tester t({400, 600});
  auto nav = std::make_shared<tk::GlobalKey<tk::NavigatorState>>();
  t.pumpView(appAround(tk::mk<tk::Text>("Home"), nav));
  auto pages = tk::mk<SheetPagesNavigator>();
  // Two notifiers, one inside the other: `shown` decides when the switcher is first built,
  // `loading` what it is told. The sheet can then settle on a plain text before the switcher
  // exists.
  tk::ViewPtr first = tk::ValueListenableBuilder<bool>(&shown, [&loading](tk::BuildContext&, const bool& on, const tk::ViewPtr&) -> tk::ViewPtr {
    if (!on) return tk::mk<tk::Text>("Waiting");
    return tk::ValueListenableBuilder<bool>(
        &loading, [](tk::BuildContext&, const bool& l, const tk::ViewPtr&) { return switcher(l, false, false, true); });
  });
  // Passes the route settings on to the route it makes. The same `first` view is given on each
  // build of the page.
  pages->onGenerateRoute = [first](const tk::RouteSettings& s) -> tk::RoutePtr {
    return std::make_shared<tk::PageRouteBuilder>([first](tk::BuildContext&, tk::Animation*, tk::Animation*) { return first; }, s);
  };
  nav->currentState()->push(std::make_shared<tk::PageRouteBuilder>(
      [pages](tk::BuildContext&, tk::Animation*, tk::Animation*) -> tk::ViewPtr { return pages; }));
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(tk::test::byText("Waiting")));
  // The sheet has stopped moving by now, so what delays the content below is the switcher's own
  // hold and not a running transition.
  shown.setValue(true);  // built on a settled page
  t.pump();
  loading.setValue(false);  // the data arrives at once
  t.pump(tk::ms(100));
  EXPECT_FALSE(t.exists(tk::test::byText("Content")));
  // 500 ms after the data arrived, counting the 100 above. Settling then finishes whatever remains
  // of the reveal.
  t.pump(tk::ms(400));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(tk::test::byText("Content")));
}

TEST(NullStatusEntrance, AnEmptyViewOnAnArrivingSheetShowsItsFinalPicture) {
  // The empty view is on the first page of a sheet's page navigator: its own route does not move,
  // the route carrying the sheet still slides in. Every entrance starts with the glyph unseen, so a
  // solid glyph at the illustration's centre in the first frames means the entrance was skipped.
  struct Case {
    const char* name;
    bool inSheet;     // on the first page of a pushed sheet, else on the app's first page
    bool finalAtOnce;
  };
  for (const Case& c : {Case{"sheet still sliding in", true, true}, Case{"settled first page", false, false}}) {
    SCOPED_TRACE(c.name);
    Tester t({400, 600});
    auto nav = std::make_shared<tk::GlobalKey<tk::NavigatorState>>();
    // A filled circle of radius 9 around (12, 12) covers the centre of the glyph, so one pixel
    // there tells whether the glyph is drawn.
    auto status = tk::mk<NullStatus>(std::make_shared<GlyphIllustration>(
        std::make_shared<Glyph>(std::vector<GlyphShapePtr>{std::make_shared<GlyphCircle>(12, 12, 9, GlyphRole::body, true)})));
    const tk::ViewPtr page = tk::mk<tk::ColoredBox>(tk::colors::white, status);
    if (c.inSheet) {
      t.pumpView(appAround(tk::mk<tk::Text>("Home"), nav));
      auto pages = tk::mk<SheetPagesNavigator>();
      pages->onGenerateRoute = [page](const tk::RouteSettings& s) -> tk::RoutePtr {
        return std::make_shared<tk::PageRouteBuilder>([page](tk::BuildContext&, tk::Animation*, tk::Animation*) { return page; }, s);
      };
      auto sheet = std::make_shared<tk::PageRouteBuilder>(
          [pages](tk::BuildContext&, tk::Animation*, tk::Animation*) -> tk::ViewPtr { return pages; });
      // Moves for its 300 ms, but shows its page whole from the first frame.
      sheet->transitionsBuilder = [](tk::BuildContext&, tk::Animation*, tk::Animation*, tk::ViewPtr child) { return child; };
      nav->currentState()->push(sheet);
    } else {
      t.pumpView(appAround(page, nav));
    }
    t.pump();
    // One frame of 16 ms into the sheet's 300 ms slide: early enough that an entrance, had one
    // begun, would still leave the centre unpainted.
    t.pump(tk::ms(16));
    ASSERT_TRUE(t.exists(tk::test::byType<EmptyIllustration>()));
    // The position is taken from the laid-out illustration and read again after settling, so the
    // check doesn't depend on where the layout puts it.
    const tk::Offset centre = t.globalRect(tk::test::byType<EmptyIllustration>()).center();
    const Color primary = pinnedTheme(Brightness::light)->colorScheme()->primary;
    EXPECT_EQ(colorsClose(pixelAt(t.renderToImage(), centre), primary, 0.1), c.finalAtOnce);
    t.pumpAndSettle();
    // Both cases end in the same picture; they differ in whether an entrance leads up to it.
    EXPECT_TRUE(colorsClose(pixelAt(t.renderToImage(), t.globalRect(tk::test::byType<EmptyIllustration>()).center()), primary, 0.1));
  }
}

TEST(NullStatusSwitching, TheRevealWaitsForOtherAnimationsToCalmDown) {
  // After the hold, the default relay does not delay the reveal; any other running animation
  // does, up to half a second: one beside the switcher, or a spinner in the page's own loading
  // view. A page's still loading view reveals as promptly as the relay.
  enum class Loading { relay, still, spinner };
  struct Case {
    const char* name;
    Loading loading;
    bool busy;  // an endless spinner beside the switcher
    bool prompt;
  };
  for (const Case& k : {Case{"default relay", Loading::relay, false, true}, Case{"page's still view", Loading::still, false, true},
                        Case{"page's spinner", Loading::spinner, false, false}, Case{"busy page", Loading::relay, true, false},
                        Case{"busy page with its spinner", Loading::spinner, true, false}}) {
    SCOPED_TRACE(k.name);
    // Declared before the tester, so it is still there while the tree that listens to it is taken
    // down.
    tk::ValueNotifier<bool> loading(true);
    Tester t({400, 600});
    auto nav = std::make_shared<tk::GlobalKey<tk::NavigatorState>>();
    t.pumpView(appAround(tk::mk<tk::Text>("Home"), nav));
    nav->currentState()->push(std::make_shared<tk::PageRouteBuilder>([&loading, k](tk::BuildContext&, tk::Animation*, tk::Animation*) {
      tk::ViewPtr s = tk::ValueListenableBuilder<bool>(&loading, [k](tk::BuildContext&, const bool& l, const tk::ViewPtr&) -> tk::ViewPtr {
        auto s = tk::mk<NullStatusSwitcher>(tk::mk<tk::Text>("Content"));
        s->loading = l;
        if (k.loading == Loading::spinner) s->loadingStatus = tk::mk<tk::Center>(tk::mk<ActivityIndicator>());
        if (k.loading == Loading::still) s->loadingStatus = tk::mk<tk::Center>(tk::mk<tk::Text>("Fetching"));
        return s;
      });
      tk::Views layers{s};
      // The spinner lies in the stack beside the switcher, so it goes on running after the loading
      // view has gone. Settling can't be used here, and the test pumps counted frames.
      if (k.busy) layers.push_back(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<ActivityIndicator>()));
      return tk::ViewPtr(tk::mk<tk::Stack>(layers));
    }));
    t.pump();
    loading.setValue(false);
    // 44 frames of 16 ms are 704 ms. A prompt case shows its content by then, while a delayed one
    // is still within its extra wait of up to half a second.
    for (int i = 0; i < 44; ++i) t.pump(tk::ms(16));  // 0.7 s: the hold and the page's arrival are over
    EXPECT_EQ(t.exists(tk::test::byText("Content")), k.prompt);
    // 1344 ms in total, past the longest wait, so even the page that never calms down has been
    // revealed.
    for (int i = 0; i < 40; ++i) t.pump(tk::ms(16));
    EXPECT_TRUE(t.exists(tk::test::byText("Content")));
    nav->currentState()->pop();
    // 640 ms lets the popped page leave the tree, and its endless spinner with it, before the
    // tester ends.
    for (int i = 0; i < 40; ++i) t.pump(tk::ms(16));
  }
}

TEST(NullStatusSwitching, APageClosedWhileItsDefaultLoadingShowsLeavesNothingBehind) {
  // The relay indicator listens to the switcher's own animation; the page (and that animation)
  // may go first, while the painter is still held.
  Tester t({400, 600});
  auto nav = std::make_shared<tk::GlobalKey<tk::NavigatorState>>();
  t.pumpView(appAround(tk::mk<tk::Text>("Home"), nav));
  auto page = std::make_shared<tk::PageRouteBuilder>(
      [](tk::BuildContext&, tk::Animation*, tk::Animation*) { return switcher(true, false, false, true); });
  // Pushed with `loading` true for good, so the relay is still turning when the page is closed.
  nav->currentState()->push(page);
  t.pump(tk::ms(600));  // the loading view turns for as long as it shows: nothing settles
  t.pump(tk::ms(600));
  EXPECT_FALSE(t.exists(tk::test::byText("Content")));
  nav->currentState()->pop();
  // Settling needs every animation to stop, so a ticker left behind by the closed page would show
  // up here as well as a crash would.
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(tk::test::byText("Home")));
}

TEST(NullStatusGallery, EachStateInLightAndDark) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const char* mode = b == Brightness::dark ? "dark" : "light";
    // The page takes its colour from the theme of the current mode, so the dark pictures have a
    // dark page and not the white of `onPage`.
    auto page = [&](tk::ViewPtr v) {
      const auto theme = pinnedTheme(b);
      return tk::mk<Theme>(theme, tk::mk<tk::ColoredBox>(surfaceLevelColorOf(SurfaceLevel::page, *theme->colorScheme()), v));
    };
    {
      Tester t({400, 600});
      auto nav = std::make_shared<tk::GlobalKey<tk::NavigatorState>>();
      auto status = tk::mk<NullStatus>(std::make_shared<GlyphIllustration>(
          std::make_shared<Glyph>(std::vector<GlyphShapePtr>{std::make_shared<GlyphBox>(tk::Rect{4, 5, 20, 19}, 3, GlyphRole::body),
                                                             std::make_shared<GlyphCircle>(12, 12, 2.5, GlyphRole::detail, true)})));
      status->label = "No profiles yet";
      status->description = "Add a profile to get started";
      t.pumpView(appAround(page(status), nav, b));
      // 70 frames of 16 ms, 1120 ms, carry the entrance through before the picture is taken.
      for (int i = 0; i < 70; ++i) t.pump(tk::ms(16));
      const QImage img = t.renderToImage();
      save(img, QString("null_status_empty_%1").arg(mode));
      EXPECT_TRUE(t.exists(tk::test::byText("No profiles yet")));
      // The illustration sits above the title, a little above the middle.
      const tk::Rect title = t.globalRect(tk::test::byText("No profiles yet"));
      const tk::Rect art = t.globalRect(tk::test::byType<EmptyIllustration>());
      // The one unit of slack allows the art and the title to touch.
      EXPECT_LT(art.bottom, title.top + 1);
      // The page colour is read from the corner at (2, 2), because it differs between light and
      // dark. The art has to cover more than a tenth of its own rectangle.
      EXPECT_GT(inked(img, art, pixelAt(img, {2, 2})), 0.1);
    }
    {
      Tester t({400, 600});
      t.pumpView(labelled(page(switcher(true, false, false, true)), b));
      // A fixed time, because the loading view doesn't settle while it shows.
      t.pump(tk::ms(300));
      save(t.renderToImage(), QString("null_status_loading_%1").arg(mode));
      // Pumped into the same tester, so the switcher goes from loading to its result as it would
      // in use. Empty and searching together lead to the no-results view.
      t.pumpView(labelled(page(switcher(false, true, true, true)), b));
      for (int i = 0; i < 70; ++i) t.pump(tk::ms(16));
      save(t.renderToImage(), QString("null_status_no_results_%1").arg(mode));
    }
    {
      Tester t({360, 120});
      auto row = tk::mk<tk::Row>(tk::Views{tk::mk<ActivityIndicator>(), tk::mk<tk::SizedBox>(16, 1), tk::mk<SkeletonPill>(80, 14),
                                           tk::mk<tk::SizedBox>(16, 1),
                                           tk::mk<tk::SizedBox>(120, 6, [] {
                                             auto p = tk::mk<LinearProgressIndicator>();
                                             p->value = 0.4;
                                             return p;
                                           }())});
      auto column = tk::mk<tk::Column>(tk::Views{tk::mk<tk::Padding>(tk::EdgeInsets::all(12), row),
                                                 tk::mk<tk::SizedBox>(360, 3, tk::mk<LoadingBar>(true)), tk::mk<Divider>(17, 1)});
      t.pumpView(page(column));
      // Half a second is past the 240 ms rise, so the activity indicator is caught fully shown.
      // This block saves a picture and expects nothing of it.
      t.pump(tk::ms(500));
      save(t.renderToImage(), QString("indicators_%1").arg(mode));
    }
  }
}

}  // namespace
}  // namespace tessel
