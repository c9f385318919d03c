/*
 * Evaluates motion in closed form: each constructor turns its physical inputs into a few
 * constants, and x and dx then compute position and velocity for a time t without stepping, so
 * times may be asked for in any order. isDone compares what is left with the tolerance, or the
 * time with the duration.
 */
#include "platform/toolkit/scheduler/simulation.h"
#include <algorithm>
#include <cmath>

namespace tk {

// Bounce sets the damping relative to the critical value: 0 is critical, positive oscillates,
// negative is overdamped. For 0.5 s and bounce 0 the stiffness is about 157.9 and the damping
// 25.13, which is 2 * sqrt(157.9). The duration must be above 0 and the bounce above -1, since
// both end up in a divisor.
SpringDescription SpringDescription::withDurationAndBounce(double duration, double bounce) {
  SpringDescription s;
  s.mass = 1;
  s.stiffness = std::pow(2 * M_PI / duration, 2);
  s.damping = bounce >= 0 ? 4 * M_PI * (1 - bounce) / duration : 4 * M_PI / (duration * (1 + bounce));
  return s;
}

SpringDescription SpringDescription::withDampingRatio(double mass, double stiffness, double ratio) {
  return {mass, stiffness, ratio * 2 * std::sqrt(mass * stiffness)};
}

SpringSimulation::SpringSimulation(SpringDescription s, double start, double end, double v, Tolerance tol, bool snap)
    : end_(end), snap_(snap) {
  tolerance = tol;
  // Solved relative to the end, so the spring pulls towards 0; the sign of the discriminant picks
  // the form.
  double x0 = start - end;
  double disc = s.damping * s.damping - 4 * s.mass * s.stiffness;
  if (std::abs(disc) < 1e-9) {
    kind_ = Kind::critical;
    r1_ = -s.damping / (2 * s.mass);
    c1_ = x0;
    c2_ = v - r1_ * x0;
  } else if (disc > 0) {
    kind_ = Kind::over;
    r1_ = (-s.damping - std::sqrt(disc)) / (2 * s.mass);
    r2_ = (-s.damping + std::sqrt(disc)) / (2 * s.mass);
    // c1 + c2 = x0 and r1 * c1 + r2 * c2 = v fix the start position and velocity.
    c2_ = (v - r1_ * x0) / (r2_ - r1_);
    c1_ = x0 - c2_;
  } else {
    kind_ = Kind::under;
    w_ = std::sqrt(4 * s.mass * s.stiffness - s.damping * s.damping) / (2 * s.mass);
    r1_ = -s.damping / (2 * s.mass);
    c1_ = x0;
    c2_ = (v - r1_ * x0) / w_;
  }
}

double SpringSimulation::x(double t) const {
  if (snap_ && isDone(t)) return end_;
  switch (kind_) {
    case Kind::critical: return end_ + (c1_ + c2_ * t) * std::exp(r1_ * t);
    case Kind::over: return end_ + c1_ * std::exp(r1_ * t) + c2_ * std::exp(r2_ * t);
    case Kind::under: return end_ + std::exp(r1_ * t) * (c1_ * std::cos(w_ * t) + c2_ * std::sin(w_ * t));
  }
  return end_;
}

double SpringSimulation::dx(double t) const {
  switch (kind_) {
    case Kind::critical: {
      double p = std::exp(r1_ * t);
      return r1_ * (c1_ + c2_ * t) * p + c2_ * p;
    }
    case Kind::over: return c1_ * r1_ * std::exp(r1_ * t) + c2_ * r2_ * std::exp(r2_ * t);
    case Kind::under: {
      double p = std::exp(r1_ * t);
      return p * (c2_ * w_ * std::cos(w_ * t) - c1_ * w_ * std::sin(w_ * t)) +
             r1_ * p * (c2_ * std::sin(w_ * t) + c1_ * std::cos(w_ * t));
    }
  }
  return 0;
}

bool SpringSimulation::isDone(double t) const {
  double xr;
  switch (kind_) {
    case Kind::critical: xr = (c1_ + c2_ * t) * std::exp(r1_ * t); break;
    case Kind::over: xr = c1_ * std::exp(r1_ * t) + c2_ * std::exp(r2_ * t); break;
    default: xr = std::exp(r1_ * t) * (c1_ * std::cos(w_ * t) + c2_ * std::sin(w_ * t)); break;
  }
  return std::abs(xr) < tolerance.distance && std::abs(dx(t)) < tolerance.velocity;
}

FrictionSimulation::FrictionSimulation(double drag, double x, double v, Tolerance tol)
    : drag_(drag), dragLog_(std::log(drag)), x_(x), v_(v) {
  tolerance = tol;
}

// The integral of v * drag^t. For a drag between 0 and 1 dragLog_ is negative and the power fades
// to 0: with drag 0.5 and v = 100 the rest lies about 144.3 past the start.
double FrictionSimulation::x(double t) const { return x_ + v_ * std::pow(drag_, t) / dragLog_ - v_ / dragLog_; }
double FrictionSimulation::dx(double t) const { return v_ * std::pow(drag_, t); }
bool FrictionSimulation::isDone(double t) const { return std::abs(dx(t)) < tolerance.velocity; }
double FrictionSimulation::finalX() const { return x_ - v_ / dragLog_; }
ClampingScrollSimulation::ClampingScrollSimulation(double position, double velocity, double friction, Tolerance tol)
    : start_(position), velocity_(velocity) {
  tolerance = tol;
  // A decelerating cubic whose start velocity is `velocity`; faster flings run longer.
  duration_ = std::clamp(0.35 * std::log1p(std::abs(velocity) / 100.0) * (0.015 / std::max(1e-6, friction)), 0.05, 2.5);
  // The cubic has slope 3 at its start, so a third of velocity times duration makes dx(0) equal
  // the velocity: 1000 at friction 0.015 runs about 0.84 s and 280 units.
  distance_ = velocity * duration_ / 3.0;
}

double ClampingScrollSimulation::x(double t) const {
  double u = std::clamp(t / duration_, 0.0, 1.0);
  return start_ + distance_ * (1 - std::pow(1 - u, 3));
}

double ClampingScrollSimulation::dx(double t) const {
  double u = std::clamp(t / duration_, 0.0, 1.0);
  return distance_ * 3 * (1 - u) * (1 - u) / duration_;
}

double InterpolationSimulation::x(double t) const {
  // A duration of 0 or less counts as finished and gives the end value at once.
  double u = duration_ > 0 ? std::clamp(t / duration_, 0.0, 1.0) : 1.0;
  return from_ + (to_ - from_) * curve_->transform(u);
}

double InterpolationSimulation::dx(double t) const {
  double e = 1e-3;
  return (x(t + e) - x(t - e)) / (2 * e);
}

}  // namespace tk
