/*
 * Decides what a scroll position does with drags, boundaries, flings and changed extents. A
 * physics with a parent passes most questions along the chain, and the last link supplies the
 * clamping defaults. The position asks for a ballistic simulation when a drag or wheel step ends,
 * and a null answer makes it go idle.
 */
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include <algorithm>
#include <cmath>
#include <memory>

namespace tk {

// Copies each link instead of relinking it, because the instances are shared: A with parent B,
// applied to C, gives copies of A and B followed by C itself.
PhysicsPtr ScrollPhysics::applyTo(PhysicsPtr ancestor) const {
  auto c = clone();
  c->parent = parent ? parent->applyTo(std::move(ancestor)) : std::move(ancestor);
  return c;
}

double ScrollPhysics::applyPhysicsToUserOffset(const ScrollPosition& p, double offset) const {
  return parent ? parent->applyPhysicsToUserOffset(p, offset) : offset;
}

bool ScrollPhysics::allowImplicitScrolling() const { return parent ? parent->allowImplicitScrolling() : true; }

bool ScrollPhysics::shouldAcceptUserOffset(const ScrollPosition& p) const {
  // This object's own flags outrank the parent, and neverScrollable wins when both are set.
  if (neverScrollable) return false;
  if (alwaysScrollable) return true;
  if (parent) return parent->shouldAcceptUserOffset(p);
  return p.minScrollExtent() != p.maxScrollExtent();
}

double ScrollPhysics::applyBoundaryConditions(const ScrollPosition& p, double v) const {
  if (parent) return parent->applyBoundaryConditions(p, v);
  double px = p.pixels(), mn = p.minScrollExtent(), mx = p.maxScrollExtent();
  // For a range of 0 to 100: from 90 to 120 the last case returns 20, from 100 to 110 the second
  // returns 10, and from 120 back to 110 nothing is refused, so an out-of-range position can
  // return.
  if (v < px && px <= mn) return v - px;
  if (mx <= px && px < v) return v - px;
  if (v < mn && mn < px) return v - mn;
  if (px < mx && mx < v) return v - mx;
  return 0;
}

SimulationPtr ScrollPhysics::createBallisticSimulation(const ScrollPosition& p, double v) const {
  if (neverScrollable) return nullptr;
  if (parent) return parent->createBallisticSimulation(p, v);
  double px = p.pixels();
  // Out of range, the velocity is ignored and the position eases back to the nearest edge in 0.2
  // seconds.
  if (px < p.minScrollExtent() || px > p.maxScrollExtent()) {
    double target = std::clamp(px, p.minScrollExtent(), p.maxScrollExtent());
    return std::make_shared<InterpolationSimulation>(px, target, 0.2, curves::easeOut);
  }
  if (std::abs(v) < minFlingVelocity) return nullptr;
  // A fling pushing outwards from an edge has nowhere to go, so no simulation is started.
  if ((v > 0 && px >= p.maxScrollExtent()) || (v < 0 && px <= p.minScrollExtent())) return nullptr;
  return std::make_shared<ClampingScrollSimulation>(px, std::clamp(v, -maxFlingVelocity, maxFlingVelocity));
}

double ScrollPhysics::adjustPositionForNewDimensions(const ScrollMetrics& oldPosition, const ScrollMetrics& newPosition,
                                                     bool isScrolling, double velocity) const {
  if (parent) return parent->adjustPositionForNewDimensions(oldPosition, newPosition, isScrolling, velocity);
  if (isScrolling) return newPosition.pixels;
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow.
  return std::clamp(newPosition.pixels, newPosition.minScrollExtent,
                    std::max(newPosition.minScrollExtent, newPosition.maxScrollExtent));
}

namespace {
class PagePhysics : public ScrollPhysics {
 public:
  std::shared_ptr<ScrollPhysics> clone() const override { return std::make_shared<PagePhysics>(*this); }
  SimulationPtr createBallisticSimulation(const ScrollPosition& p, double v) const override {
    // The floor of 1 avoids dividing by zero while the viewport has no size.
    double page = std::max(1.0, p.viewportDimension());
    double cur = p.pixels() / page;
    // With a page of 400 and pixels at 500, cur is 1.25: a fast positive fling goes to page 2, a
    // fast negative one to page 1, and a slow release rounds to page 1.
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
