/*
 * Picks the size of a given width-to-height ratio that fits the constraints, then forces the child
 * to exactly that size.
 */
#include "platform/toolkit/widgets/aspect_ratio.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <cmath>
#include <memory>

namespace tk {

// Width leads when it is bounded, else height; one of them must be finite. Each limit that is
// broken resets its axis and recomputes the other: ratio 2 within 300 by 100 starts at 300 by 150
// and ends at 200 by 100.
Size RenderAspectRatio::applyRatio(const BoxConstraints& c) const {
  if (c.isTight()) return c.smallest();
  double w = c.maxWidth, h;
  if (std::isfinite(w)) h = w / aspectRatio_;
  else { h = c.maxHeight; w = h * aspectRatio_; }
  if (w > c.maxWidth) { w = c.maxWidth; h = w / aspectRatio_; }
  if (h > c.maxHeight) { h = c.maxHeight; w = h * aspectRatio_; }
  if (w < c.minWidth) { w = c.minWidth; h = w / aspectRatio_; }
  if (h < c.minHeight) { h = c.minHeight; w = h * aspectRatio_; }
  // Where the limits cannot all be met at this ratio, the constraints win and the ratio gives way.
  return c.constrain({w, h});
}

void RenderAspectRatio::performLayout() {
  size = applyRatio(constraints());
  if (child_) child_->layout(BoxConstraints::tight(size));
}

std::unique_ptr<RenderObject> AspectRatio::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderAspectRatio>();
  r->setAspectRatio(ratio);
  return r;
}

void AspectRatio::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderAspectRatio&>(r).setAspectRatio(ratio);
}

}  // namespace tk
