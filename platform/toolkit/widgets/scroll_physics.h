#pragma once
// Scroll physics: boundaries, user offsets and ballistic simulations.
#include "platform/toolkit/scheduler/simulation.h"
#include <memory>

namespace tk {

class ScrollPosition;

// How a scroll position reacts: to user offsets, at its boundaries and when flung.
class ScrollPhysics {
 public:
  virtual ~ScrollPhysics() = default;
  virtual double applyPhysicsToUserOffset(const ScrollPosition& p, double offset) const { return offset; }
  virtual bool shouldAcceptUserOffset(const ScrollPosition& p) const;
  // The part of `value` that goes beyond the allowed range (0: accept it all).
  virtual double applyBoundaryConditions(const ScrollPosition& p, double value) const;
  virtual SimulationPtr createBallisticSimulation(const ScrollPosition& p, double velocity) const;
  virtual double adjustPositionForNewDimensions(const ScrollPosition& p, double oldPixels) const;
  virtual bool allowImplicitScrolling() const { return true; }
  Tolerance tolerance;
  double minFlingVelocity = 50, maxFlingVelocity = 8000, dragStartDistanceMotionThreshold = 3.5;
  bool alwaysScrollable = false;
  bool neverScrollable = false;
};

// Physics are shared and immutable.
using PhysicsPtr = std::shared_ptr<const ScrollPhysics>;

// Stops at the edges (the default), never scrolls, always scrolls, or snaps to pages.
PhysicsPtr clampingPhysics();
PhysicsPtr neverScrollablePhysics();
PhysicsPtr alwaysScrollablePhysics();
PhysicsPtr pageScrollPhysics();

}  // namespace tk
