#pragma once
// Keeps its child out of the view's system insets (status bar, notches, the keyboard when asked).
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <utility>

namespace tk {

// Pads its child by the media query's padding on the sides it names (at least `minimum`), and
// removes that padding from the media data below so that nested areas do not pad twice.
class SafeArea : public StatelessView {
 public:
  explicit SafeArea(ViewPtr child) : child(std::move(child)) {}
  ViewPtr child;
  bool left = true, top = true, right = true, bottom = true;
  EdgeInsets minimum;
  // Also keeps the child above the keyboard (the bottom view inset) when set.
  bool maintainBottomViewPadding = false;
  ViewPtr build(BuildContext& ctx) const override;
};

}  // namespace tk
