/*
 * Gives a box with one optional child its default behaviour: layout, painting and hit testing go
 * to the child, which sits at offset zero and decides the size. Without a child the box takes the
 * smallest size its constraints allow and paints nothing.
 */
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/pipeline_owner.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/rendering/semantics.h"
#include <vector>

namespace tk {

void RenderProxyBox::setChild(RenderBox* c) {
  if (c == child_) return;
  if (child_) dropChild(child_);
  child_ = c;
  if (child_) adoptChild(child_);
  markNeedsLayout();
}

void RenderProxyBox::setRenderChildren(const std::vector<RenderObject*>& children) {
  // Uses just the first entry; one that is not a RenderBox casts to null and leaves the box
  // childless.
  setChild(children.empty() ? nullptr : dynamic_cast<RenderBox*>(children.front()));
}

void RenderProxyBox::performLayout() {
  if (child_) {
    // A child moved here from another parent (a global key) keeps that parent's offset otherwise.
    setChildOffset(child_, Offset());
    // `true` says that this box reads the child's size, so the child does not become a relayout
    // boundary on that ground.
    child_->layout(constraints(), true);
    size = child_->size;
  } else {
    size = constraints().smallest();
  }
}

Size RenderProxyBox::computeDryLayout(const BoxConstraints& c) {
  return child_ ? child_->getDryLayout(c) : c.smallest();
}

void RenderProxyBox::paint(PaintingContext& ctx, Offset offset) {
  if (child_) ctx.paintChild(child_, offset + childOffset(child_));
}

bool RenderProxyBox::hitTestChildren(HitTestResult& r, Offset position) {
  if (!child_) return false;
  return r.addWithPaintOffset(childOffset(child_), position,
                              [this](HitTestResult& rr, Offset p) { return child_->hitTest(rr, p); });
}

}  // namespace tk
