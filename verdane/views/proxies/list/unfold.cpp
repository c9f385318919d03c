/*
 * Turns a group's motion value into a shown and a hidden extent, and lays out, paints and
 * hit-tests the rows from those two numbers, so the three have to agree. While the render object
 * is attached, a change of the motion's value or status asks for a new layout, and painting reads
 * the geometry that layout left. Once the motion has completed, the child's own geometry is passed
 * on instead. Row cells listen to their motion by themselves and ask for their content when its
 * value passes their threshold.
 */
#include "verdane/views/proxies/list/unfold.h"

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/widgets/constrained_box.h"

#include <algorithm>

namespace ks::views {

// The old motion is unsubscribed before the pointer changes, because the stored tokens belong to
// it. A detached object just keeps the pointer; attach subscribes later.
void RenderUnfoldSliver::setMotion(tk::AnimationController* m) {
  if (m == motion_) return;
  if (attached()) unlisten();
  motion_ = m;
  if (attached()) listen();
  markNeedsLayout();
}

void RenderUnfoldSliver::setUnfoldingExtent(double v) {
  if (v == extent_) return;
  extent_ = v;
  markNeedsLayout();
}

void RenderUnfoldSliver::setReach(double v) {
  if (v == reach_) return;
  reach_ = v;
  markNeedsPaint();
}

void RenderUnfoldSliver::setDecoration(const tk::ShapeDecoration& d) {
  if (d == decoration_) return;
  decoration_ = d;
  markNeedsPaint();
}

bool RenderUnfoldSliver::completed() const { return motion_ && motion_->status() == tk::AnimationStatus::completed; }
// Negative motion values count as 0. With an extent of 300 and a value of 0.4, 120 is shown and
// 180 hidden; without a motion nothing is shown.
double RenderUnfoldSliver::shown() const { return extent_ * std::max(motion_ ? motion_->value() : 0.0, 0.0); }
double RenderUnfoldSliver::hidden() const { return completed() ? 0 : extent_ - shown(); }

void RenderUnfoldSliver::listen() {
  if (!motion_) return;
  valueToken_ = motion_->addListener([this] { markNeedsLayout(); });
  // The status needs its own listener: when an open group starts to shut, completed() changes
  // while the value can still be 1.
  statusToken_ = motion_->addStatusListener([this](tk::AnimationStatus) { markNeedsLayout(); });
}

void RenderUnfoldSliver::unlisten() {
  if (!motion_) return;
  if (valueToken_ >= 0) motion_->removeListener(valueToken_);
  if (statusToken_ >= 0) motion_->removeStatusListener(statusToken_);
  valueToken_ = statusToken_ = -1;
}

void RenderUnfoldSliver::attach(tk::PipelineOwner* owner) {
  RenderProxySliver::attach(owner);
  listen();
}

void RenderUnfoldSliver::detach() {
  unlisten();
  RenderProxySliver::detach();
}

void RenderUnfoldSliver::performLayout() {
  const auto& c = constraints();
  tk::RenderSliver* kid = child();
  if (!kid) {
    childPaintOffset_ = 0;
    geometry = {};
    return;
  }
  childPaintOffset_ = -hidden();
  if (completed()) {
    kid->layout(c, true);
    geometry = kid->geometry;
    return;
  }
  // Only the part that is or will soon be revealed is laid out.
  const double b = std::max(extent_ - c.scrollOffset, 0.0);
  // The child keeps the real scroll offset, but its room ends at the unfold extent: with 600
  // scrolled by 100, b is 500 and a remaining paint extent of 800 is cut to 500.
  tk::SliverConstraints cc = c;
  cc.remainingPaintExtent = std::min(c.remainingPaintExtent, b);
  // A cache origin of -100 adds the cached stretch before the scroll offset, so the same example
  // allows 600.
  cc.remainingCacheExtent = std::max(0.0, std::min(c.remainingCacheExtent, b - c.cacheOrigin));
  kid->layout(cc, true);
  const double e = shown();
  const double paint = calculatePaintOffset(c, 0, e);
  tk::SliverGeometry g;
  // The segment takes up the shown extent, not the child's, so what follows it moves along with
  // the motion.
  g.scrollExtent = e;
  g.maxPaintExtent = e;
  g.paintExtent = g.layoutExtent = g.hitTestExtent = paint;
  g.cacheExtent = calculateCacheOffset(c, 0, e);
  g.visible = paint > 0;
  g.hasVisualOverflow = true;
  geometry = g;
}

void RenderUnfoldSliver::paint(tk::PaintingContext& ctx, tk::Offset offset) {
  tk::RenderSliver* kid = child();
  if (!kid || !geometry.visible) return;
  const double s = constraints().scrollOffset;
  const double w = constraints().crossAxisExtent;
  const tk::Offset top = offset + tk::Offset(0, -s);  // the segment's unscrolled top
  if (completed()) {
    // Drops the clip layer of the moving phase, since the open child is painted unclipped.
    clipLayer().set(nullptr);
    if (geometry.scrollExtent > 0) tk::paintShapeDecoration(ctx.canvas(), decoration_, tk::Rect::fromLTWH(top.dx, top.dy, w, geometry.scrollExtent));
    if (kid->geometry.visible) ctx.paintChild(kid, offset);
    return;
  }
  const double e = shown();
  tk::paintShapeDecoration(ctx.canvas(), decoration_, tk::Rect::fromLTWH(top.dx, top.dy - reach_, w, reach_ + e));
  if (!kid->geometry.visible) return;
  const double up = hidden();
  // The clip box runs from the unscrolled top down to the shown extent; inside it the child sits
  // higher by the hidden part.
  ctx.pushClipRect(needsCompositing(), offset, tk::Rect(0, -s, w, -s + e),
                   [kid, up](tk::PaintingContext& c, tk::Offset o) { c.paintChild(kid, o + tk::Offset(0, -up)); },
                   tk::Clip::hardEdge, &clipLayer());
}

bool RenderUnfoldSliver::hitTestChildren(tk::HitTestResult& r, double m, double c) {
  tk::RenderSliver* kid = child();
  if (!kid) return false;
  // With 120 of 300 shown and no scrolling, a hit at 130 misses, while one at 50 reaches the child
  // at 50 + 180 = 230.
  if (!completed() && constraints().scrollOffset + m >= shown()) return false;
  if (kid->geometry.hitTestExtent <= 0) return false;
  return kid->hitTest(r, m + hidden(), c);
}

std::unique_ptr<tk::RenderObject> UnfoldSliver::createRenderObject(tk::BuildContext&) const {
  auto r = std::make_unique<RenderUnfoldSliver>();
  r->setMotion(motion);
  r->setUnfoldingExtent(unfoldingExtent);
  r->setReach(reach);
  r->setDecoration(decoration);
  return r;
}

void UnfoldSliver::updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const {
  auto& r = static_cast<RenderUnfoldSliver&>(ro);
  r.setMotion(motion);
  r.setUnfoldingExtent(unfoldingExtent);
  r.setReach(reach);
  r.setDecoration(decoration);
}

namespace {
class UnfoldRowState : public tk::State<UnfoldRow> {
 public:
  void initState() override {
    // Set before listening, because listen does nothing for a cell that is already built.
    built_ = passed();
    listen(view().motion);
  }
  void didUpdateView(const tk::View& old) override {
    auto* before = static_cast<const UnfoldRow&>(old).motion;
    if (before != view().motion) {
      // The token belongs to the old motion, which must still exist here.
      unlisten(before);
      listen(view().motion);
    }
    // A new due or motion can build the cell but never empties it again.
    built_ = built_ || passed();
  }
  void dispose() override { unlisten(view().motion); }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    if (!built_ || !view().builder) return tk::mk<tk::SizedBox>(0, 0);
    return view().builder(ctx);
  }

 private:
  bool passed() const { return view().motion && view().motion->value() > view().due; }
  void listen(tk::AnimationController* m) {
    if (!m || built_) return;
    token_ = m->addListener([this] {
      if (built_ || !passed()) return;
      built_ = true;
      setState();
    });
  }
  void unlisten(tk::AnimationController* m) {
    if (m && token_ >= 0) m->removeListener(token_);
    token_ = -1;
  }
  bool built_ = false;
  int token_ = -1;
};
}  // namespace

std::unique_ptr<tk::StateBase> UnfoldRow::createState() const { return std::make_unique<UnfoldRowState>(); }

}  // namespace ks::views
