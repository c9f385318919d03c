// The snap sheet's model: stops, keyboard docking, rubber band, drag hand-over to the presentation,
// fling targets, launch shaping, wheel steps, the spring on the fake clock and the corner radii.
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/base/errors.h"
#include "tessel_ui/controls/sheet_scroll.h"
#include "tessel_ui/controls/snap_sheet_model.h"
#include "platform/toolkit/gestures/drag.h"
#include "platform/toolkit/widgets/scroll_physics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tessel {
namespace {

using tk::test::Tester;

// Stands for the route: a presentation controller and a record of the moves asked of it.
class FakeRoute : public SheetPresentation {
 public:
  FakeRoute() { controller.setValue(1); }
  ~FakeRoute() override { controller.dispose(); }
  tk::Animation* presentation() const override { return const_cast<tk::AnimationController*>(&controller); }
  void dragPresentation(double v) override { controller.setValue(v); }
  void restorePresentation(double v) override {
    ++restores;
    restoreVelocity = v;
    controller.setValue(1);
  }
  void closeSheet(double v) override {
    ++closes;
    closeVelocity = v;
  }
  tk::AnimationController controller{nullptr, tk::ms(500)};
  int restores = 0, closes = 0;
  double restoreVelocity = 0, closeVelocity = 0;
};

struct Sheet {
  explicit Sheet(std::vector<double> detents = {0.5625, 0.9}, bool fits = false, double h = 1000, double w = 400, double k = 0)
      : model(route, std::move(detents), fits, nullptr) {
    model.beginLayout(h, w, k);
  }
  ~Sheet() { model.dispose(); }
  FakeRoute route;
  SheetModel model;
};

const double kOmega = std::sqrt(1000.0 / 3.0);

TEST(SheetRadius, FollowsTheDisplayCornersAndFloats) {
  struct Case {
    double display, floating, top, bottom;
  };
  const Case cases[] = {
      {0, 0, 28, 0},      // square display, docked
      {0, 1, 28, 28},     // square display, floating card
      {55, 0, 38, 38},    // rounded display, capped at 38
      {20, 0, 20, 20},    // docked follows the display
      {20, 0.5, 20, 29},  // half way to 38
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.display << " " << c.floating);
    tk::BorderRadius r = floatingSheetRadius(c.display, c.floating);
    EXPECT_DOUBLE_EQ(r.topLeft.x, c.top);
    EXPECT_DOUBLE_EQ(r.topRight.y, c.top);
    EXPECT_DOUBLE_EQ(r.bottomLeft.x, c.bottom);
    EXPECT_DOUBLE_EQ(r.bottomRight.y, c.bottom);
  }
}

TEST(SheetLaunch, ShapesRatioAndVelocity) {
  struct Case {
    bool bouncy;
    double distance, velocity, ratio, launched;
  };
  const double d = 100;
  const Case cases[] = {
      {true, d, -500, 1, 0},                                // away from the target: at rest
      {true, d, 0, 1, 0},                                   // no velocity
      {true, d, 0.15 * kOmega * d, 0.9, 0.15 * kOmega * d}, // half way down to 0.8
      {true, d, 2 * kOmega * d, 0.8, 0.75 * kOmega * d},    // capped
      {false, d, 2 * kOmega * d, 1, kOmega * d},            // plain: ratio 1, capped at ω d
      {true, -d, -2 * kOmega * d, 0.8, -0.75 * kOmega * d}, // downwards keeps its sign
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bouncy << " " << c.distance << " " << c.velocity);
    auto [ratio, v] = sheetLaunch(c.bouncy, c.distance, c.velocity);
    EXPECT_NEAR(ratio, c.ratio, 1e-12);
    EXPECT_NEAR(v, c.launched, 1e-9);
  }
}

TEST(SheetSpring, SettlesUnderAndCriticallyDamped) {
  for (double ratio : {1.0, 0.8}) {
    SheetSpring s(0, ratio, 100, 0, {0.5, 0.001, 10});
    EXPECT_DOUBLE_EQ(s.x(0), 100);
    EXPECT_NEAR(s.dx(0), 0, 1e-9);
    EXPECT_FALSE(s.isDone(0));
    EXPECT_TRUE(s.isDone(1.0));
    EXPECT_DOUBLE_EQ(s.x(1.0), 0);
    // Numerical derivative agrees with the velocity formula.
    const double t = 0.05, h = 1e-6;
    EXPECT_NEAR((s.displacement(t + h) - s.displacement(t - h)) / (2 * h), s.dx(t), 1e-3);
  }
}

TEST(SheetModelStops, DetentsKeyboardAndContentLimit) {
  Tester t({400, 1000});
  {
    Sheet s;
    EXPECT_DOUBLE_EQ(s.model.stops()[0], 562.5);
    EXPECT_DOUBLE_EQ(s.model.stops()[1], 900);
    EXPECT_DOUBLE_EQ(s.model.height(), 562.5);
    EXPECT_DOUBLE_EQ(s.model.reach(), 0);
    EXPECT_DOUBLE_EQ(s.model.floating(), 1);
    EXPECT_DOUBLE_EQ(s.model.scale(), 1 - 16.0 / 400);
    EXPECT_FALSE(s.model.isOpen());
  }
  {
    // A keyboard of 120 or more docks the sheet whatever the reach; the tallest stop is lifted one
    // for one until the room above runs out.
    Sheet s({0.5625, 0.9}, false, 1000, 400, 150);
    EXPECT_DOUBLE_EQ(s.model.floating(), 0);
    EXPECT_DOUBLE_EQ(s.model.stops()[0], 562.5);
    EXPECT_LT(s.model.stops()[1] + 150, 990);
    EXPECT_GT(s.model.stops()[1] + 150, 900);
  }
  // A fitting sheet whose content (300) is shorter than the smallest detent (562.5): the keyboard
  // first covers the empty space under the content, then the sheet rides on it.
  struct Case {
    double keyboard, stop;
  };
  const double excess = 562.5 - 300;
  const Case cases[] = {{0, 562.5}, {100, 462.5}, {excess / 2, 562.5 - excess / 2}, {1.5 * excess, 300}, {500, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyboard);
    Sheet s({0.5625, 0.9}, true, 1000, 400, c.keyboard);
    s.model.setContentHeight(300);
    s.model.beginLayout(1000, 400, c.keyboard);
    s.model.fitContent();
    for (double stop : s.model.stops()) EXPECT_NEAR(stop, c.stop, 1e-9);
  }
}

TEST(SheetModelStops, NoDetentIsAnArgumentError) {
  Tester t({400, 1000});
  FakeRoute route;
  EXPECT_THROW(SheetModel(route, {}, false, nullptr), ks::ArgumentError);
}

TEST(SheetModelStops, OneDetentReachesOnlyAtItsHeight) {
  Tester t({400, 1000});
  Sheet s({0.5});
  EXPECT_DOUBLE_EQ(s.model.reach(), 1);
  EXPECT_TRUE(s.model.isOpen());
  // Only the rubber band above, or a dismissal below.
  s.model.dragBy(50, true);
  EXPECT_GT(s.model.height(), 500);
  EXPECT_LT(s.model.height(), 500 + 100);
  s.model.dragBy(-200);
  EXPECT_DOUBLE_EQ(s.model.height(), 500);
  EXPECT_LT(s.route.controller.value(), 1);
  EXPECT_DOUBLE_EQ(s.model.reach(), 1);
}

TEST(SheetModelDrag, GrowsThenStretchesThenDismissesPixelForPixel) {
  Tester t({400, 1000});
  Sheet s;
  const double s0 = s.model.fingerDown();
  // Up: between the stops first (scale ignored here: the delta is in pointer units).
  s.model.dragBy(100);
  EXPECT_EQ(s.model.kind(), SheetModel::Kind::holding);
  EXPECT_TRUE(s.model.heldByUser());
  EXPECT_GT(s.model.height(), 562.5);
  // Far past the tallest stop with the rubber band: approaches 900 + 100, never reaches it.
  s.model.dragBy(5000, true);
  EXPECT_GT(s.model.height(), 900);
  EXPECT_LT(s.model.height(), 1000);
  EXPECT_TRUE(s.model.isOpen());
  // Down: the stretch goes first, then the height to the smallest stop, then the presentation.
  s.model.dragBy(-5000 - 1000);
  EXPECT_DOUBLE_EQ(s.model.height(), 562.5);
  EXPECT_DOUBLE_EQ(s.route.controller.value(), 0);
  // Up again: the presentation comes back before the sheet grows.
  s.model.dragBy(562.5 / 2 / s0);
  EXPECT_NEAR(s.route.controller.value(), 0.5, 1e-9);
  EXPECT_DOUBLE_EQ(s.model.height(), 562.5);
}

TEST(SheetModelDragEnd, ChoosesTheNearestProjectedCandidate) {
  struct Case {
    const char* name;
    double presentation;  // where the drag left the presentation
    double height;        // where it left the sheet (from the smallest stop)
    double velocity;
    int closes, restores;
    int stop;  // resting or settling stop afterwards
  };
  const Case cases[] = {
      {"slow release half dismissed: a tie keeps closed", 0.5, 562.5, 0, 1, 0, 0},
      {"dismissal released towards a tall stop restores at stop 0", 0.8, 562.5, 20000, 0, 1, 0},
      {"slow release near the tall stop settles there", 1, 850, 0, 0, 0, 1},
      {"fling down from the tall stop closes", 1, 900, -20000, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tester t({400, 1000});
    Sheet s;
    const double s0 = s.model.fingerDown();
    s.model.dragBy((c.height - 562.5) / s0);
    if (c.presentation < 1) s.model.dragBy(-(1 - c.presentation) * 562.5 / s0);
    EXPECT_NEAR(s.route.controller.value(), c.presentation, 1e-9);
    s.model.dragEnd(c.velocity / s0);
    EXPECT_EQ(s.route.closes, c.closes);
    EXPECT_EQ(s.route.restores, c.restores);
    EXPECT_EQ(s.model.targetStop(), c.stop);
  }
}

TEST(SheetModelSettle, FlingUpSettlesBouncyOnTheFakeClock) {
  Tester t({400, 1000});
  t.pumpView(tk::mk<tk::SizedBox>(10, 10));
  Sheet s;
  const double s0 = s.model.fingerDown();
  s.model.dragBy(1);
  const double distance = 900 - s.model.height();
  const double v = 2 * kOmega * distance;
  s.model.dragEnd(v / s0);
  EXPECT_EQ(s.model.kind(), SheetModel::Kind::settling);
  EXPECT_EQ(s.model.targetStop(), 1);
  EXPECT_NEAR(s.model.dampingRatio(), 0.8, 1e-12);
  EXPECT_NEAR(s.model.settleVelocity(), 0.75 * kOmega * distance, 1e-6);
  EXPECT_TRUE(s.model.settling.value());
  EXPECT_TRUE(s.model.isOpen());
  double peak = 0;
  for (int i = 0; i < 120 && s.model.kind() == SheetModel::Kind::settling; ++i) {
    t.pump(tk::ms(16));
    peak = std::max(peak, s.model.height());
  }
  EXPECT_EQ(s.model.kind(), SheetModel::Kind::resting);
  EXPECT_DOUBLE_EQ(s.model.height(), 900);
  EXPECT_GT(peak, 900);  // it overshot
  EXPECT_FALSE(s.model.settling.value());
  EXPECT_TRUE(s.model.opened.value());
}

TEST(SheetModelSettle, WheelStepsAndFreezing) {
  Tester t({400, 1000});
  t.pumpView(tk::mk<tk::SizedBox>(10, 10));
  Sheet s;
  s.model.settleTowards(1);
  EXPECT_EQ(s.model.targetStop(), 1);
  EXPECT_EQ(s.model.kind(), SheetModel::Kind::settling);
  s.model.settleTowards(1);  // towards the stop it already aims at: nothing
  EXPECT_EQ(s.model.targetStop(), 1);
  t.pump(tk::ms(16));
  t.pump(tk::ms(16));
  const double h = s.model.height();
  s.model.stop();  // the route closes: the spring freezes where it is
  EXPECT_EQ(s.model.kind(), SheetModel::Kind::holding);
  EXPECT_FALSE(s.model.heldByUser());
  EXPECT_DOUBLE_EQ(s.model.height(), h);
  t.pump(tk::ms(16));
  EXPECT_DOUBLE_EQ(s.model.height(), h);
  s.model.settleTowards(-1);
  EXPECT_EQ(s.model.targetStop(), 0);
}

// While the sheet settles its list rests in a marker of its own instead of plain idle: put in when
// settling starts on an idle list, again whenever the list goes idle meanwhile (after a drag of
// it), taken out when the sheet comes to rest; it never counts as scrolling.
TEST(SheetModelSettle, TheListRestsInAMarkerWhileTheSheetSettles) {
  Tester t({400, 1000});
  t.pumpView(tk::mk<tk::SizedBox>(10, 10));
  Sheet s;
  SheetScrollPosition list(&s.model, std::make_shared<tk::ScrollPhysics>(), 0);
  list.applyViewportDimension(500);
  list.applyContentDimensions(0, 1000);
  auto rests = [&](bool marker) {
    EXPECT_EQ(list.restsWhileSettling(), marker);
    EXPECT_EQ(list.activity(), marker ? tk::ScrollActivity::custom : tk::ScrollActivity::idle);
    EXPECT_FALSE(list.isScrollingNotifier.value());
  };
  rests(false);
  s.model.settleTowards(1);
  ASSERT_TRUE(s.model.settling.value());
  rests(true);
  list.goIdle();
  rests(true);
  // A drag of the list takes the marker's place; once it is over the list rests in it again.
  list.dragStart(tk::DragStartDetails{});
  EXPECT_FALSE(list.restsWhileSettling());
  EXPECT_TRUE(list.isScrollingNotifier.value());
  tk::DragEndDetails end;
  end.primaryVelocity = 0;
  list.dragEnd(end, 0);
  ASSERT_TRUE(s.model.settling.value());
  rests(true);
  for (int i = 0; i < 120 && s.model.settling.value(); ++i) t.pump(tk::ms(16));
  ASSERT_FALSE(s.model.settling.value());
  rests(false);
}

TEST(SheetModelLayout, FitsContentAndMeasuresBeforeMoving) {
  Tester t({400, 1000});
  Sheet s({0.5625, 0.9}, true);
  // Content of 300 fills neither stop: the sheet shrinks to it.
  double offered = s.model.beginLayout(1000, 400, 0);
  EXPECT_DOUBLE_EQ(offered, 562.5);
  s.model.setContentHeight(300);
  EXPECT_TRUE(s.model.fitContent());
  EXPECT_DOUBLE_EQ(s.model.height(), 562.5);  // the smallest detent stands; the content is shorter
  // A content that filled what it got is measured at the tallest room before the sheet moves.
  Sheet tall({0.5625, 0.9}, true);
  tall.model.beginLayout(1000, 400, 0);
  tall.model.setContentHeight(562.5);
  tall.model.fitContent();
  tall.model.fingerDown();
  tall.model.dragBy(10);
  ASSERT_TRUE(tall.model.pendingMeasure());
  EXPECT_DOUBLE_EQ(*tall.model.pendingMeasure(), 900);
  tall.model.takeMeasure();
  tall.model.measured(700, 900);
  EXPECT_DOUBLE_EQ(tall.model.contentLimit(), 700);
  EXPECT_DOUBLE_EQ(tall.model.stops().back(), 700);
}

TEST(SheetModelLayout, SlackKeepsAFloatingSheetFilled) {
  Tester t({400, 1000});
  Sheet s;
  // Floating fully at the smallest stop: scale a = 1 − 16 / 400.
  const double a = 1 - 16.0 / 400;
  EXPECT_NEAR(s.model.slackFor(562.5), std::max((562.5 * (1 - a) - 8) / a, 0.0), 1e-9);
  s.model.dragBy(1000);
  EXPECT_DOUBLE_EQ(s.model.slackFor(900), 0);
}

TEST(SheetModelPublished, LiftFollowsADismissalDragAndCornersFollowTheFloat) {
  Tester t({400, 1000});
  t.pumpView(tk::mk<tk::SizedBox>(10, 10));
  Sheet s;
  EXPECT_DOUBLE_EQ(s.model.lift.value(), 0);
  const double s0 = s.model.fingerDown();
  s.model.dragBy(-562.5 / 4 / s0);
  EXPECT_NEAR(s.model.lift.value(), 0.25 * 562.5, 1e-9);
  s.model.endLayout(0);
  t.pump();
  EXPECT_DOUBLE_EQ(s.model.corners.value().bottomLeft.x, 28);  // floating fully at the smallest stop
  EXPECT_DOUBLE_EQ(s.model.corners.value().topLeft.x, 28);
}

}  // namespace
}  // namespace tessel
