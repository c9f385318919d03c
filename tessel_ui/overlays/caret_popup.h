#pragma once
// Places a popup next to a text caret (a completion list): below it when it fits or when there is
// no more room above, else above it; at most 400 x 400, kept 8 inside the insets.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/custom_single_child_layout.h"

namespace tessel {

class CaretPopupLayout : public tk::SingleChildLayoutDelegate {
 public:
  CaretPopupLayout(tk::Rect caret, tk::EdgeInsets insets) : caret(caret), insets(insets) {}
  tk::BoxConstraints getConstraintsForChild(const tk::BoxConstraints& c) override;
  tk::Offset getPositionForChild(tk::Size size, tk::Size child) override;
  // Lays out again only when the caret or the insets moved.
  bool shouldRelayout(const tk::SingleChildLayoutDelegate& old) const override;
  tk::Rect caret;  // in the layout's coordinates
  tk::EdgeInsets insets;
};

}  // namespace tessel
