#pragma once
// Scroll physics: boundaries, user offsets and ballistic simulations.
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/widgets/scroll_notification.h"
#include <memory>

namespace tk {

class ScrollPosition;
class ScrollPhysics;

// Physics are shared and immutable.
using PhysicsPtr = std::shared_ptr<const ScrollPhysics>;

// How a scroll position reacts: to user offsets, at its boundaries and when flung. Physics form a
// chain: what a physics leaves to the defaults goes to its `parent` when it has one.
class ScrollPhysics {
 public:
  virtual ~ScrollPhysics() = default;
  virtual double applyPhysicsToUserOffset(const ScrollPosition& p, double offset) const;
  virtual bool shouldAcceptUserOffset(const ScrollPosition& p) const;
  // The part of `value` that goes beyond the allowed range (0: accept it all).
  virtual double applyBoundaryConditions(const ScrollPosition& p, double value) const;
  virtual SimulationPtr createBallisticSimulation(const ScrollPosition& p, double velocity) const;
  // The pixels after the content or viewport changed from `oldPosition` to `newPosition` (whose
  // pixels are the current ones); by default kept in range unless a scroll is in progress.
  virtual double adjustPositionForNewDimensions(const ScrollMetrics& oldPosition, const ScrollMetrics& newPosition,
                                                bool isScrolling, double velocity) const;
  virtual bool allowImplicitScrolling() const;
  // A copy of this physics whose chain ends in `ancestor` (this one's own parents kept before it).
  PhysicsPtr applyTo(PhysicsPtr ancestor) const;
  // A copy of this physics; subclasses with fields of their own return their own type.
  virtual std::shared_ptr<ScrollPhysics> clone() const { return std::make_shared<ScrollPhysics>(*this); }
  PhysicsPtr parent;
  Tolerance tolerance;
  double minFlingVelocity = 50, maxFlingVelocity = 8000, dragStartDistanceMotionThreshold = 3.5;
  bool alwaysScrollable = false;
  bool neverScrollable = false;
};

// Stops at the edges (the default), never scrolls, always scrolls, or snaps to pages.
PhysicsPtr clampingPhysics();
PhysicsPtr neverScrollablePhysics();
PhysicsPtr alwaysScrollablePhysics();
PhysicsPtr pageScrollPhysics();

}  // namespace tk
