// The kit's scroll physics, follow-the-end and the end-tracking box.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "tessel_ui/controls/scroll.h"
#include <gtest/gtest.h>
#include <memory>

using namespace tessel;
using namespace tk;
using tk::test::Tester;

namespace {
// Tests the scroll physics on bare positions and the end-tracking box in a mounted list. The
// helper gives a position its viewport and content sizes first and sets the offset last, so that
// an offset outside the range stays there for the physics to deal with. The physics tests then ask
// for a simulation or let the content grow and compare offsets, while the last test drags a real
// list and counts the callbacks.
std::unique_ptr<ScrollPosition> positionAt(PhysicsPtr physics, double pixels, double max) {
  auto p = std::make_unique<ScrollPosition>(physics, 0);
  p->applyViewportDimension(400);
  p->applyContentDimensions(0, max);
  p->correctPixels(pixels);  // left out of range, as by content that shrank under it
  return p;
}
}  // namespace

TEST(ScrollPhysics, IsAtEndWithinTheTolerance) {
  struct Case {
    double pixels;
    bool atEnd;
  };
  // The tolerance is exclusive: 1e-10 short of the end still counts as being there, 1e-9 short
  // does not. An offset beyond the end, such as 1200 of 1000, counts too.
  for (const Case& c : {Case{1000, true}, Case{1000 - 1e-10, true}, Case{1000 - 1e-9, false}, Case{1200, true}}) {
    ScrollMetrics m;
    m.pixels = c.pixels;
    m.maxScrollExtent = 1000;
    EXPECT_EQ(FollowEndScrollPhysics::isAtEnd(m), c.atEnd) << c.pixels;
  }
}

TEST(ScrollPhysics, BallisticSettlesAtTheBoundAndSkipsNeedlessFlings) {
  auto physics = std::make_shared<NextClampingScrollPhysics>();
  struct Case {
    const char* name;
    double pixels, velocity;
    bool simulates;
    double startX, startV;
  };
  // Out of range, the simulation starts at the bound itself, 400 and not 500. It keeps a velocity
  // that points back into the range (-300) and replaces one that points further out (300) with 0.
  // Inside the range there is no simulation if the speed is below the tolerance or the list
  // already rests at the bound it is pushed towards.
  const Case cases[] = {
      {"above the range, at rest", 500, 0, true, 400, 0},
      {"above the range, moving on", 500, 300, true, 400, 0},
      {"above the range, moving back", 500, -300, true, 400, -300},
      {"below the range", -50, 0, true, 0, 0},
      {"too slow", 200, physics->tolerance.velocity / 2, false, 0, 0},
      {"towards the end it rests at", 400, 500, false, 0, 0},
      {"towards the start it rests at", 0, -500, false, 0, 0},
      {"a fling", 200, 800, true, 200, 800},
  };
  for (const auto& c : cases) {
    auto p = positionAt(physics, c.pixels, 400);
    // Guards the setup: had the position clamped the offset, the cases outside the range would
    // test nothing.
    ASSERT_EQ(p->pixels(), c.pixels) << c.name;
    auto sim = physics->createBallisticSimulation(*p, c.velocity);
    ASSERT_EQ(sim != nullptr, c.simulates) << c.name;
    if (!sim) continue;
    EXPECT_NEAR(sim->x(0), c.startX, 1e-9) << c.name;
    EXPECT_NEAR(sim->dx(0), c.startV, 1e-6) << c.name;
  }
}

TEST(ScrollPhysics, FollowEndKeepsTheEndWhileContentGrows) {
  struct Case {
    double shortOfEnd;
    bool follow;
    double expected;
  };
  // Only a list that is exactly at its end and is told to follow moves along, from 1000 to 1500.
  // From 1 px short it stays at 999, and with following off it stays at 1000.
  for (const Case& c : {Case{0, true, 1500}, Case{1, true, 999}, Case{0, false, 1000}}) {
    bool follow = c.follow;
    auto physics = std::make_shared<FollowEndScrollPhysics>([&follow] { return follow; });
    auto p = positionAt(physics, 1000 - c.shortOfEnd, 1000);
    // Lays out once with the extent unchanged, so the growth to 1500 starts from a layout that has
    // already seen the final offset.
    p->applyContentDimensions(0, 1000);
    p->applyContentDimensions(0, 1500);
    EXPECT_EQ(p->pixels(), c.expected) << c.shortOfEnd << " " << c.follow;
  }
}

TEST(ScrollToEndBox, ReportsLeavingAndReachingTheEndAndJumpsWhenFollowingStarts) {
  ScrollController c;
  Tester t({300, 400});
  int left = 0, reached = 0;
  auto view = [&](bool following) {
    // The box and the list share one controller, which is how the box can see the list's offset.
    // The 100 rows of 50 in a view of 400 leave a largest offset of 4600.
    auto b = mk<ScrollToEndBox>(&c, ListView::builder(100, [](BuildContext&, int i) -> ViewPtr {
      return keyed(valueKey(i), mk<SizedBox>(-1, 50));
    }, 50.0, &c));
    b->following = following;
    b->onLeaveEnd = [&] { ++left; };
    b->onReachEnd = [&] { ++reached; };
    return b;
  };
  t.pumpView(view(true));
  c.jumpTo(c.position().maxScrollExtent());
  t.pump();
  // Towards the end: nothing; towards the start: the user leaves the end.
  t.dragFrom({150, 200}, {0, -100});
  t.pumpAndSettle();
  EXPECT_EQ(left, 0);
  t.dragFrom({150, 200}, {0, 100});
  t.pumpAndSettle();
  // At least once, since the number of reports during one drag is not fixed here.
  EXPECT_GE(left, 1);
  // Not following: coming back to the end reports it.
  t.pumpView(view(false));
  left = 0;
  c.jumpTo(c.position().maxScrollExtent() - 300);
  t.pump();
  // The drag is 400 px long from 300 short, so it runs into the end and would go 100 past it. The
  // end must still be reported once, not again for the surplus.
  t.dragFrom({150, 200}, {0, -400});
  t.pumpAndSettle();
  EXPECT_EQ(reached, 1);
  // Following switched on 300 px from the end jumps there after the frame.
  c.jumpTo(c.position().maxScrollExtent() - 300);
  t.pump();
  // The same tree is pumped with the flag changed from false to true, and that change is what
  // starts the jump. The pump after it gives the jump its frame.
  t.pumpView(view(true));
  t.pump();
  EXPECT_EQ(c.offset(), c.position().maxScrollExtent());
}
