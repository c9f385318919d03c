/*
 * Checks a spring-driven easing curve against its end points and the raw simulation, and the
 * conversion of refresh rates to whole microseconds.
 */
#include "tessel_ui/theme/motion.h"

#include "platform/toolkit/scheduler/simulation.h"
#include <gtest/gtest.h>

#include <cmath>

namespace tessel {
namespace {

TEST(SpringCurve, EndsExactlyAndFollowsTheSpring) {
  // Still moving at its duration: pulled to 1 at the end.
  SpringCurve slow({1, 10, 2}, 0.5);
  EXPECT_EQ(slow.at(0), 0);
  EXPECT_DOUBLE_EQ(slow.at(1), 1);
  EXPECT_DOUBLE_EQ(slow.transform(1), 1);
  tk::SpringSimulation sim({1, 10, 2}, 0, 1, 0);
  // The raw spring is still below 0.9 at the curve's duration, so the exact 1 above comes from the
  // curve's own correction.
  EXPECT_LT(sim.x(0.5), 0.9);
  // Bouncy: overshoots before the end.
  SpringCurve bouncy({1, 400, 8}, 1.0);
  double peak = 0;
  for (int i = 0; i <= 100; ++i) peak = std::max(peak, bouncy.at(i / 100.0));
  // Values above 1 must pass through; a curve clamped to 1 would fail here.
  EXPECT_GT(peak, 1.05);
  EXPECT_DOUBLE_EQ(bouncy.at(1), 1);
  // The droplet spring: damping ratio 0.8.
  EXPECT_NEAR(dropletSpring.damping / (2 * std::sqrt(dropletSpring.stiffness * dropletSpring.mass)), 0.8, 1e-12);
  SpringCurve droplet(dropletSpring, 0.6);
  EXPECT_GT(droplet.transform(0.5), 0.5);
}

TEST(FrameInterval, FromRefreshRate) {
  // 1,000,000 / 60 is 16666.67, and the fraction is dropped, not rounded.
  EXPECT_EQ(frameIntervalForRate(60).count(), 16666);
  EXPECT_EQ(frameIntervalForRate(144).count(), 6944);
  // Rates that cannot be divided by sensibly, NaN included, give a zero interval.
  EXPECT_EQ(frameIntervalForRate(0).count(), 0);
  EXPECT_EQ(frameIntervalForRate(-1).count(), 0);
  EXPECT_EQ(frameIntervalForRate(NAN).count(), 0);
}

}  // namespace
}  // namespace tessel
