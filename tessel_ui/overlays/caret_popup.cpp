/*
 * Caps a popup's height at the larger of the gaps below and above the caret, then places the
 * measured popup using the same margins.
 */
#include "tessel_ui/overlays/caret_popup.h"

#include <algorithm>

namespace tessel {

tk::BoxConstraints CaretPopupLayout::getConstraintsForChild(const tk::BoxConstraints& c) {
  const double width = std::min(std::max(0.0, c.maxWidth - insets.left - insets.right - 16), 400.0);
  const double below = c.maxHeight - insets.bottom - 8 - (caret.bottom + 4);
  // With the caret from 300 to 320 in a height of 800 and no insets, below is 468 and above is
  // 288, so the height cap is 400.
  const double above = caret.top - 4 - (insets.top + 8);
  return tk::BoxConstraints(0, width, 0, std::clamp(std::max(below, above), 0.0, 400.0));
}

tk::Offset CaretPopupLayout::getPositionForChild(tk::Size size, tk::Size child) {
  const double bottomLimit = size.height - insets.bottom - 8, topLimit = insets.top + 8;
  double y = caret.bottom + 4;
  // Above only when it does not fit below and there is strictly more room above.
  if (child.height > bottomLimit - y && bottomLimit - y < caret.top - 4 - topLimit) y = caret.top - 4 - child.height;
  const double minX = insets.left + 8;
  // The inner max keeps the upper bound from dropping under the lower one, which std::clamp must
  // not be given.
  const double x = std::clamp(caret.left, minX, std::max(minX, size.width - insets.right - 8 - child.width));
  y = std::clamp(y, topLimit, std::max(topLimit, bottomLimit - child.height));
  return {x, y};
}

bool CaretPopupLayout::shouldRelayout(const tk::SingleChildLayoutDelegate& old) const {
  auto* o = dynamic_cast<const CaretPopupLayout*>(&old);
  return !o || !(o->caret == caret) || !(o->insets == insets);
}

}  // namespace tessel
