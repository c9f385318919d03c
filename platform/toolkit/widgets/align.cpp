/*
 * Sizes a box from its constraints, its child and optional factors, then places the child in the
 * space left over. The Align view copies its fields into the render object through setters that
 * ask for layout only on a real change. Real and dry layout apply the same sizing rule and must be
 * changed together.
 */
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <optional>

namespace tk {

void RenderPositionedBox::setAlignment(Alignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  markNeedsLayout();
}

void RenderPositionedBox::setWidthFactor(std::optional<double> f) {
  if (f == widthFactor_) return;
  widthFactor_ = f;
  markNeedsLayout();
}

void RenderPositionedBox::setHeightFactor(std::optional<double> f) {
  if (f == heightFactor_) return;
  heightFactor_ = f;
  markNeedsLayout();
}

void RenderPositionedBox::performLayout() {
  bool shrinkW = widthFactor_ || !constraints().hasBoundedWidth();
  bool shrinkH = heightFactor_ || !constraints().hasBoundedHeight();
  if (child_) {
    // Loosened constraints let the child be smaller than the box's minimum, which leaves room to
    // align it.
    child_->layout(constraints().loosen(), true);
    size = constraints().constrain({shrinkW ? child_->size.width * widthFactor_.value_or(1) : kInfinity,
                                    shrinkH ? child_->size.height * heightFactor_.value_or(1) : kInfinity});
    setChildOffset(child_, alignment_.alongOffset({size.width - child_->size.width, size.height - child_->size.height}));
  } else {
    size = constraints().constrain({shrinkW ? 0 : kInfinity, shrinkH ? 0 : kInfinity});
  }
}

Size RenderPositionedBox::computeDryLayout(const BoxConstraints& c) {
  bool shrinkW = widthFactor_ || !c.hasBoundedWidth();
  bool shrinkH = heightFactor_ || !c.hasBoundedHeight();
  Size cs = child_ ? child_->getDryLayout(c.loosen()) : Size();
  return c.constrain({shrinkW ? cs.width * widthFactor_.value_or(1) : kInfinity, shrinkH ? cs.height * heightFactor_.value_or(1) : kInfinity});
}

// The child's baseline is moved down by its offset in this box, so it is valid only after layout.
// No child, or a child without a baseline, gives none.
std::optional<double> RenderPositionedBox::computeDistanceToActualBaseline(TextBaseline b) {
  if (!child_) return {};
  auto d = child_->getDistanceToBaseline(b, true);
  if (d) return *d + childOffset(child_).dy;
  return {};
}

std::unique_ptr<RenderObject> Align::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderPositionedBox>();
  updateRenderObject(c, *r);
  return r;
}

void Align::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderPositionedBox&>(ro);
  r.setAlignment(alignment);
  r.setWidthFactor(widthFactor);
  r.setHeightFactor(heightFactor);
}

}  // namespace tk
