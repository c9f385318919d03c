#pragma once
// Springs and the spring-shaped easing curve of the kit.
#include <chrono>

namespace tessel {

struct SpringDescription {
  double mass = 1;
  double stiffness = 100;
  double damping = 10;
  bool operator==(const SpringDescription&) const = default;
};

// The kit's "droplet" spring: damping ratio 0.8.
inline constexpr SpringDescription dropletSpring{1, 165, 20.55237212586421};

// A damped spring moving from `start` to `end` with an initial velocity, in closed form.
class SpringSimulation {
 public:
  SpringSimulation(SpringDescription spring, double start, double end, double velocity);
  double x(double seconds) const;
  double dx(double seconds) const;

 private:
  enum class Kind { critical, over, under } kind_;
  double end_;
  double r1_ = 0, r2_ = 0, c1_ = 0, c2_ = 0, w_ = 0;
};

// An easing curve that follows a spring from 0 to 1 over `duration` seconds and is pulled to
// end exactly at 1, overshoot included.
class SpringCurve {
 public:
  SpringCurve(SpringDescription spring, double durationSeconds);
  double transform(double t) const;
  double duration() const { return duration_; }

 private:
  SpringSimulation sim_;
  double duration_;
  mutable double residual_ = 0;
  mutable bool hasResidual_ = false;
};

// The time between two frames at a refresh rate; zero when the rate is unknown.
std::chrono::microseconds frameIntervalForRate(double refreshRate);

}  // namespace tessel
