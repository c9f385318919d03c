/*
 * Stacks child slivers along the main axis and presents them to the parent as a single sliver.
 * Layout gives each child the constraints left over by those before it, sums their extents and
 * records a scroll and a paint offset per child in places_. Painting, hit testing and transforms
 * read only those recorded places, so they depend on a completed layout.
 */
#include "platform/toolkit/widgets/sliver_main_axis_group.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/sliver.h"
#include <QTransform>
#include <algorithm>
#include <memory>
#include <vector>

namespace tk {

void RenderSliverMainAxisGroup::performLayout() {
  const auto& c = constraints();
  double offset = 0, maxPaint = 0;
  bool overflow = false;
  for (auto* s : children_) {
    double before = calculatePaintOffset(c, 0, offset);
    SliverConstraints cc = c;
    // The child sees the scroll position relative to its own start: at a group offset of 150, a
    // child that starts at 100 gets 50, and one that starts at 200 gets 0.
    cc.scrollOffset = std::max(0.0, c.scrollOffset - offset);
    // cacheOrigin is zero or negative here, and the preceding extent uses it up: -250 with 100
    // before the child leaves -150.
    cc.cacheOrigin = std::min(0.0, c.cacheOrigin + offset);
    cc.overlap = std::max(0.0, c.overlap - before);
    cc.remainingPaintExtent = std::max(0.0, c.remainingPaintExtent - before);
    cc.remainingCacheExtent = std::max(0.0, c.remainingCacheExtent - calculateCacheOffset(c, 0, offset));
    cc.precedingScrollExtent = offset + c.precedingScrollExtent;
    s->layout(cc, true);
    const auto& g = s->geometry;
    // A correction makes the positions computed so far obsolete, so it is passed up at once and
    // the remaining children are not laid out.
    if (g.scrollOffsetCorrection) {
      geometry = {};
      geometry.scrollOffsetCorrection = g.scrollOffsetCorrection;
      return;
    }
    places_[s] = Place{offset, before + g.paintOrigin};
    offset += g.scrollExtent;
    maxPaint += g.maxPaintExtent;
    if (g.hasVisualOverflow) overflow = true;
  }
  double paint = calculatePaintOffset(c, 0, offset);
  geometry = SliverGeometry::make(offset, paint, maxPaint, {}, calculateCacheOffset(c, 0, offset),
                                  overflow || offset > c.remainingPaintExtent || c.scrollOffset > 0);
  // This needs a second pass because the group's total paint extent is known only after the last
  // child. If 30 is left to paint and a header paints 50, its offset becomes -20.
  for (auto* s : children_) {
    Place& p = places_[s];
    // A child that keeps painting past the group's end (a pinned header) leaves with the group.
    p.paintOffset = std::min(p.paintOffset, paint - s->geometry.paintExtent);
    // On a reversed axis positions count from the other end: in a group painting 300, a child at 0
    // that paints 100 moves to 200.
    if (axisIsReversed(c.axisDirection)) p.paintOffset = paint - p.paintOffset - s->geometry.paintExtent;
  }
}

double RenderSliverMainAxisGroup::childMainAxisPosition(const RenderObject* child) const {
  auto it = places_.find(child);
  return it == places_.end() ? 0 : it->second.paintOffset;
}

double RenderSliverMainAxisGroup::childScrollOffset(const RenderObject* child) const {
  auto it = places_.find(child);
  return it == places_.end() ? 0 : it->second.scrollOffset;
}

void RenderSliverMainAxisGroup::applyPaintTransform(const RenderObject* child, QTransform& t) const {
  double m = childMainAxisPosition(child);
  // QTransform applies the left operand first, so the child's shift takes effect before the
  // transform passed in.
  t = (constraints().axis() == Axis::vertical ? QTransform::fromTranslate(0, m) : QTransform::fromTranslate(m, 0)) * t;
}

void RenderSliverMainAxisGroup::paint(PaintingContext& ctx, Offset offset) {
  bool vertical = constraints().axis() == Axis::vertical;
  // Later children paint first, so that an earlier one (a pinned header) lies on top.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    RenderSliver* s = *it;
    if (!s->geometry.visible) continue;
    double m = childMainAxisPosition(s);
    ctx.paintChild(s, offset + (vertical ? Offset(0, m) : Offset(m, 0)));
  }
}

bool RenderSliverMainAxisGroup::hitTestChildren(HitTestResult& r, double m, double c) {
  // Forward order mirrors the reversed painting order, so the sliver drawn on top is asked first.
  for (auto* s : children_) {
    if (!s->geometry.visible) continue;
    if (s->hitTest(r, m - childMainAxisPosition(s), c)) return true;
  }
  return false;
}

std::unique_ptr<RenderObject> SliverMainAxisGroup::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderSliverMainAxisGroup>();
}

}  // namespace tk
