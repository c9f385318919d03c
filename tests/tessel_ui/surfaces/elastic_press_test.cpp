// Elastic press: where a pressed box is drawn, who follows the presses, the swell of a tap, the
// rubber-band pull, hover through ElasticHover and hits on the swollen area.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/listener.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/physical_model.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/surfaces/dock_spring.h"
#include "tessel_ui/surfaces/elastic_press.h"

#include "tests/tessel_ui/support/popup_harness.h"

#include <gtest/gtest.h>

#include <optional>

namespace tessel {
namespace {
using tk::test::byKey;
using tk::test::byType;
using tk::test::Tester;

RenderPressTransform* pressAbove(tk::RenderObject* r) {
  for (tk::RenderObject* p = r->parent(); p; p = p->parent())
    if (auto* press = dynamic_cast<RenderPressTransform*>(p)) return press;
  return nullptr;
}

tk::ViewPtr pressed(tk::ViewPtr inner) {
  return tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::Padding>(tk::EdgeInsets::all(40), tk::mk<ElasticPress>(inner)));
}

TEST(ElasticPressBounds, ADrawnBoxGrowsAboutItsCentreWithTheLift) {
  struct Case {
    double lift;
    tk::Offset pull;
    tk::Rect expected;
  };
  // A 100 x 50 box, swell 16: a full lift grows it by 16 %, a pull moves it and stretches that axis.
  const Case cases[] = {{0, {}, {0, 0, 100, 50}}, {1, {}, {-8, -4, 108, 54}}, {0, {10, 0}, {7.5, 0, 112.5, 50}}};
  for (const Case& c : cases) {
    Tester t;
    auto box = tk::keyed(tk::valueKey("box"), tk::mk<tk::SizedBox>(100, 50));
    t.pumpView(pressed(box));
    auto* press = pressAbove(t.renderBox(byKey(tk::valueKey("box"))));
    ASSERT_TRUE(press);
    press->setLift(c.lift);
    press->setPull(c.pull);
    tk::Rect r = ElasticPress::paintBoundsOf(*t.renderBox(byKey(tk::valueKey("box"))));
    EXPECT_NEAR(r.left, c.expected.left, 1e-6);
    EXPECT_NEAR(r.top, c.expected.top, 1e-6);
    EXPECT_NEAR(r.right, c.expected.right, 1e-6);
    EXPECT_NEAR(r.bottom, c.expected.bottom, 1e-6);
  }
  // Without a press transform above, a box is drawn at its own rectangle.
  Tester t;
  t.pumpView(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::keyed(tk::valueKey("plain"), tk::mk<tk::SizedBox>(30, 20))));
  EXPECT_EQ(ElasticPress::paintBoundsOf(*t.renderBox(byKey(tk::valueKey("plain")))), (tk::Rect{0, 0, 30, 20}));
}

TEST(ElasticPressFollowers, AreCalledOnChangesAndUnfollowOnceEach) {
  Tester t;
  auto box = tk::keyed(tk::valueKey("box"), tk::mk<tk::SizedBox>(100, 50));
  t.pumpView(pressed(box));
  auto* press = pressAbove(t.renderBox(byKey(tk::valueKey("box"))));
  ASSERT_TRUE(press);
  int calls = 0;
  tk::Fn<void()> cb = [&] { ++calls; };
  auto* inner = t.renderBox(byKey(tk::valueKey("box")));
  auto unfollow = ElasticPress::followPresses(*inner, cb);
  ElasticPress::followPresses(*inner, cb);
  press->setLift(0.5);
  EXPECT_EQ(calls, 2);
  unfollow();
  EXPECT_EQ(press->followers.size(), 1u);
  press->setLift(0.6);
  EXPECT_EQ(calls, 3);
}

TEST(ElasticPressMotion, AShortTapSwellsFullyAndADragPullsOnTheRubberBand) {
  Tester t;
  auto box = tk::keyed(tk::valueKey("box"), tk::mk<tk::SizedBox>(100, 50, tk::mk<tk::ColoredBox>(tk::colors::red, nullptr)));
  t.pumpView(pressed(box));
  auto* press = pressAbove(t.renderBox(byKey(tk::valueKey("box"))));
  ASSERT_TRUE(press);
  // Down and up at once: the swell still runs to (nearly) full before it shrinks.
  auto g = t.startGesture({90, 65});
  g.up();
  double most = 0;
  for (int i = 0; i < 60; ++i) {
    t.pump(tk::ms(16));
    most = std::max(most, press->lift());
    EXPECT_DOUBLE_EQ(press->press(), press->lift());  // the raw press, no hover
  }
  EXPECT_GE(most, 0.975);
  t.pumpAndSettle();
  EXPECT_NEAR(press->lift(), 0, 1e-3);
  // Held and dragged 60 to the right: the pull settles on the rubber band of 60 against 50 x 7/32.
  auto d = t.startGesture({90, 65});
  d.moveTo({150, 65});
  t.pump(tk::ms(16));  // the spring starts on this frame
  t.pump(tk::ms(500));
  const double limit = 50 * 0.21875;
  EXPECT_NEAR(press->pull().dx, limit * (1 - 1 / (60 * 0.55 / limit + 1)), 0.05);
  EXPECT_NEAR(press->pull().dy, 0, 1e-6);
  d.up();
  t.pumpAndSettle();
}

TEST(ElasticPressMotion, HoverSwellsOnlyOverAnElasticHoverUntilTheMouseLeavesThemAll) {
  struct Case {
    bool withHover;
    double swell;
  } cases[] = {{false, 0}, {true, 0.4}};
  for (const Case& c : cases) {
    Tester t;
    tk::ViewPtr inner = tk::keyed(tk::valueKey("box"), tk::mk<tk::SizedBox>(100, 50, tk::mk<tk::ColoredBox>(tk::colors::red, nullptr)));
    if (c.withHover) inner = tk::mk<ElasticHover>(tk::mk<ElasticHover>(inner));
    t.pumpView(pressed(inner));
    auto* press = pressAbove(t.renderBox(byKey(tk::valueKey("box"))));
    ASSERT_TRUE(press);
    t.hover({90, 65});
    t.pumpAndSettle();
    EXPECT_NEAR(press->lift(), c.swell, 1e-3) << c.withHover;
    EXPECT_NEAR(press->press(), 0, 1e-9);
    t.hover({390, 400});
    t.pumpAndSettle();
    EXPECT_NEAR(press->lift(), 0, 1e-3);
  }
}

TEST(ElasticPressHits, TheSwollenAreaStaysHittable) {
  Tester t;
  int downs = 0;
  auto listener = tk::mk<tk::Listener>(tk::keyed(tk::valueKey("box"), tk::mk<tk::SizedBox>(100, 50)));
  listener->onPointerDown = [&downs](const tk::PointerEvent&) { ++downs; };
  listener->behavior = tk::HitTestBehavior::opaque;
  t.pumpView(pressed(listener));
  auto* press = pressAbove(t.renderBox(byKey(tk::valueKey("box"))));
  ASSERT_TRUE(press);
  // Just left of the box (it starts at x 40): nothing while at rest, a hit while swollen.
  t.tapAt({37, 65});
  EXPECT_EQ(downs, 0);
  press->setLift(1);  // drawn from x 32
  t.tapAt({37, 65});
  EXPECT_EQ(downs, 1);
  t.tapAt({20, 65});
  EXPECT_EQ(downs, 1);
}

TEST(ElasticPressFollowers, AnUnfollowAfterThePressesAreGoneTouchesNothing) {
  Tester t;
  auto box = tk::keyed(tk::valueKey("box"), tk::mk<tk::SizedBox>(100, 50));
  t.pumpView(pressed(pressed(box)));
  int calls = 0;
  auto unfollow = ElasticPress::followPresses(*t.renderBox(byKey(tk::valueKey("box"))), [&] { ++calls; });
  // Both press boxes are destroyed with the tree while the follower still holds its unfollow.
  t.pumpView(tk::mk<tk::SizedBox>(10, 10));
  EXPECT_FALSE(t.exists(byType<ElasticPress>()));
  unfollow();
  EXPECT_EQ(calls, 0);
}

TEST(ElasticPressMotion, CarriedPressesAndDragsPullFromThePressOrFromTheEdges) {
  // A 100 x 50 box at (40, 40): a press carried in at its centre, then a drag to the given point.
  struct Case {
    const char* name;
    bool enabled, fromEdges;
    std::optional<double> limit;
    tk::Offset to;
    double lift, pullX, pullY;  // at rest under the held press
  };
  const double band = 50 * 0.21875;
  const Case cases[] = {
      {"from the press", true, false, {}, {120, 65}, 1, rubberBand(30, band), 0},
      {"inside, from the edges", true, true, {}, {120, 80}, 1, 0, 0},
      {"20 past the right edge", true, true, {}, {160, 65}, 1, rubberBand(20, band), 0},
      {"below, with a limit of 3", true, true, 3, {90, 110}, 1, 0, rubberBand(20, 3)},
      // The press did not take: the pull is measured from the initial origin, the box's corner.
      {"disabled: no swell, still a pull", false, false, {}, {120, 65}, 0, rubberBand(80, band), rubberBand(25, band)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tester t;
    auto press = tk::mk<ElasticPress>(tk::keyed(tk::valueKey("box"), tk::mk<tk::SizedBox>(100, 50)));
    press->enabled = c.enabled;
    press->pullFromEdges = c.fromEdges;
    press->pullLimit = c.limit;
    t.pumpView(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::Padding>(tk::EdgeInsets::all(40), press)));
    auto* state = t.state<ElasticPressState>(byType<ElasticPress>());
    ASSERT_TRUE(state);
    auto* box = pressAbove(t.renderBox(byKey(tk::valueKey("box"))));
    state->press({90, 65});
    state->drag(c.to);
    for (int i = 0; i < 90; ++i) t.pump(tk::ms(16));
    EXPECT_NEAR(box->press(), c.lift, 1e-3);
    EXPECT_NEAR(box->pull().dx, c.pullX, 1e-3);
    EXPECT_NEAR(box->pull().dy, c.pullY, 1e-3);
    state->release();
    t.pumpAndSettle();
  }
}

}  // namespace
}  // namespace tessel
