/*
 * Asks a delegate for the box's size, then for the child's constraints and position, in that
 * order, so the box's size can't depend on the child's.
 */
#include "platform/toolkit/widgets/custom_single_child_layout.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>

namespace tk {

void RenderCustomSingleChildLayout::setDelegate(std::shared_ptr<SingleChildLayoutDelegate> d) {
  if (d == delegate_) return;
  // Decided before the swap because shouldRelayout reads the old delegate; the first delegate set
  // always causes a layout.
  bool relayout = !delegate_ || d->shouldRelayout(*delegate_);
  delegate_ = std::move(d);
  if (relayout) markNeedsLayout();
}

void RenderCustomSingleChildLayout::performLayout() {
  size = constraints().constrain(delegate_->getSize(constraints()));
  if (child_) {
    child_->layout(delegate_->getConstraintsForChild(BoxConstraints::tight(size)), true);
    // Has to follow the child's layout, as the position is worked out from the child's new size.
    setChildOffset(child_, delegate_->getPositionForChild(size, child_->size));
  }
}

std::unique_ptr<RenderObject> CustomSingleChildLayout::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderCustomSingleChildLayout>();
  r->setDelegate(delegate);
  return r;
}

void CustomSingleChildLayout::updateRenderObject(BuildContext&, RenderObject& ro) const {
  static_cast<RenderCustomSingleChildLayout&>(ro).setDelegate(delegate);
}

}  // namespace tk
