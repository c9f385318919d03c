/*
 * Replaces unbounded maximums with the view's limits before the child is laid out. Real and dry
 * layout share limit, so both give the child the same constraints.
 */
#include "platform/toolkit/widgets/limited_box.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>

namespace tk {

BoxConstraints RenderLimitedBox::limit(const BoxConstraints& c) const {
  // With a limit of 200, a width of 0 to infinity becomes 0 to 200, and a bounded 0 to 300 stays.
  // With a minimum of 250, constrainWidth raises the limit to 250, so the maximum does not fall
  // below the minimum.
  return {c.minWidth, c.hasBoundedWidth() ? c.maxWidth : c.constrainWidth(maxWidth_), c.minHeight,
          c.hasBoundedHeight() ? c.maxHeight : c.constrainHeight(maxHeight_)};
}

void RenderLimitedBox::performLayout() {
  if (child_) {
    child_->layout(limit(constraints()), true);
    size = constraints().constrain(child_->size);
  } else {
    // Without a child the box shrinks to the minimum width and height.
    size = limit(constraints()).constrain({0, 0});
  }
}

Size RenderLimitedBox::computeDryLayout(const BoxConstraints& c) {
  return child_ ? c.constrain(child_->getDryLayout(limit(c))) : limit(c).constrain({0, 0});
}

std::unique_ptr<RenderObject> LimitedBox::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderLimitedBox>();
  updateRenderObject(c, *r);
  return r;
}

void LimitedBox::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderLimitedBox&>(ro);
  r.setMaxWidth(maxWidth);
  r.setMaxHeight(maxHeight);
}

}  // namespace tk
