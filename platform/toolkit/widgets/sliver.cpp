/*
 * Provides what slivers share: the layout protocol, hit testing, child placement and a list of
 * sliver children. A parent calls layout with constraints, the subclass's performLayout fills in
 * the geometry, and painting and hit testing then read both. Subclasses use the offset helpers to
 * turn a range of their content into the part inside the paint or cache window.
 */
#include "platform/toolkit/widgets/sliver.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/pipeline_owner.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/sliver_grid.h"
#include <QString>
#include <QTransform>
#include <algorithm>
#include <optional>

namespace tk {

void RenderMultiSliver::setRenderChildren(const std::vector<RenderObject*>& list) {
  std::vector<RenderSliver*> next;
  // Entries that are not slivers are left out without an error.
  for (auto* r : list)
    if (auto* s = dynamic_cast<RenderSliver*>(r)) next.push_back(s);
  if (next == children_) return;
  for (auto* s : children_)
    if (std::find(next.begin(), next.end(), s) == next.end()) {
      // The old list is still in children_ while forgetChild runs here, but removeRenderChild has
      // already erased the child by then, so an override must cope with both.
      forgetChild(s);
      dropChild(s);
    }
  for (auto* s : next)
    if (s->parent() != this) adoptChild(s);
  children_ = std::move(next);
  markNeedsLayout();
}

void RenderMultiSliver::removeRenderChild(RenderObject* c) {
  auto it = std::find(children_.begin(), children_.end(), c);
  if (it == children_.end()) return;
  children_.erase(it);
  forgetChild(c);
  dropChild(c);
  markNeedsLayout();
}

// With a paint extent of 50 and a layout extent of 20, the hit-test extent is 50 and the cache
// extent falls back to 20, not 50.
SliverGeometry SliverGeometry::make(double scrollExtent, double paintExtent, double maxPaintExtent,
                                    std::optional<double> layoutExtent, std::optional<double> cacheExtent, bool overflow) {
  SliverGeometry g;
  g.scrollExtent = scrollExtent;
  g.paintExtent = paintExtent;
  g.maxPaintExtent = maxPaintExtent;
  g.layoutExtent = layoutExtent.value_or(paintExtent);
  g.hitTestExtent = paintExtent;
  g.cacheExtent = cacheExtent.value_or(g.layoutExtent);
  g.visible = paintExtent > 0;
  g.hasVisualOverflow = overflow;
  return g;
}

void RenderSliver::layout(const SliverConstraints& c, bool parentUsesSize) {
  bool changed = !hasConstraints_ || !(c == constraints_);
  if (!beginLayout(changed, parentUsesSize, false)) return;
  constraints_ = c;
  hasConstraints_ = true;
  // Cleared first because performLayout may throw or leave the geometry alone, and an old
  // correction would then be reported again.
  geometry.scrollOffsetCorrection.reset();
  try {
    performLayout();
  } catch (...) {
    // The exception stops here so that endLayout still runs; the geometry stays as performLayout
    // left it.
    ErrorReporter::reportCurrent("rendering", "during layout of " + describe());
  }
  if (owner()) owner()->stats.layouts++;
  endLayout();
  // A sliver that asked for a correction lays out afresh in the viewport's next attempt, even
  // when the corrected offset gives it the same constraints.
  if (geometry.scrollOffsetCorrection && *geometry.scrollOffsetCorrection != 0 && parent()) markParentNeedsLayout();
}

Rect RenderSliver::paintBounds() const {
  return constraints_.axis() == Axis::vertical ? Rect::fromLTWH(0, 0, constraints_.crossAxisExtent, geometry.paintExtent)
                                               : Rect::fromLTWH(0, 0, geometry.paintExtent, constraints_.crossAxisExtent);
}

bool RenderSliver::hitTest(HitTestResult& r, double m, double c) {
  if (m >= 0 && m < geometry.hitTestExtent && c >= 0 && c < constraints_.crossAxisExtent) {
    // Children are asked first, so they enter the result before this sliver.
    if (hitTestChildren(r, m, c) || hitTestSelf(m, c)) {
      r.add(this);
      return true;
    }
  }
  return false;
}

// Gives the length of from..to inside the paint window. With a scroll offset of 100 and 300 left
// to paint, the range 0..250 is clipped to 100..250 and gives 150.
double RenderSliver::calculatePaintOffset(const SliverConstraints& c, double from, double to) const {
  double a = c.scrollOffset, b = c.scrollOffset + c.remainingPaintExtent;
  return std::clamp(std::clamp(to, a, b) - std::clamp(from, a, b), 0.0, c.remainingPaintExtent);
}

// The cache origin moves just the window's start. With offset 100, origin -50 and 400 left to
// cache, the window is 50..500, and the outer clamp cuts its 450 down to 400.
double RenderSliver::calculateCacheOffset(const SliverConstraints& c, double from, double to) const {
  double a = c.scrollOffset + c.cacheOrigin, b = c.scrollOffset + c.remainingCacheExtent;
  return std::clamp(std::clamp(to, a, b) - std::clamp(from, a, b), 0.0, c.remainingCacheExtent);
}

Offset RenderSliver::childPaintOffset(const RenderBox* child, double mainPos) const {
  double ext = constraints_.axis() == Axis::vertical ? child->size.height : child->size.width;
  switch (constraints_.axisDirection) {
    case AxisDirection::down: return {0, mainPos};
    case AxisDirection::right: return {mainPos, 0};
    // Reversed axes measure from the far edge: with a paint extent of 300, a child 50 long at
    // position 20 is placed at 230.
    case AxisDirection::up: return {0, geometry.paintExtent - mainPos - ext};
    case AxisDirection::left: return {geometry.paintExtent - mainPos - ext, 0};
  }
  return {};
}

void RenderSliver::applyPaintTransform(const RenderObject* child, QTransform& t) const {
  if (auto* b = dynamic_cast<const RenderBox*>(child)) {
    Offset o = childPaintOffset(b, childMainAxisPosition(child));
    // The shared offset covers the main axis alone, so a grid's column position is filled in here.
    if (auto* g = dynamic_cast<const RenderSliverGrid*>(this)) {
      double x = g->childCrossAxisPosition(b);
      o = constraints_.axis() == Axis::vertical ? Offset(x, o.dy) : Offset(o.dx, x);
    }
    t = QTransform::fromTranslate(o.dx, o.dy) * t;
  }
}

QString RenderSliver::describe() const {
  return RenderObject::describe() + QString(" scrollExtent=%1 paintExtent=%2").arg(geometry.scrollExtent).arg(geometry.paintExtent);
}

}  // namespace tk
