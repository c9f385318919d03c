/*
 * Places a child inside insets by shrinking what the child is offered and adding the insets back
 * to what it reports. Layout, dry layout, intrinsic sizes and the baseline all follow this rule
 * and must agree with one another.
 */
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <algorithm>
#include <memory>
#include <optional>

namespace tk {

void RenderPadding::performLayout() {
  if (!child_) {
    // Without a child the box is as big as its insets, within the constraints.
    size = constraints().constrain({padding_.horizontal(), padding_.vertical()});
    return;
  }
  // With insets of 10 on each side and a maximum width of 100, the child may be 80 wide, and 80 +
  // 20 fills the 100.
  child_->layout(constraints().deflate(padding_), true);
  setChildOffset(child_, padding_.topLeft());
  size = constraints().constrain({child_->size.width + padding_.horizontal(), child_->size.height + padding_.vertical()});
}

// The same arithmetic as performLayout, but without laying out the child or storing a size; change
// both together.
Size RenderPadding::computeDryLayout(const BoxConstraints& c) {
  if (!child_) return c.constrain({padding_.horizontal(), padding_.vertical()});
  Size s = child_->getDryLayout(c.deflate(padding_));
  return c.constrain({s.width + padding_.horizontal(), s.height + padding_.vertical()});
}

double RenderPadding::computeMinIntrinsicWidth(double h) {
  // The child gets the height left after the vertical insets, never below 0: a height of 10 with
  // insets of 16 asks it for 0.
  return padding_.horizontal() + (child_ ? child_->getMinIntrinsicWidth(std::max(0.0, h - padding_.vertical())) : 0);
}

double RenderPadding::computeMaxIntrinsicWidth(double h) {
  return padding_.horizontal() + (child_ ? child_->getMaxIntrinsicWidth(std::max(0.0, h - padding_.vertical())) : 0);
}

double RenderPadding::computeMinIntrinsicHeight(double w) {
  return padding_.vertical() + (child_ ? child_->getMinIntrinsicHeight(std::max(0.0, w - padding_.horizontal())) : 0);
}

double RenderPadding::computeMaxIntrinsicHeight(double w) {
  return padding_.vertical() + (child_ ? child_->getMaxIntrinsicHeight(std::max(0.0, w - padding_.horizontal())) : 0);
}

std::optional<double> RenderPadding::computeDistanceToActualBaseline(TextBaseline b) {
  if (!child_) return {};
  auto d = child_->getDistanceToBaseline(b, true);
  // The child sits `top` lower in this box, so its baseline does too.
  if (d) return *d + padding_.top;
  return {};
}

std::unique_ptr<RenderObject> Padding::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderPadding>();
  r->setPadding(padding);
  return r;
}

void Padding::updateRenderObject(BuildContext&, RenderObject& r) const { static_cast<RenderPadding&>(r).setPadding(padding); }

}  // namespace tk
