// Elastic press: where a pressed box is drawn and who follows the presses.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/physical_model.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/elastic_press.h"

#include "popup_harness.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using tk::test::byKey;
using tk::test::byType;
using tk::test::Tester;

// Finds the nearest press transform among the ancestors. The search starts at the parent, so the
// given object itself does not count; null means that there is none.
RenderPressTransform* pressAbove(tk::RenderObject* r) {
  for (tk::RenderObject* p = r->parent(); p; p = p->parent())
    if (auto* press = dynamic_cast<RenderPressTransform*>(p)) return press;
  return nullptr;
}

// The Align loosens the constraints so the box keeps its own size, and the padding of 40 leaves
// room to grow. Calls can be nested to get several press boxes above one child.
tk::ViewPtr pressed(tk::ViewPtr inner) {
  return tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::Padding>(tk::EdgeInsets::all(40), tk::mk<ElasticPress>(inner)));
}

TEST(ElasticPressBounds, ADrawnBoxGrowsAboutItsCentreWithTheLift) {
  struct Case {
    double lift;
    tk::Offset pull;
    // In the box's own coordinates, so a resting box starts at 0, 0 despite the padding. Full
    // lift: 116 x 58 about the same centre, which is -8 to 108 and -4 to 54. A pull of 10: the
    // centre moves from 50 to 60 and the width becomes 105, so 7.5 to 112.5.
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
    // No frame is pumped after the setters: the bounds must follow the press state directly.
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
  // The same callback a second time counts as a second follower, and dropping the returned
  // function does not end it.
  ElasticPress::followPresses(*inner, cb);
  press->setLift(0.5);
  EXPECT_EQ(calls, 2);
  // Removes one registration only, so the next change adds one call: 2 + 1 = 3.
  unfollow();
  EXPECT_EQ(press->followers.size(), 1u);
  press->setLift(0.6);
  EXPECT_EQ(calls, 3);
}

TEST(ElasticPressFollowers, AnUnfollowAfterThePressesAreGoneTouchesNothing) {
  Tester t;
  auto box = tk::keyed(tk::valueKey("box"), tk::mk<tk::SizedBox>(100, 50));
  // Two press boxes lie above the box, one inside the other.
  t.pumpView(pressed(pressed(box)));
  int calls = 0;
  auto unfollow = ElasticPress::followPresses(*t.renderBox(byKey(tk::valueKey("box"))), [&] { ++calls; });
  // Both press boxes are destroyed with the tree while the follower still holds its unfollow.
  t.pumpView(tk::mk<tk::SizedBox>(10, 10));
  EXPECT_FALSE(t.exists(byType<ElasticPress>()));
  // The press boxes it was registered with no longer exist, so this call must notice that and do
  // nothing.
  unfollow();
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace tessel
