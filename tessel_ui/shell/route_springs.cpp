/*
 * Derives spring constants from a duration and a bounce, measures how long a spring takes to
 * settle, and wraps a simulation so that it stops at its target.
 */
#include "tessel_ui/shell/route_springs.h"

#include <cmath>
#include <memory>

namespace tessel {

tk::SpringDescription kitSpring(double d, double bounce) {
  double stiffness = 4 * M_PI * M_PI / (d * d);
  double ratio = bounce > 0 ? 1 - bounce : 1 / (1 + bounce);
  return tk::SpringDescription{1, stiffness, 2 * ratio * std::sqrt(stiffness)};
}

const tk::SpringDescription& pushSpring() {
  // Gives stiffness 39.48 / 0.09, about 438.6, and damping about 41.9, which is critical damping.
  static const tk::SpringDescription s = kitSpring(0.3, 0);
  return s;
}

tk::Duration settlingTimeOf(const tk::SpringDescription& spring, double velocity) {
  tk::SpringSimulation sim(spring, 0, 1, velocity, kSettleTolerance);
  // Ten seconds bounds a spring that never settles within the tolerance.
  for (int ms = 0; ms <= 10000; ++ms) {
    double t = ms / 1000.0;
    // Position alone is not enough: a bouncing spring passes 1 at speed long before it rests.
    if (std::abs(sim.x(t) - 1) < kSettleTolerance.distance && std::abs(sim.dx(t)) < kSettleTolerance.velocity)
      return tk::ms(ms);
  }
  return tk::ms(10000);
}

ArrivingSimulation::ArrivingSimulation(tk::SimulationPtr inner, double target)
    : ArrivingSimulation(inner, inner->x(0), target) {}

ArrivingSimulation::ArrivingSimulation(tk::SimulationPtr inner, double start, double target)
    : inner_(std::move(inner)), start_(start), target_(target) {
  tolerance = inner_->tolerance;
}

bool ArrivingSimulation::arrived(double t) const {
  // The product turns negative once the spring is past its target: from 1 to 0, x = 0.3 gives 0.3,
  // x = -0.02 gives -0.02.
  return start_ != target_ && (inner_->x(t) - target_) * (start_ - target_) <= 0;
}
double ArrivingSimulation::x(double t) const { return arrived(t) ? target_ : inner_->x(t); }
bool ArrivingSimulation::isDone(double t) const { return arrived(t) || inner_->isDone(t); }

}  // namespace tessel
