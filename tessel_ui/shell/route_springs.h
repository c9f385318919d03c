#pragma once
// The springs the kit's routes settle on: how a spring is declared, the push spring, the
// simulation that ends a settle at its target, and the settling time a duration is derived from.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/simulation.h"

namespace tessel {

// A spring declared by its perceived duration (seconds) and bounce: mass 1, stiffness 4π²/d²,
// damping ratio 1 - bounce above 0 and 1/(1 + bounce) otherwise.
tk::SpringDescription kitSpring(double durationSeconds, double bounce = 0);

// The spring of every card push and pop: 300 ms, no bounce.
const tk::SpringDescription& pushSpring();
// The starting speed of a settle is (target - value) x this, in route-animation units per second.
inline constexpr double kDefaultSettleSpeed = 9;
// Distance, time and velocity tolerance of a route settle.
inline constexpr tk::Tolerance kSettleTolerance{0.001, 0.001, 0.01};

// The first whole millisecond at which `spring`, run from 0 to 1 at `velocity`, is strictly within
// the settle tolerance of its end in position and velocity.
tk::Duration settlingTimeOf(const tk::SpringDescription& spring, double velocity);

// Runs a spring and is done the first moment it reaches or crosses its target (then standing at
// the target exactly), so a fling never swings back; a spring that starts at its target is done
// only when the spring is. Owns the wrapped spring.
class ArrivingSimulation : public tk::Simulation {
 public:
  ArrivingSimulation(tk::SimulationPtr inner, double target);
  // `start` overrides the spring's position at time 0.
  ArrivingSimulation(tk::SimulationPtr inner, double start, double target);
  double x(double t) const override;
  double dx(double t) const override { return inner_->dx(t); }
  bool isDone(double t) const override;

 private:
  bool arrived(double t) const;
  tk::SimulationPtr inner_;
  double start_;
  double target_;
};

}  // namespace tessel
