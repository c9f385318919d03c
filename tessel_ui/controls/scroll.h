#pragma once
// The kit's scroll physics and position mixins, and the box that tells a screen when its growing
// list leaves its end or comes back to it.
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_notification.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "tessel_ui/theme/theme_data.h"
#include <functional>
#include <memory>

namespace tk {
class ScrollController;
}

namespace tessel {

// Android, iOS and Fuchsia.
bool isTouchPlatform(TargetPlatform p);

// Clamping physics whose settling jumps to the violated bound at once (a spring that starts and
// ends there) instead of animating back from beyond it; flings decelerate and stop at the ends.
class NextClampingScrollPhysics : public tk::ScrollPhysics {
 public:
  std::shared_ptr<tk::ScrollPhysics> clone() const override { return std::make_shared<NextClampingScrollPhysics>(*this); }
  tk::SimulationPtr createBallisticSimulation(const tk::ScrollPosition& p, double velocity) const override;
  // The spring of an out-of-range settle.
  static tk::SpringDescription spring();
};

// Keeps the view at its end while content is appended, as long as `shouldFollow` answers yes.
class FollowEndScrollPhysics : public NextClampingScrollPhysics {
 public:
  explicit FollowEndScrollPhysics(std::function<bool()> shouldFollow) : shouldFollow(std::move(shouldFollow)) {}
  std::function<bool()> shouldFollow;
  std::shared_ptr<tk::ScrollPhysics> clone() const override { return std::make_shared<FollowEndScrollPhysics>(*this); }
  double adjustPositionForNewDimensions(const tk::ScrollMetrics& oldPosition, const tk::ScrollMetrics& newPosition,
                                        bool isScrolling, double velocity) const override;
  // Pixels at least the maximum scroll extent - 1e-10.
  static bool isAtEnd(const tk::ScrollMetrics& m) { return m.pixels >= m.maxScrollExtent - 1e-10; }
};

// A position carrying the flag the scrollbar raises while its thumb is dragged.
template <class Base = tk::ScrollPosition>
class ScrubbableScrollPosition : public Base {
 public:
  using Base::Base;
  bool scrubbing = false;
};

// Tells its owner when the user leaves the end of the wrapped scroll view or reaches it again,
// and jumps to the end when `following` is switched on. The controller is the owner's.
class ScrollToEndBox : public tk::StatefulView {
 public:
  ScrollToEndBox(tk::ScrollController* controller, tk::ViewPtr child) : controller(controller), child(std::move(child)) {}
  tk::ScrollController* controller;
  tk::ViewPtr child;
  bool following = false;
  std::function<void()> onLeaveEnd, onReachEnd;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace tessel
