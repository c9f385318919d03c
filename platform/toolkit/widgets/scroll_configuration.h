#pragma once
// How the scrollables below scroll: drag devices and physics.
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include <set>
#include <utility>

namespace tk {

// How the scrollables below scroll: which devices drag them (not the mouse on desktop) and the
// physics used where a scrollable names none.
struct ScrollBehavior {
  std::set<PointerDeviceKind> dragDevices{PointerDeviceKind::touch, PointerDeviceKind::stylus,
                                          PointerDeviceKind::invertedStylus, PointerDeviceKind::trackpad,
                                          PointerDeviceKind::unknown};
  PhysicsPtr physics;  // none: clamping
  bool operator==(const ScrollBehavior&) const = default;
};

// Gives the scrollables below a scroll behaviour.
class ScrollConfiguration : public InheritedView {
 public:
  ScrollConfiguration(ScrollBehavior b, ViewPtr child) : InheritedView(std::move(child)), behavior(std::move(b)) {}
  ScrollBehavior behavior;
  bool updateShouldNotify(const InheritedView& old) const override {
    return !(static_cast<const ScrollConfiguration&>(old).behavior == behavior);
  }
  static ScrollBehavior of(BuildContext& ctx);  // the default behaviour when there is none
};

}  // namespace tk
