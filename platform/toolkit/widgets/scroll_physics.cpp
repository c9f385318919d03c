#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include <algorithm>
#include <cmath>
#include <memory>

namespace tk {

bool ScrollPhysics::shouldAcceptUserOffset(const ScrollPosition& p) const {
  if (neverScrollable) return false;
  return alwaysScrollable || p.minScrollExtent() != p.maxScrollExtent();
}

double ScrollPhysics::applyBoundaryConditions(const ScrollPosition& p, double v) const {
  double px = p.pixels(), mn = p.minScrollExtent(), mx = p.maxScrollExtent();
  if (v < px && px <= mn) return v - px;
  if (mx <= px && px < v) return v - px;
  if (v < mn && mn < px) return v - mn;
  if (px < mx && mx < v) return v - mx;
  return 0;
}

SimulationPtr ScrollPhysics::createBallisticSimulation(const ScrollPosition& p, double v) const {
  if (neverScrollable) return nullptr;
  double px = p.pixels();
  if (px < p.minScrollExtent() || px > p.maxScrollExtent()) {
    double target = std::clamp(px, p.minScrollExtent(), p.maxScrollExtent());
    return std::make_shared<InterpolationSimulation>(px, target, 0.2, curves::easeOut);
  }
  if (std::abs(v) < minFlingVelocity) return nullptr;
  if ((v > 0 && px >= p.maxScrollExtent()) || (v < 0 && px <= p.minScrollExtent())) return nullptr;
  return std::make_shared<ClampingScrollSimulation>(px, std::clamp(v, -maxFlingVelocity, maxFlingVelocity));
}

double ScrollPhysics::adjustPositionForNewDimensions(const ScrollPosition& p, double old) const {
  return std::clamp(old, p.minScrollExtent(), std::max(p.minScrollExtent(), p.maxScrollExtent()));
}

namespace {
class PagePhysics : public ScrollPhysics {
 public:
  SimulationPtr createBallisticSimulation(const ScrollPosition& p, double v) const override {
    double page = std::max(1.0, p.viewportDimension());
    double cur = p.pixels() / page;
    double target = std::abs(v) >= minFlingVelocity ? (v > 0 ? std::floor(cur) + 1 : std::ceil(cur) - 1) : std::round(cur);
    double to = std::clamp(target * page, p.minScrollExtent(), p.maxScrollExtent());
    if (std::abs(to - p.pixels()) < tolerance.distance) return nullptr;
    return std::make_shared<SpringSimulation>(SpringDescription::withDampingRatio(0.5, 100, 1.1), p.pixels(), to, v, tolerance, true);
  }
};
}  // namespace

PhysicsPtr clampingPhysics() {
  static PhysicsPtr p = std::make_shared<ScrollPhysics>();
  return p;
}

PhysicsPtr neverScrollablePhysics() {
  static PhysicsPtr p = [] { auto x = std::make_shared<ScrollPhysics>(); x->neverScrollable = true; return x; }();
  return p;
}

PhysicsPtr alwaysScrollablePhysics() {
  static PhysicsPtr p = [] { auto x = std::make_shared<ScrollPhysics>(); x->alwaysScrollable = true; return x; }();
  return p;
}

PhysicsPtr pageScrollPhysics() {
  static PhysicsPtr p = std::make_shared<PagePhysics>();
  return p;
}

}  // namespace tk
