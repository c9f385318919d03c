// The unfold spring: where it ends, that it snaps, and that a resting section is left alone.
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/ticker.h"
#include "platform/toolkit/testing/tester.h"
#include "tessel_ui/controls/unfold_motion.h"
#include <gtest/gtest.h>
#include <memory>

using namespace tessel;
using tk::test::Tester;

namespace {
// Hands the controller a bare ticker with no view behind it, so the animation can run without a
// widget tree.
struct Vsync : tk::TickerProvider {
  std::unique_ptr<tk::Ticker> createTicker(std::function<void(tk::Duration)> onTick) override {
    return std::make_unique<tk::Ticker>(std::move(onTick));
  }
};
}  // namespace

TEST(UnfoldMotion, RunsToTheEndItAsksForByTable) {
  struct Case {
    const char* name;
    double from;
    bool animate, open;
    tk::AnimationStatus end;
    bool moves;  // still moving right after the call
  };
  const Case cases[] = {
      {"opening", 0, true, true, tk::AnimationStatus::completed, true},
      {"closing", 1, true, false, tk::AnimationStatus::dismissed, true},
      {"closing without animation", 1, false, false, tk::AnimationStatus::dismissed, false},
      {"already open", 1, true, true, tk::AnimationStatus::completed, false},
  };
  for (const auto& c : cases) {
    Tester t({100, 100});
    // Declared before the controller so that it outlives it.
    Vsync vsync;
    tk::AnimationController a(&vsync, tk::ms(300));
    a.setValue(c.from);
    if (c.from == 1) a.forward(1.0);  // at rest, completed
    t.pumpAndSettle();
    UnfoldMotion::run(a, c.animate, c.open);
    t.pump(tk::ms(16));
    // One frame after the call, a value already at its target means nothing ran: closing without
    // animation is at 0 at once, while an animated closing is still on its way from 1.
    EXPECT_EQ(a.value() != (c.open ? 1.0 : 0.0), c.moves) << c.name;
    t.pumpAndSettle();
    // Exact equality on purpose: a spring that merely came to rest near its end would fail.
    EXPECT_EQ(a.value(), c.open ? 1.0 : 0.0) << c.name;
    EXPECT_EQ(a.status(), c.end) << c.name;
  }
  // A closed section's chevron is turned back by a quarter turn, an open one's not at all.
  EXPECT_DOUBLE_EQ(UnfoldMotion::chevronTurns(0), -0.25);
  EXPECT_DOUBLE_EQ(UnfoldMotion::chevronTurns(1), 0);
}
