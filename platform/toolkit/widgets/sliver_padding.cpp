/*
 * Insets one sliver by shrinking the constraints it is laid out with and adding the insets back to
 * the geometry it returns. Layout turns the four sides into a leading and a trailing inset, lays
 * the child out in what is left, then builds this sliver's geometry from both. Painting,
 * transforms and hit testing share one child position, computed from the constraints and the
 * child's geometry, so they need a finished layout. The view at the end passes its padding to the
 * render object.
 */
#include "platform/toolkit/widgets/sliver_padding.h"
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

void RenderSliverPadding::setRenderChildren(const std::vector<RenderObject*>& c) {
  // Takes the first child; an empty list or a child that is no sliver leaves this null, which
  // drops the old child below.
  auto* s = c.empty() ? nullptr : dynamic_cast<RenderSliver*>(c.front());
  if (s == child_) return;
  if (child_) dropChild(child_);
  child_ = s;
  if (child_) adoptChild(child_);
}

// The leading inset, where the scroll offset starts, then the trailing one: the bottom (right) leads
// when the axis runs up (left), so that a list drawn bottom-up keeps each inset on the side it names.
std::pair<double, double> RenderSliverPadding::mainAxisInsets() const {
  switch (constraints().axisDirection) {
    case AxisDirection::down: return {padding_.top, padding_.bottom};
    case AxisDirection::up: return {padding_.bottom, padding_.top};
    case AxisDirection::right: return {padding_.left, padding_.right};
    case AxisDirection::left: return {padding_.right, padding_.left};
  }
  return {0, 0};
}
void RenderSliverPadding::performLayout() {
  const auto& c = constraints();
  double b = before(), a = after(), total = a + b;
  double cross = c.axis() == Axis::vertical ? padding_.horizontal() : padding_.vertical();
  // Without a child the insets still take up scroll extent: 20 and 10 make an empty sliver 30
  // long.
  if (!child_) {
    double paint = calculatePaintOffset(c, 0, total);
    geometry = SliverGeometry::make(total, paint, total, {}, calculateCacheOffset(c, 0, total));
    return;
  }
  double beforePaint = calculatePaintOffset(c, 0, b);
  SliverConstraints cc = c;
  // The child's scrolling starts once the leading inset has gone: with an inset of 20, an offset
  // of 50 reaches it as 30, and an offset of 5 as 0.
  cc.scrollOffset = std::max(0.0, c.scrollOffset - b);
  // The origin is zero or negative, so the inset uses up part of the cache area before the child:
  // -250 with an inset of 20 becomes -230, and -10 becomes 0.
  cc.cacheOrigin = std::min(0.0, c.cacheOrigin + b);
  cc.overlap = 0;
  cc.remainingPaintExtent = c.remainingPaintExtent - beforePaint;
  cc.remainingCacheExtent = c.remainingCacheExtent - calculateCacheOffset(c, 0, b);
  cc.crossAxisExtent = std::max(0.0, c.crossAxisExtent - cross);
  cc.precedingScrollExtent = b + c.precedingScrollExtent;
  child_->layout(cc, true);
  const auto& g = child_->geometry;
  // The child asks for another scroll offset, so its extents are not used; the correction is
  // passed up alone.
  if (g.scrollOffsetCorrection) {
    geometry = {};
    geometry.scrollOffsetCorrection = g.scrollOffsetCorrection;
    return;
  }
  // The trailing inset follows the child's scroll extent: with insets 20 and 10 and a child of 100
  // it spans 120 to 130.
  double afterPaint = calculatePaintOffset(c, b + g.scrollExtent, total + g.scrollExtent);
  // A child may paint further than it lays out, and then covers the trailing inset instead of
  // pushing it on: 20 before, paint 50, layout 0 and 10 after give 70, not 80.
  double paint = std::min(c.remainingPaintExtent, beforePaint + std::max(g.paintExtent, g.layoutExtent + afterPaint));
  geometry = SliverGeometry::make(total + g.scrollExtent, paint, total + g.maxPaintExtent,
                                  std::min(beforePaint + g.layoutExtent + afterPaint, paint),
                                  std::min(c.remainingCacheExtent, calculateCacheOffset(c, 0, b) + g.cacheExtent + calculateCacheOffset(c, b + g.scrollExtent, total + g.scrollExtent)),
                                  g.hasVisualOverflow);
}

// Where the child's paint starts below (right of) the padding's: past the visible leading inset,
// or in a reversed axis past the visible trailing one, which then lies on top (on the left).
double RenderSliverPadding::childMainAxisPosition(const RenderObject*) const {
  if (!axisIsReversed(constraints().axisDirection) || !child_) return calculatePaintOffset(constraints(), 0, before());
  const double end = before() + child_->geometry.scrollExtent;
  return calculatePaintOffset(constraints(), end, end + after());
}

void RenderSliverPadding::applyPaintTransform(const RenderObject*, QTransform& t) const {
  double m = childMainAxisPosition(nullptr);
  double cr = constraints().axis() == Axis::vertical ? padding_.left : padding_.top;
  Offset o = constraints().axis() == Axis::vertical ? Offset(cr, m) : Offset(m, cr);
  // Multiplied on the left, the translation applies to a child's point first, and the transform
  // passed in after it.
  t = QTransform::fromTranslate(o.dx, o.dy) * t;
}

void RenderSliverPadding::paint(PaintingContext& ctx, Offset offset) {
  if (!child_ || !child_->geometry.visible) return;
  // Starting from identity leaves just the child's offset in the transform, so painting cannot
  // drift from applyPaintTransform.
  QTransform t;
  applyPaintTransform(child_, t);
  ctx.paintChild(child_, offset + Offset(t.dx(), t.dy()));
}

bool RenderSliverPadding::hitTestChildren(HitTestResult& r, double m, double c) {
  if (!child_ || !child_->geometry.visible) return false;
  double cr = constraints().axis() == Axis::vertical ? padding_.left : padding_.top;
  return child_->hitTest(r, m - childMainAxisPosition(child_), c - cr);
}

std::unique_ptr<RenderObject> SliverPadding::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderSliverPadding>();
  r->setPadding(padding);
  return r;
}

void SliverPadding::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderSliverPadding&>(r).setPadding(padding);
}

}  // namespace tk
