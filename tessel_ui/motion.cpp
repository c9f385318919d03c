/*
 * Evaluates a damped spring in closed form and shapes it into an easing curve. The constructor
 * picks one of three solutions and stores its constants, which position and velocity then share;
 * no state advances, so times may be asked in any order.
 */
#include "tessel_ui/motion.h"

#include <cmath>

namespace tessel {

SpringSimulation::SpringSimulation(SpringDescription s, double start, double end, double velocity) : end_(end) {
  // The motion is solved as an offset from `end`. In each branch the constants are chosen so that
  // x(0) is `start` and dx(0) is `velocity`.
  double x0 = start - end;
  // The sign decides the case: `dropletSpring` gives 422.4 - 660 = -237.6, so it swings.
  double disc = s.damping * s.damping - 4 * s.mass * s.stiffness;
  if (disc == 0) {
    kind_ = Kind::critical;
    r1_ = -s.damping / (2 * s.mass);
    c1_ = x0;
    c2_ = velocity - r1_ * x0;
  } else if (disc > 0) {
    kind_ = Kind::over;
    r1_ = (-s.damping - std::sqrt(disc)) / (2 * s.mass);
    r2_ = (-s.damping + std::sqrt(disc)) / (2 * s.mass);
    c2_ = (velocity - r1_ * x0) / (r2_ - r1_);
    c1_ = x0 - c2_;
  } else {
    kind_ = Kind::under;
    w_ = std::sqrt(-disc) / (2 * s.mass);
    r1_ = -s.damping / (2 * s.mass);
    c1_ = x0;
    c2_ = (velocity - r1_ * x0) / w_;
  }
}

double SpringSimulation::x(double t) const {
  switch (kind_) {
    case Kind::critical: return end_ + (c1_ + c2_ * t) * std::exp(r1_ * t);
    case Kind::over: return end_ + c1_ * std::exp(r1_ * t) + c2_ * std::exp(r2_ * t);
    case Kind::under: return end_ + std::exp(r1_ * t) * (c1_ * std::cos(w_ * t) + c2_ * std::sin(w_ * t));
  }
  return end_;
}

double SpringSimulation::dx(double t) const {
  switch (kind_) {
    case Kind::critical: return std::exp(r1_ * t) * (r1_ * (c1_ + c2_ * t) + c2_);
    case Kind::over: return c1_ * r1_ * std::exp(r1_ * t) + c2_ * r2_ * std::exp(r2_ * t);
    case Kind::under: {
      double e = std::exp(r1_ * t);
      return e * ((c2_ * w_ + r1_ * c1_) * std::cos(w_ * t) + (r1_ * c2_ - c1_ * w_) * std::sin(w_ * t));
    }
  }
  return 0;
}

SpringCurve::SpringCurve(SpringDescription spring, double durationSeconds)
    : sim_(spring, 0.0, 1.0, 0.0), duration_(durationSeconds) {}

double SpringCurve::transform(double t) const {
  if (!hasResidual_) {
    // What the spring still lacks at the end is spread linearly over the curve: if it has reached
    // 0.98, the residual is 0.02 and t = 0.5 gets 0.01 of it.
    residual_ = 1.0 - sim_.x(duration_);
    hasResidual_ = true;
  }
  return sim_.x(duration_ * t) + residual_ * t;
}

std::chrono::microseconds frameIntervalForRate(double refreshRate) {
  // Written as a negation so that NaN is caught along with zero and negative rates. A rate of 60
  // gives 16666 microseconds.
  if (!(refreshRate > 0)) return std::chrono::microseconds(0);
  return std::chrono::microseconds(static_cast<long long>(std::floor(1000000.0 / refreshRate)));
}

}  // namespace tessel
