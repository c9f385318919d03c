// The search motion: moves end no earlier than their minimum time and then rest exactly, the
// growth spring waits only after a settled move, a reversal in mid-flight continues without a
// jump, and the returning button's droplet and pinch shapes.
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "verdane/ui/search_motion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ks::ui {
namespace {

SearchMove restingMove(bool open) { return SearchMove::resting(open); }

SearchMove moveFrom(const SearchMove& cur, double t0, bool open, SearchReturn kind) {
  return SearchMove::following(cur, t0, open, kind);
}

TEST(SearchMove, EndsNoEarlierThanItsMinimumTimeAndThenRestsExactly) {
  struct Case {
    const char* name;
    bool opens;
    SearchReturn kind;
    double minimum;
  } cases[] = {
      {"open", true, SearchReturn::group, 0.29},   {"group", false, SearchReturn::group, 0.55},
      {"morph", false, SearchReturn::morph, 0.75}, {"droplet", false, SearchReturn::droplet, 0.8},
      {"pinch", false, SearchReturn::pinch, 0.7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SearchMove m = moveFrom(restingMove(!c.opens), 0, c.opens, c.kind);
    EXPECT_DOUBLE_EQ(m.minimumTime(), c.minimum);
    EXPECT_FALSE(m.isDoneAt(c.minimum - 0.01));
    EXPECT_TRUE(m.isDoneAt(5));
    EXPECT_EQ(m.at(5), c.opens ? SearchFrame::openRest() : SearchFrame::closedRest());
    // In flight the frame is not the rest frame yet.
    EXPECT_NE(m.at(0.1), c.opens ? SearchFrame::openRest() : SearchFrame::closedRest());
  }
}

TEST(SearchMove, ASettledMoveWaitsBeforeTheSpringAndAReversalDoesNot) {
  // From rest, opening holds the growth for 0.05 s; closing by group or pinch for 0.04 s.
  const SearchMove open = moveFrom(restingMove(false), 0, true, SearchReturn::group);
  EXPECT_DOUBLE_EQ(open.delay, 0.05);
  EXPECT_DOUBLE_EQ(open.growthAt(0.049), 0);
  EXPECT_GT(open.growthAt(0.1), 0);
  const SearchMove morph = moveFrom(restingMove(true), 0, false, SearchReturn::morph);
  EXPECT_DOUBLE_EQ(morph.delay, 0);
  EXPECT_LT(morph.growthAt(0.02), 1);
  EXPECT_DOUBLE_EQ(moveFrom(restingMove(true), 0, false, SearchReturn::pinch).delay, 0.04);
  // Closing 0.1 s into the opening: no delay, growth and its velocity carry on, no channel jumps.
  const double t0 = 0.1;
  const SearchMove back = moveFrom(open, t0, false, SearchReturn::group);
  EXPECT_DOUBLE_EQ(back.delay, 0);
  EXPECT_DOUBLE_EQ(back.growthAt(0), open.growthAt(t0));
  EXPECT_NEAR(back.growthVelocityAt(0), open.growthVelocityAt(t0), 1e-9);
  EXPECT_GT(back.growthVelocityAt(0), 0);
  const SearchFrame before = open.at(t0), after = back.at(0);
  EXPECT_DOUBLE_EQ(after.titleOpacity, before.titleOpacity);
  EXPECT_DOUBLE_EQ(after.layerOpacity, before.layerOpacity);
  EXPECT_DOUBLE_EQ(after.fieldOpacity, before.fieldOpacity);
}

TEST(SearchMove, TheDropletAndPinchReturnsShapeTheButton) {
  const SearchMove drop = moveFrom(restingMove(true), 0, false, SearchReturn::droplet);
  // A quarter of its size until 0.31 s, then springing to full size.
  EXPECT_NEAR(drop.at(0.05).buttonScale, 0.25, 1e-9);
  EXPECT_NEAR(drop.at(0.30).buttonScale, 0.25, 1e-9);
  EXPECT_GT(drop.at(0.5).buttonScale, 0.6);
  // Starts a quarter of the way toward the field and overshoots past home before settling.
  EXPECT_NEAR(drop.at(0).travel, 0.25, 1e-9);
  double lowest = 1;
  for (double t = 0; t < 0.8; t += 0.01) lowest = std::min(lowest, drop.at(t).travel);
  EXPECT_LT(lowest, 0);
  // The pinch grows the button from nothing while it travels home.
  const SearchMove pinch = moveFrom(restingMove(true), 0, false, SearchReturn::pinch);
  EXPECT_NEAR(pinch.at(0).buttonScale, 0, 1e-9);
  EXPECT_NEAR(pinch.at(0).travel, 0.46, 1e-9);
  EXPECT_DOUBLE_EQ(pinch.at(0.2).sideScale, 0);
  // Morph: the field lift is the return swell itself.
  const SearchMove morph = moveFrom(restingMove(true), 0, false, SearchReturn::morph);
  for (double t : {0.1, 0.3, 0.5}) EXPECT_DOUBLE_EQ(morph.at(t).fieldLift, morph.at(t).returnSwell);
  // Group: the lead follows the actions.
  const SearchMove group = moveFrom(restingMove(true), 0, false, SearchReturn::group);
  for (double t : {0.1, 0.2, 0.25}) EXPECT_DOUBLE_EQ(group.at(t).leadOpacity, group.at(t).actionsOpacity);
}

TEST(SearchMotion, RunsOnTheFrameClockAndReversesFromWhereItIs) {
  tk::test::Tester t({200, 200});
  t.pumpView(tk::mk<tk::SizedBox>(10, 10));
  SearchMotion m(nullptr);
  auto title = m.drive([](const SearchFrame& f) { return f.titleOpacity; });
  int status = 0;
  m.clock().addStatusListener([&](tk::AnimationStatus s) {
    if (s == tk::AnimationStatus::completed) ++status;
  });
  m.moveTo(true, SearchReturn::group);
  EXPECT_TRUE(m.isAnimating());
  t.pump(tk::ms(16));
  t.pump(tk::ms(48));
  const SearchFrame mid = m.frame();
  EXPECT_GT(mid.layerOpacity, 0);
  EXPECT_LT(mid.titleOpacity, 1);
  EXPECT_DOUBLE_EQ(title->value(), mid.titleOpacity);
  m.moveTo(false, SearchReturn::morph);
  EXPECT_DOUBLE_EQ(m.move().delay, 0);
  EXPECT_DOUBLE_EQ(m.frame().titleOpacity, mid.titleOpacity);
  t.pumpAndSettle();
  EXPECT_FALSE(m.isAnimating());
  EXPECT_EQ(m.frame(), SearchFrame::closedRest());
  EXPECT_EQ(status, 1);
  m.jumpTo(true);
  EXPECT_EQ(m.frame(), SearchFrame::openRest());
  m.dispose();
  // A channel outlives the motion with its last value.
  EXPECT_DOUBLE_EQ(title->value(), 0);
}

}  // namespace
}  // namespace ks::ui
