/*
 * Implements clamping and end-following scroll physics and the state that reports when a list
 * leaves or reaches its end. The physics work during layout and settling: new dimensions may pin
 * the position to the new end. The box works from notifications that bubble up from the scroll
 * view, and calls the owner back. The owner is expected to answer by changing `following`;
 * switching it on schedules a jump for after the frame.
 */
#include "tessel_ui/controls/scroll.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_notification.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include <algorithm>
#include <cmath>
#include <memory>

namespace tessel {

bool isTouchPlatform(TargetPlatform p) {
  return p == TargetPlatform::android || p == TargetPlatform::iOS || p == TargetPlatform::fuchsia;
}

tk::SpringDescription NextClampingScrollPhysics::spring() {
  // The damping ratio above 1 makes the spring overdamped, so it settles without oscillating.
  return tk::SpringDescription::withDampingRatio(0.5, 100, 1.1);
}

tk::SimulationPtr NextClampingScrollPhysics::createBallisticSimulation(const tk::ScrollPosition& p, double velocity) const {
  const tk::Tolerance& tol = tolerance;
  double px = p.pixels();
  if (px > p.maxScrollExtent() || px < p.minScrollExtent()) {
    // Starts at the bound: the position shows the bound at once.
    double bound = px > p.maxScrollExtent() ? p.maxScrollExtent() : p.minScrollExtent();
    // A positive velocity is dropped here and a negative one kept: 300 becomes 0, -300 stays.
    return std::make_shared<tk::SpringSimulation>(spring(), bound, bound, std::min(0.0, velocity), tol);
  }
  if (std::abs(velocity) < tol.velocity) return nullptr;
  // At an end and heading outwards there is nothing to simulate; without this a fling would start
  // against the bound.
  if (velocity > 0 && px >= p.maxScrollExtent()) return nullptr;
  if (velocity < 0 && px <= p.minScrollExtent()) return nullptr;
  return std::make_shared<tk::ClampingScrollSimulation>(px, velocity, 0.015, tol);
}

double FollowEndScrollPhysics::adjustPositionForNewDimensions(const tk::ScrollMetrics& oldPosition,
                                                              const tk::ScrollMetrics& newPosition, bool isScrolling,
                                                              double velocity) const {
  // The old metrics decide, since the new maximum has already grown. At 500 of 500 with a new
  // maximum of 620 the view moves to 620; from 480 it is left to the base class.
  if (shouldFollow && shouldFollow() && isAtEnd(oldPosition)) return newPosition.maxScrollExtent;
  return ScrollPhysics::adjustPositionForNewDimensions(oldPosition, newPosition, isScrolling, velocity);
}

namespace {
class ScrollToEndBoxState : public tk::State<ScrollToEndBox> {
 public:
  ~ScrollToEndBoxState() override { *alive_ = false; }
  void didUpdateView(const tk::View& old) override {
    if (!static_cast<const ScrollToEndBox&>(old).following && view().following) {
      // The callback holds its own reference to the flag, so it can read it after this state is
      // gone and must do so before touching a member.
      auto alive = alive_;
      tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
        if (*alive) jumpToEnd();
      });
    }
  }
  tk::ViewPtr build(tk::BuildContext&) override {
    return tk::mk<tk::NotificationListener<tk::ScrollNotification>>(
        [this](tk::ScrollNotification& n) {
          handle(n);
          return false;  // ancestors see every notification
        },
        view().child);
  }

 private:
  void handle(tk::ScrollNotification& n) {
    // Scroll views nested inside the wrapped one report a greater depth and must not affect
    // following.
    if (n.depth != 0) return;
    const auto& v = view();
    if (auto* u = dynamic_cast<tk::UserScrollNotification*>(&n)) {
      // A user scroll back towards the start reports leaving at once, whatever `following` says,
      // without waiting for the scroll to end.
      if (u->direction == tk::ScrollDirection::forward && v.onLeaveEnd) v.onLeaveEnd();
      return;
    }
    if (dynamic_cast<tk::ScrollEndNotification*>(&n)) {
      bool atEnd = FollowEndScrollPhysics::isAtEnd(n.metrics);
      if (v.following && !atEnd && v.onLeaveEnd) v.onLeaveEnd();
      if (!v.following && atEnd && v.onReachEnd) v.onReachEnd();
    }
  }
  void jumpToEnd() {
    // Checked again because the owner may have switched following off, or the view may have been
    // unmounted, before the frame finished.
    if (!mounted() || !view().following) return;
    auto* c = view().controller;
    if (!c || !c->hasClients()) return;
    auto& p = c->position();
    if (FollowEndScrollPhysics::isAtEnd(p.metrics())) return;
    c->jumpTo(p.maxScrollExtent());
  }
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
}  // namespace

std::unique_ptr<tk::StateBase> ScrollToEndBox::createState() const { return std::make_unique<ScrollToEndBoxState>(); }

}  // namespace tessel
