#pragma once
// The state of a page's bar items that every card route publishes while pages come and go; the
// bar item presence reads it to lift, hide and hand over the chrome a page declares.
#include <optional>

namespace tessel {

// A plain value compared by value.
struct BarItems {
  // The bar items are lifted off this page because the route above recedes it.
  bool lifted = false;
  // The page is in motion: its own or the route above's animation runs, or it is dragged back.
  bool moving = false;
  // The bar items of this page should be visible.
  bool shown = true;
  // How far (0..1) the route above has uncovered this page while it is dragged; only when lifted.
  std::optional<double> tracking;

  bool operator==(const BarItems&) const = default;
};

}  // namespace tessel
