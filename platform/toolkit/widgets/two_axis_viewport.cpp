/*
 * Shows a window onto one child that can scroll along both axes. Layout gives the child endless
 * room on an axis that has a position, then reports the viewport and content extents to the
 * positions. Paint, hit testing and the paint transform all take their shift from scrollOffset(),
 * so a change to one must be matched in the others. Listeners on the positions live from attach to
 * detach.
 */
#include "platform/toolkit/widgets/two_axis_viewport.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include <algorithm>

namespace tk {

RenderTwoAxisViewport::~RenderTwoAxisViewport() { unlisten(); }

void RenderTwoAxisViewport::setVertical(ScrollPosition* p) {
  if (p == vertical_) return;
  // A token belongs to the position that issued it, so it is handed back before the pointer
  // changes. unlisten() clears both axes, and listen() then registers both again, including the
  // one that did not change.
  unlisten();
  vertical_ = p;
  if (attached()) listen();
  markNeedsLayout();
}

void RenderTwoAxisViewport::setHorizontal(ScrollPosition* p) {
  if (p == horizontal_) return;
  unlisten();
  horizontal_ = p;
  if (attached()) listen();
  markNeedsLayout();
}

// A token of 0 means not listening, so a second call adds no duplicate listener.
void RenderTwoAxisViewport::listen() {
  // A scroll moves the picture only; the extents stay.
  if (vertical_ && !vToken_) vToken_ = vertical_->addListener([this] { markNeedsPaint(); });
  if (horizontal_ && !hToken_) hToken_ = horizontal_->addListener([this] { markNeedsPaint(); });
}

void RenderTwoAxisViewport::unlisten() {
  if (vertical_ && vToken_) vertical_->removeListener(vToken_);
  if (horizontal_ && hToken_) horizontal_->removeListener(hToken_);
  vToken_ = hToken_ = 0;
}

void RenderTwoAxisViewport::attach(PipelineOwner* o) {
  RenderProxyBox::attach(o);
  listen();
}

void RenderTwoAxisViewport::detach() {
  unlisten();
  RenderProxyBox::detach();
}

Offset RenderTwoAxisViewport::scrollOffset() const {
  return {horizontal_ ? horizontal_->pixels() : 0, vertical_ ? vertical_->pixels() : 0};
}

Rect RenderTwoAxisViewport::visibleContentRect() const { return Rect::fromOffsetSize(scrollOffset(), size); }

void RenderTwoAxisViewport::performLayout() {
  size = constraints().biggest();
  Size content = size;
  if (child_) {
    // An axis without a position is held to the viewport.
    BoxConstraints c{0, horizontal_ ? kInfinity : size.width, 0, vertical_ ? kInfinity : size.height};
    child_->layout(c, true);
    content = child_->size;
  }
  // Settle both extents; a position that corrects itself asks for one more pass.
  for (int pass = 0; pass < 3; ++pass) {
    bool done = true;
    if (vertical_) {
      // The &= operator evaluates its right side even when done is already false, so the position
      // gets both dimensions in each pass.
      done &= vertical_->applyViewportDimension(size.height);
      // Content 1000 high in a viewport 300 high scrolls from 0 to 700; shorter content gives a
      // range of 0 to 0.
      done &= vertical_->applyContentDimensions(0, std::max(0.0, content.height - size.height));
    }
    if (horizontal_) {
      done &= horizontal_->applyViewportDimension(size.width);
      done &= horizontal_->applyContentDimensions(0, std::max(0.0, content.width - size.width));
    }
    if (done) break;
  }
}

void RenderTwoAxisViewport::paint(PaintingContext& ctx, Offset offset) {
  if (!child_) return;
  Offset s = scrollOffset();
  ctx.pushClipRect(true, offset, Rect::fromOffsetSize({0, 0}, size),
                   [this, s](PaintingContext& c, Offset o) { c.paintChild(child_, o - s); });
}

bool RenderTwoAxisViewport::hitTestChildren(HitTestResult& r, Offset p) {
  // The child may reach past the viewport, so points outside the box are refused before it is
  // asked.
  if (!child_ || !Rect::fromOffsetSize({0, 0}, size).contains(p)) return false;
  // This undoes the paint shift: scrolled by (30, 100), a point at (10, 20) reaches the child as
  // (40, 120).
  return r.addWithPaintOffset(Offset{0, 0} - scrollOffset(), p,
                              [this](HitTestResult& rr, Offset q) { return child_->hitTest(rr, q); });
}

void RenderTwoAxisViewport::applyPaintTransform(const RenderObject*, QTransform& t) const {
  Offset s = scrollOffset();
  t.translate(-s.dx, -s.dy);
}

std::unique_ptr<RenderObject> TwoAxisViewport::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderTwoAxisViewport>();
  r->setVertical(vertical);
  r->setHorizontal(horizontal);
  return r;
}

void TwoAxisViewport::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& v = static_cast<RenderTwoAxisViewport&>(r);
  v.setVertical(vertical);
  v.setHorizontal(horizontal);
}

}  // namespace tk
