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
  auto* s = c.empty() ? nullptr : dynamic_cast<RenderSliver*>(c.front());
  if (s == child_) return;
  if (child_) dropChild(child_);
  child_ = s;
  if (child_) adoptChild(child_);
}

double RenderSliverPadding::before() const { return constraints().axis() == Axis::vertical ? padding_.top : padding_.left; }
double RenderSliverPadding::after() const { return constraints().axis() == Axis::vertical ? padding_.bottom : padding_.right; }
void RenderSliverPadding::performLayout() {
  const auto& c = constraints();
  double b = before(), a = after(), total = a + b;
  double cross = c.axis() == Axis::vertical ? padding_.horizontal() : padding_.vertical();
  if (!child_) {
    double paint = calculatePaintOffset(c, 0, total);
    geometry = SliverGeometry::make(total, paint, total, {}, calculateCacheOffset(c, 0, total));
    return;
  }
  double beforePaint = calculatePaintOffset(c, 0, b);
  SliverConstraints cc = c;
  cc.scrollOffset = std::max(0.0, c.scrollOffset - b);
  cc.cacheOrigin = std::min(0.0, c.cacheOrigin + b);
  cc.overlap = 0;
  cc.remainingPaintExtent = c.remainingPaintExtent - beforePaint;
  cc.remainingCacheExtent = c.remainingCacheExtent - calculateCacheOffset(c, 0, b);
  cc.crossAxisExtent = std::max(0.0, c.crossAxisExtent - cross);
  cc.precedingScrollExtent = b + c.precedingScrollExtent;
  child_->layout(cc, true);
  const auto& g = child_->geometry;
  if (g.scrollOffsetCorrection) {
    geometry = {};
    geometry.scrollOffsetCorrection = g.scrollOffsetCorrection;
    return;
  }
  double afterPaint = calculatePaintOffset(c, b + g.scrollExtent, total + g.scrollExtent);
  double paint = std::min(c.remainingPaintExtent, beforePaint + std::max(g.paintExtent, g.layoutExtent + afterPaint));
  geometry = SliverGeometry::make(total + g.scrollExtent, paint, total + g.maxPaintExtent,
                                  std::min(beforePaint + g.layoutExtent + afterPaint, paint),
                                  std::min(c.remainingCacheExtent, calculateCacheOffset(c, 0, b) + g.cacheExtent + calculateCacheOffset(c, b + g.scrollExtent, total + g.scrollExtent)),
                                  g.hasVisualOverflow);
}

double RenderSliverPadding::childMainAxisPosition(const RenderObject*) const {
  return calculatePaintOffset(constraints(), 0, before());
}

void RenderSliverPadding::applyPaintTransform(const RenderObject*, QTransform& t) const {
  double m = childMainAxisPosition(nullptr);
  double cr = constraints().axis() == Axis::vertical ? padding_.left : padding_.top;
  Offset o = constraints().axis() == Axis::vertical ? Offset(cr, m) : Offset(m, cr);
  t = QTransform::fromTranslate(o.dx, o.dy) * t;
}

void RenderSliverPadding::paint(PaintingContext& ctx, Offset offset) {
  if (!child_ || !child_->geometry.visible) return;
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
