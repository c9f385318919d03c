#pragma once
// The spring that opens and closes foldable sections, the chevron turn that goes with it, and the
// empty gap between list sections without a title.
#include "platform/toolkit/widgets/element.h"

namespace tk {
class AnimationController;
}

namespace tessel {

namespace UnfoldMotion {
// Drives `a` towards 1 when `open`, else 0, on the unfold spring from its current value and
// velocity (or straight to the end without `animate`); nothing when it already rests there.
void run(tk::AnimationController& a, bool animate, bool open);
// A chevron's turns for an unfold value: -0.25 (sideways) closed, 0 (down) open.
inline double chevronTurns(double t) { return -0.25 + 0.25 * t; }
}  // namespace UnfoldMotion

// An empty box as high as the top of the list-header padding, between sections without a title.
class ListSectionGap : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

}  // namespace tessel
