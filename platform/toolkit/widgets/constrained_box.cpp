/*
 * Merges a view's extra constraints with those from the parent and sizes the box from the result.
 * Real and dry layout follow the same rule, so a change to one belongs in the other. The intrinsic
 * queries have no parent constraints to go by and use the extra ones alone.
 */
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <algorithm>
#include <memory>

namespace tk {

void RenderConstrainedBox::performLayout() {
  // The parent's limits win: an additional width of exactly 100 under a parent that allows 0 to 80
  // becomes 80.
  BoxConstraints c = additional_.enforce(constraints());
  if (child_) {
    child_->layout(c, true);
    size = child_->size;
  } else {
    size = c.constrain({0, 0});
  }
}

Size RenderConstrainedBox::computeDryLayout(const BoxConstraints& c) {
  BoxConstraints e = additional_.enforce(c);
  return child_ ? child_->getDryLayout(e) : e.constrain({0, 0});
}

// A bounded tight width answers without asking the child. Otherwise the child's answer, 0 without
// a child, is clamped: limits of 50 to 200 turn 30 into 50 and 300 into 200.
double RenderConstrainedBox::computeMinIntrinsicWidth(double h) {
  if (additional_.hasBoundedWidth() && additional_.hasTightWidth()) return additional_.minWidth;
  double w = child_ ? child_->getMinIntrinsicWidth(h) : 0;
  return additional_.hasBoundedWidth() ? additional_.constrainWidth(w) : std::max(w, additional_.minWidth);
}

double RenderConstrainedBox::computeMaxIntrinsicWidth(double h) {
  if (additional_.hasBoundedWidth() && additional_.hasTightWidth()) return additional_.minWidth;
  double w = child_ ? child_->getMaxIntrinsicWidth(h) : 0;
  return additional_.hasBoundedWidth() ? additional_.constrainWidth(w) : std::max(w, additional_.minWidth);
}

// The width reaches the child as given, not narrowed by the additional width limits.
double RenderConstrainedBox::computeMinIntrinsicHeight(double w) {
  if (additional_.hasBoundedHeight() && additional_.hasTightHeight()) return additional_.minHeight;
  double h = child_ ? child_->getMinIntrinsicHeight(w) : 0;
  return additional_.hasBoundedHeight() ? additional_.constrainHeight(h) : std::max(h, additional_.minHeight);
}

double RenderConstrainedBox::computeMaxIntrinsicHeight(double w) {
  if (additional_.hasBoundedHeight() && additional_.hasTightHeight()) return additional_.minHeight;
  double h = child_ ? child_->getMaxIntrinsicHeight(w) : 0;
  return additional_.hasBoundedHeight() ? additional_.constrainHeight(h) : std::max(h, additional_.minHeight);
}

std::unique_ptr<RenderObject> ConstrainedBox::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderConstrainedBox>();
  r->setAdditional(constraints);
  return r;
}

void ConstrainedBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderConstrainedBox&>(r).setAdditional(constraints);
}

}  // namespace tk
