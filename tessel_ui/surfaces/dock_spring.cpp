/*
 * Moves one number along a damped spring. springTo builds a simulation and starts the ticker if it
 * is idle; each tick samples that simulation, stores the value and then tells the listeners. Two
 * clocks are involved: elapsed_ counts from the ticker's start, and origin_ marks where on it the
 * current simulation began. springTo and jumpTo use the ticker directly, so neither may be called
 * after dispose.
 */
#include "tessel_ui/surfaces/dock_spring.h"

#include <cmath>

namespace tessel {

DockSpring::DockSpring(tk::TickerProvider* vsync, double value, double rest) : value_(value), rest_(rest) {
  ticker_ = vsync->createTicker([this](tk::Duration d) { tick(d); });
}

DockSpring::~DockSpring() {
  if (ticker_) ticker_->dispose();
}

void DockSpring::springTo(const tk::SpringDescription& d, double target) {
  // Read before simulation_ is replaced, so that a redirected spring keeps its speed instead of
  // stopping dead.
  const double v = velocity();
  // The last tolerance is the rest distance times the spring's natural frequency: rest 0.001 with
  // stiffness 100 and mass 1 gives 0.01.
  tk::Tolerance tol{rest_, 0.001, rest_ * std::sqrt(d.stiffness / d.mass)};
  simulation_ = std::make_shared<tk::SpringSimulation>(d, value_, target, v, tol);
  description_ = d;
  target_ = target;
  if (!ticker_->isActive()) {
    elapsed_ = 0;
    origin_ = 0;
    ticker_->start();
  } else {
    // The running ticker keeps counting, so the new simulation's time zero is the latest tick.
    origin_ = elapsed_;
  }
}

void DockSpring::jumpTo(double v) {
  simulation_.reset();
  if (ticker_->isActive()) ticker_->stop();
  value_ = v;
  notifyListeners();
}

double DockSpring::velocity() const { return simulation_ ? simulation_->dx(elapsed_ - origin_) : 0; }

double DockSpring::acceleration() const {
  if (!simulation_ || !description_) return 0;
  return (description_->stiffness * (target_ - value_) - description_->damping * velocity()) / description_->mass;
}

void DockSpring::tick(tk::Duration elapsed) {
  elapsed_ = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() / 1e6;
  if (!simulation_) return;
  const double t = elapsed_ - origin_;
  if (simulation_->isDone(t)) {
    // Lands exactly on the target. The simulation and ticker end before listeners run, so a
    // listener that calls springTo starts the clock afresh.
    value_ = target_;
    simulation_.reset();
    ticker_->stop();
  } else {
    value_ = simulation_->x(t);
  }
  notifyListeners();
}

void DockSpring::dispose() {
  if (ticker_) {
    ticker_->dispose();
    ticker_.reset();
  }
  ChangeNotifier::dispose();
}

namespace DockSprings {
namespace {
tk::SpringDescription timed(int ms, double bounce) { return tk::SpringDescription::withDurationAndBounce(ms / 1000.0, bounce); }
}  // namespace
const tk::SpringDescription& press() { static const tk::SpringDescription s{1, 311, 20.915337817018397}; return s; }
const tk::SpringDescription& track() { static const auto s = timed(120, 0); return s; }
const tk::SpringDescription& hover() { static const auto s = timed(260, 0.18); return s; }
const tk::SpringDescription& lift() { static const auto s = timed(250, 0); return s; }
const tk::SpringDescription& jelly() { static const tk::SpringDescription s{1, 100, 8}; return s; }
const tk::SpringDescription& settle() { static const auto s = timed(500, 0.32); return s; }
const tk::SpringDescription& travel() { static const auto s = timed(400, 0.15); return s; }
const tk::SpringDescription& fade() { static const auto s = timed(200, 0); return s; }
const tk::SpringDescription& glowOut() { static const auto s = timed(500, 0); return s; }
const tk::SpringDescription& follow() { static const tk::SpringDescription s{1, 1024, 57.6}; return s; }
const tk::SpringDescription& glowIn() { static const auto s = timed(100, 0); return s; }
}  // namespace DockSprings

double rubberBand(double x, double limit) {
  if (x == 0 || limit <= 0) return 0;
  // For x = 100 and limit = 50 this is 50 * (1 - 1 / 2.1), about 26.2.
  return (x > 0 ? 1 : -1) * limit * (1 - 1 / (std::abs(x) * 0.55 / limit + 1));
}

}  // namespace tessel
