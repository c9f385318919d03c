/*
 * Splits the cross axis into equal lanes and runs one child sliver in each. Layout gives the
 * children the same scroll constraints with a narrower cross extent and merges their geometries by
 * taking the largest values. Painting, transforms and hit testing all place a lane through
 * laneStart, which relies on the lane width stored by the last layout.
 */
#include "platform/toolkit/widgets/sliver_lanes.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include <algorithm>

namespace tk {

void RenderSliverLanes::setGap(double v) {
  if (v == gap_) return;
  gap_ = v;
  markNeedsLayout();
}

// Returns the number of children when c is not among them.
size_t RenderSliverLanes::indexOf(const RenderObject* c) const {
  return size_t(std::find(children_.begin(), children_.end(), c) - children_.begin());
}

double RenderSliverLanes::laneStart(size_t i) const { return double(i) * (lane_ + gap_); }

void RenderSliverLanes::performLayout() {
  const auto& c = constraints();
  const size_t n = children_.size();
  if (n == 0) {
    lane_ = 0;
    geometry = {};
    return;
  }
  // An extent of 320 with a gap of 10 and 3 children gives lanes of 100 starting at 0, 110 and
  // 220; gaps wider than the extent give 0.
  lane_ = std::max(0.0, (c.crossAxisExtent - gap_ * double(n - 1)) / double(n));
  SliverGeometry g;
  for (auto* s : children_) {
    SliverConstraints cc = c;
    cc.crossAxisExtent = lane_;
    s->layout(cc, true);
    const auto& sg = s->geometry;
    // A correction ends this pass at once and is passed up with otherwise empty geometry, so the
    // lanes after it are not laid out with an offset about to change.
    if (sg.scrollOffsetCorrection) {
      geometry = {};
      geometry.scrollOffsetCorrection = sg.scrollOffsetCorrection;
      return;
    }
    g.scrollExtent = std::max(g.scrollExtent, sg.scrollExtent);
    g.paintExtent = std::max(g.paintExtent, sg.paintExtent);
    g.layoutExtent = std::max(g.layoutExtent, sg.layoutExtent);
    g.maxPaintExtent = std::max(g.maxPaintExtent, sg.maxPaintExtent);
    g.maxScrollObstructionExtent = std::max(g.maxScrollObstructionExtent, sg.maxScrollObstructionExtent);
    g.hitTestExtent = std::max(g.hitTestExtent, sg.hitTestExtent);
    g.cacheExtent = std::max(g.cacheExtent, sg.cacheExtent);
    g.hasVisualOverflow = g.hasVisualOverflow || sg.hasVisualOverflow;
  }
  // The paint extent is limited first because the layout extent is then held to it.
  g.paintExtent = std::min(g.paintExtent, c.remainingPaintExtent);
  g.layoutExtent = std::min(g.layoutExtent, g.paintExtent);
  g.cacheExtent = std::min(g.cacheExtent, c.remainingCacheExtent);
  g.visible = g.paintExtent > 0;
  geometry = g;
}

void RenderSliverLanes::applyPaintTransform(const RenderObject* child, QTransform& t) const {
  const double x = laneStart(indexOf(child));
  t = (constraints().axis() == Axis::vertical ? QTransform::fromTranslate(x, 0) : QTransform::fromTranslate(0, x)) * t;
}

void RenderSliverLanes::paint(PaintingContext& ctx, Offset offset) {
  const bool vertical = constraints().axis() == Axis::vertical;
  for (size_t i = 0; i < children_.size(); ++i) {
    RenderSliver* s = children_[i];
    if (!s->geometry.visible) continue;
    const double x = laneStart(i);
    ctx.paintChild(s, offset + (vertical ? Offset(x, 0) : Offset(0, x)));
  }
}

bool RenderSliverLanes::hitTestChildren(HitTestResult& r, double m, double c) {
  for (size_t i = 0; i < children_.size(); ++i) {
    RenderSliver* s = children_[i];
    const double x = laneStart(i);
    // The end is exclusive and a point in a gap matches no lane. Once a lane holds the point, its
    // answer is final.
    if (c < x || c >= x + lane_ || !s->geometry.visible) continue;
    return s->hitTest(r, m, c - x);
  }
  return false;
}

std::unique_ptr<RenderObject> SliverLanes::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderSliverLanes>();
  r->setGap(gap);
  return r;
}

void SliverLanes::updateRenderObject(BuildContext&, RenderObject& r) const { static_cast<RenderSliverLanes&>(r).setGap(gap); }

}  // namespace tk
