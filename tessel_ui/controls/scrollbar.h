#pragma once
// The kit's scroll behaviour (every device drags, a bar on desktop vertical views) and its
// scrollbar: a pill thumb that thickens and darkens under the pointer and, on touch platforms,
// slows down while the finger moves away from the bar (fine scrubbing).
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_configuration.h"
#include "tessel_ui/theme/theme_data.h"
#include <functional>
#include <optional>

namespace tk {
class ScrollController;
}

namespace tessel {

// The behaviour the kit root installs: every pointer kind drags; vertical views get the kit's
// bar unless the platform is a touch one (or always, with `showBarOnTouch`). Without a platform
// it is the kit theme's at each scroll view.
tk::ScrollBehavior baseScrollBehavior(std::optional<TargetPlatform> platform, tk::EdgeInsets padding = {},
                                      bool showBarOnTouch = false);

// The kit's scroll behaviour as a value: room kept free at the ends of the bar's track, and
// whether touch platforms show the bar too.
struct BaseScrollBehavior {
  tk::EdgeInsets padding;
  bool showBarOnTouch = false;
  bool operator==(const BaseScrollBehavior&) const = default;
};

// Gives the scroll views below the kit's behaviour (with the platform of the kit theme around
// each of them) and publishes it, so that the floating bar finds its padding.
class ScrollConfiguration : public tk::StatefulView {
 public:
  ScrollConfiguration(BaseScrollBehavior b, tk::ViewPtr child) : behavior(b), child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  // The nearest kit behaviour, or none; registers a dependency.
  static std::optional<BaseScrollBehavior> of(tk::BuildContext& ctx);
  BaseScrollBehavior behavior;
  tk::ViewPtr child;
};

// The scrub rate for a thumb drag `distance` px to the side of where it began: 1 on desktop;
// on touch 1, 0.5, 0.25 or 0.125 by steps of 48 px.
double scrubRateFor(double distance, bool touch);

// The part of the nearest floating bar that reaches below the top safe area (0 without one).
double scrollbarBarClearance(tk::BuildContext& ctx);
// The room the kit's bar keeps free at the track's edges: the safe areas, `padding` and, at the
// top, the floating bar's clearance.
tk::EdgeInsets scrollbarInsets(tk::BuildContext& ctx, const tk::EdgeInsets& padding);

// The kit's bar around a scroll view; the controller is the scroll view's (the caller's).
class Scrollbar : public tk::StatefulView {
 public:
  Scrollbar(tk::ScrollController* controller, tk::ViewPtr child) : controller(controller), child(std::move(child)) {}
  tk::ScrollController* controller;
  tk::ViewPtr child;
  bool thumbVisible = false;
  tk::EdgeInsets padding;
  // 1.0 when a thumb drag starts, each new rate while it changes, none when it ends.
  std::function<void(std::optional<double>)> onScrub;
  // The scroll view inside gets no second bar from the behaviour.
  bool ownBar = false;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace tessel
