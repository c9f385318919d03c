/*
 * Measures the child's maximum intrinsic size along one axis, then lays it out with that axis
 * fixed to the result. Real and dry layout both go through childConstraints, so they put the same
 * constraints on the child.
 */
#include "platform/toolkit/widgets/intrinsic_size.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>

namespace tk {

// For a width range of 0 to 300, an intrinsic width of 120 gives a tight 120, while 400 is held to
// 300. A tight axis returns early, which also saves the intrinsic measurement.
BoxConstraints RenderIntrinsicSize::childConstraints(const BoxConstraints& c) {
  if (!child_) return c;
  if (axis_ == Axis::horizontal) {
    if (c.hasTightWidth()) return c;
    double w = child_->getMaxIntrinsicWidth(c.maxHeight);
    return c.tighten(c.constrainWidth(w));
  }
  if (c.hasTightHeight()) return c;
  double h = child_->getMaxIntrinsicHeight(c.maxWidth);
  return c.tighten(-1, c.constrainHeight(h));
}

void RenderIntrinsicSize::performLayout() {
  if (!child_) { size = constraints().smallest(); return; }
  child_->layout(childConstraints(constraints()), true);
  size = child_->size;
}

Size RenderIntrinsicSize::computeDryLayout(const BoxConstraints& c) {
  return child_ ? child_->getDryLayout(childConstraints(c)) : c.smallest();
}

std::unique_ptr<RenderObject> IntrinsicWidth::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderIntrinsicSize>();
}

std::unique_ptr<RenderObject> IntrinsicHeight::createRenderObject(BuildContext&) const {
  // The axis is fixed at creation, so neither view has anything to update later.
  return std::make_unique<RenderIntrinsicSize>(Axis::vertical);
}

}  // namespace tk
