/*
 * Passes layout, paint and hit testing through to one sliver child, shifted along the main axis by
 * an offset that subclasses may set. Layout resets that offset, and the transform, paint and hit
 * test then all read it, so they agree on where the child is.
 */
#include "platform/toolkit/widgets/sliver_proxy.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"

namespace tk {

void RenderProxySliver::setRenderChildren(const std::vector<RenderObject*>& c) {
  auto* s = c.empty() ? nullptr : dynamic_cast<RenderSliver*>(c.front());
  if (s == child_) return;
  if (child_) dropChild(child_);
  child_ = s;
  if (child_) adoptChild(child_);
  markNeedsLayout();
}

void RenderProxySliver::removeRenderChild(RenderObject* c) {
  if (c != child_) return;
  dropChild(child_);
  child_ = nullptr;
  markNeedsLayout();
}

void RenderProxySliver::performLayout() {
  // Cleared on each layout, so a subclass that calls this one must set its shift afterwards.
  childPaintOffset_ = 0;
  if (!child_) {
    geometry = {};
    return;
  }
  child_->layout(constraints(), true);
  geometry = child_->geometry;
}

void RenderProxySliver::applyPaintTransform(const RenderObject*, QTransform& t) const {
  const double m = childPaintOffset_;
  t = (constraints().axis() == Axis::vertical ? QTransform::fromTranslate(0, m) : QTransform::fromTranslate(m, 0)) * t;
}

void RenderProxySliver::paint(PaintingContext& ctx, Offset offset) {
  if (!child_ || !child_->geometry.visible) return;
  const double m = childPaintOffset_;
  ctx.paintChild(child_, offset + (constraints().axis() == Axis::vertical ? Offset(0, m) : Offset(m, 0)));
}

bool RenderProxySliver::hitTestChildren(HitTestResult& r, double m, double c) {
  if (!child_ || !child_->geometry.visible) return false;
  // Subtracts the shift that paint adds: with the child moved by 30, a hit at 50 reaches it at 20.
  return child_->hitTest(r, m - childPaintOffset_, c);
}

}  // namespace tk
