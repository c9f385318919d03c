#pragma once
// How the scrollables below scroll: drag devices and physics.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include <set>
#include <utility>

namespace tk {

class ScrollController;
class ScrollPosition;

// What a scroll behaviour's builders know of the scrollable they wrap (none of it owned).
struct ScrollableDetails {
  AxisDirection direction = AxisDirection::down;
  ScrollController* controller = nullptr;  // the scrollable's, or the one it keeps when given none
  ScrollPosition* position = nullptr;
};

// How the scrollables below scroll: which devices drag them (not the mouse on desktop), the
// physics used where a scrollable names none (or that its own physics leave open), and what wraps
// each scrollable: an overscroll indicator, then a scrollbar (unset: nothing, as on desktop).
struct ScrollBehavior {
  using Builder = Fn<ViewPtr(BuildContext&, ViewPtr child, const ScrollableDetails&)>;
  std::set<PointerDeviceKind> dragDevices{PointerDeviceKind::touch, PointerDeviceKind::stylus,
                                          PointerDeviceKind::invertedStylus, PointerDeviceKind::trackpad,
                                          PointerDeviceKind::unknown};
  PhysicsPtr physics;  // none: clamping
  Builder buildOverscrollIndicator, buildScrollbar;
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
