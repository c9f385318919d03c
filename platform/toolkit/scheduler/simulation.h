#pragma once
// Physics simulations in closed form: springs, friction, clamping flings and interpolations.
#include "platform/toolkit/scheduler/curves.h"
#include <memory>

namespace tk {

// How close a simulation must come to count as done.
struct Tolerance {
  double distance = 1e-3, time = 1e-3, velocity = 1e-3;
};

// Position and velocity as functions of time in seconds.
class Simulation {
 public:
  virtual ~Simulation() = default;
  virtual double x(double t) const = 0;
  virtual double dx(double t) const = 0;
  virtual bool isDone(double t) const = 0;
  Tolerance tolerance;
};

// Simulations are shared by the controllers running them.
using SimulationPtr = std::shared_ptr<Simulation>;

// A spring's mass, stiffness and damping.
struct SpringDescription {
  double mass = 1, stiffness = 100, damping = 10;
  // From a perceptual duration (seconds) and bounce (-1..1).
  static SpringDescription withDurationAndBounce(double durationSeconds, double bounce = 0);
  static SpringDescription withDampingRatio(double mass, double stiffness, double ratio = 1.0);
};

// Closed-form damped spring: critically, under- and over-damped cases.
class SpringSimulation : public Simulation {
 public:
  SpringSimulation(SpringDescription spring, double start, double end, double velocity, Tolerance tol = {},
                   bool snapToEnd = false);
  double x(double t) const override;
  double dx(double t) const override;
  bool isDone(double t) const override;
  enum class Kind { critical, under, over };
  Kind kind() const { return kind_; }

 private:
  double end_;
  Kind kind_;
  double r1_ = 0, r2_ = 0, c1_ = 0, c2_ = 0, w_ = 0;
  bool snap_;
};

// Slows down exponentially by the drag; finalX is where it stops.
class FrictionSimulation : public Simulation {
 public:
  FrictionSimulation(double drag, double position, double velocity, Tolerance tol = {});
  double x(double t) const override;
  double dx(double t) const override;
  bool isDone(double t) const override;
  double finalX() const;

 private:
  double drag_, dragLog_, x_, v_;
};

// Android-style fling that decelerates and stops at a distance that depends on the velocity.
class ClampingScrollSimulation : public Simulation {
 public:
  ClampingScrollSimulation(double position, double velocity, double friction = 0.015, Tolerance tol = {});
  double x(double t) const override;
  double dx(double t) const override;
  bool isDone(double t) const override { return t >= duration_; }

 private:
  double start_, velocity_, duration_, distance_;
};

// Runs `curve` from `from` to `to` over `duration` seconds.
class InterpolationSimulation : public Simulation {
 public:
  InterpolationSimulation(double from, double to, double duration, CurvePtr curve)
      : from_(from), to_(to), duration_(duration), curve_(curve ? curve : curves::linear) {}
  double x(double t) const override;
  double dx(double t) const override;
  bool isDone(double t) const override { return t >= duration_; }

 private:
  double from_, to_, duration_;
  CurvePtr curve_;
};

}  // namespace tk
