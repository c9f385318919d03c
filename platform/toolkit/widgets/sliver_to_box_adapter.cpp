/*
 * Places a box among slivers: the box is laid out with box constraints, and its main-axis size
 * becomes the sliver's extent. The pinned header replaces the layout and the child's position but
 * inherits painting and hit testing, which ask the virtual childMainAxisPosition where the box is.
 * That position is minus the scroll offset for the plain adapter and zero for the header.
 */
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/sliver.h"
#include <algorithm>
#include <memory>
#include <vector>

namespace tk {

void RenderSliverToBoxAdapter::setRenderChildren(const std::vector<RenderObject*>& c) {
  auto* b = c.empty() ? nullptr : dynamic_cast<RenderBox*>(c.front());
  if (b == child_) return;
  if (child_) dropChild(child_);
  child_ = b;
  if (child_) adoptChild(child_);
}

void RenderSliverToBoxAdapter::removeRenderChild(RenderObject* c) {
  if (c == child_) {
    dropChild(child_);
    child_ = nullptr;
    markNeedsLayout();
  }
}

void RenderSliverToBoxAdapter::performLayout() {
  const auto& c = constraints();
  if (!child_) {
    geometry = {};
    return;
  }
  child_->layout(c.asBoxConstraints(), true);
  double ext = c.axis() == Axis::vertical ? child_->size.height : child_->size.width;
  double paint = calculatePaintOffset(c, 0, ext);
  // Overflow is reported when the box outruns the room left or has begun to scroll off, as a box
  // of 300 does with 200 remaining.
  geometry = SliverGeometry::make(ext, paint, ext, {}, calculateCacheOffset(c, 0, ext), ext > c.remainingPaintExtent || c.scrollOffset > 0);
}

void RenderSliverToBoxAdapter::paint(PaintingContext& ctx, Offset offset) {
  if (child_ && geometry.visible) ctx.paintChild(child_, offset + childPaintOffset(child_, childMainAxisPosition(child_)));
}

bool RenderSliverToBoxAdapter::hitTestChildren(HitTestResult& r, double m, double c) {
  if (!child_) return false;
  bool vertical = constraints().axis() == Axis::vertical;
  // Hits come as main and cross positions, while a box wants x and y, so a vertical axis swaps the
  // two.
  Offset p = vertical ? Offset(c, m) : Offset(m, c);
  Offset o = childPaintOffset(child_, childMainAxisPosition(child_));
  return r.addWithPaintOffset(o, p, [this](HitTestResult& rr, Offset pp) { return child_->hitTest(rr, pp); });
}

void RenderSliverPinnedHeader::performLayout() {
  const auto& c = constraints();
  RenderBox* ch = child();
  if (!ch) {
    geometry = {};
    return;
  }
  ch->layout(c.asBoxConstraints(), true);
  double ext = c.axis() == Axis::vertical ? ch->size.height : ch->size.width;
  // The header keeps its full paint extent while its layout extent shrinks: 50 tall and scrolled
  // by 30 with ample room, it paints 50 but lays out 20. The clamp below needs this value not to
  // be negative.
  double paint = std::min(ext, c.remainingPaintExtent);
  // It scrolls away from the layout but keeps painting (and taking hits) at the leading edge.
  double layout = std::clamp(ext - c.scrollOffset, 0.0, paint);
  geometry = SliverGeometry::make(ext, paint, ext, layout, std::min(ext, c.remainingCacheExtent), true);
  geometry.maxScrollObstructionExtent = ext;
}

std::unique_ptr<RenderObject> SliverToBoxAdapter::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderSliverToBoxAdapter>();
}

std::unique_ptr<RenderObject> PinnedHeaderSliver::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderSliverPinnedHeader>();
}

}  // namespace tk
