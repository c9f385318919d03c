/*
 * Stacks slivers along one axis and shows the part that the scroll position selects. Layout hands
 * the slivers a shrinking share of scroll offset and paint room, records where each landed, and
 * repeats until no sliver asks for a correction and the position accepts the extents, or the pass
 * limit is reached. Paint, hit testing and transforms then read those recorded places through
 * paintOffsetOf(), so they depend on a finished layout. The reveal methods work the other way,
 * from a target back to a scroll offset.
 */
#include "platform/toolkit/widgets/viewport.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/pipeline_owner.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/sliver.h"
#include <QRectF>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace tk {

void RenderViewport::setOffset(ScrollPosition* p) {
  if (p == offset_) return;
  // The old position must release its token before the pointer is replaced. While detached there
  // is no listener to move, and attach() registers with whatever position is set by then.
  if (offset_ && attached() && token_) offset_->removeListener(token_);
  token_ = 0;
  offset_ = p;
  if (offset_ && attached()) token_ = offset_->addListener([this] { markNeedsLayout(); });
  if (offset_) offset_->viewport = this;
  markNeedsLayout();
}

void RenderViewport::attach(PipelineOwner* o) {
  RenderBox::attach(o);
  if (offset_ && !token_) token_ = offset_->addListener([this] { markNeedsLayout(); });
}

void RenderViewport::detach() {
  if (offset_ && token_) offset_->removeListener(token_);
  token_ = 0;
  RenderBox::detach();
}

void RenderViewport::setRenderChildren(const std::vector<RenderObject*>& list) {
  std::vector<RenderSliver*> next;
  for (auto* r : list)
    if (auto* s = dynamic_cast<RenderSliver*>(r)) next.push_back(s);
  // The comparison includes order, so the same slivers in a new order still cause a layout.
  if (next == slivers_) return;
  // Slivers in both lists are neither dropped nor adopted again, so they stay attached across the
  // update.
  for (auto* s : slivers_)
    if (std::find(next.begin(), next.end(), s) == next.end()) dropChild(s);
  slivers_ = next;
  for (auto* s : next)
    if (s->parent() != this) adoptChild(s);
  markNeedsLayout();
}

void RenderViewport::removeRenderChild(RenderObject* c) {
  auto it = std::find(slivers_.begin(), slivers_.end(), c);
  if (it == slivers_.end()) return;
  slivers_.erase(it);
  dropChild(c);
}

void RenderViewport::performResize() { size = constraints().biggest(); }
// Lays the slivers out once at the given scroll offset. A nonzero result is a correction the
// caller must apply before trying again; zero means the pass went through all slivers.
double RenderViewport::layoutOnce(double pixels) {
  bool vertical = axisOf(axisDirection_) == Axis::vertical;
  double mainExtent = vertical ? size.height : size.width;
  double cross = vertical ? size.width : size.height;
  double cacheExt = cacheExtentInViewports_ ? cacheExtent_ * mainExtent : cacheExtent_;
  double remainingScroll = pixels, layoutOffset = 0, preceding = 0;
  contentExtent_ = 0;
  overflow_ = false;
  for (auto* s : slivers_) {
    SliverConstraints c;
    c.axisDirection = axisDirection_;
    c.crossAxisDirection = vertical ? AxisDirection::right : AxisDirection::down;
    c.userScrollDirection = offset_ ? offset_->userScrollDirection() : ScrollDirection::idle;
    // Each sliver receives what the ones before it left over. At 250 pixels with scroll extents
    // 100 and 400, the first gets 250, the second 150, and a third gets 0 because -250 is clamped.
    c.scrollOffset = std::max(0.0, remainingScroll);
    c.precedingScrollExtent = preceding;
    c.remainingPaintExtent = std::max(0.0, mainExtent - layoutOffset);
    c.crossAxisExtent = cross;
    c.viewportMainAxisExtent = mainExtent;
    // Zero or negative: how far before its visible part a sliver may build, but not past its own
    // start. With a cache of 250 and a scroll offset of 100 it is -100.
    c.cacheOrigin = std::max(-cacheExt, -c.scrollOffset);
    // Subtracting the negative origin adds the leading cache. For a first sliver in a 600 viewport
    // with a cache of 250 and an origin of -100, this gives 850 + 100 = 950.
    c.remainingCacheExtent = std::max(0.0, mainExtent + cacheExt - layoutOffset) - c.cacheOrigin;
    s->layout(c, true);
    const auto& g = s->geometry;
    // The extents gathered so far are partial here, so they must not be used until another pass
    // has completed.
    if (g.scrollOffsetCorrection) return *g.scrollOffsetCorrection;
    // paintOrigin moves just this sliver's painting, while layoutExtent decides where the next one
    // starts. A sliver that paints more than its layoutExtent therefore overlaps its followers.
    layoutOffsets_[s] = layoutOffset + g.paintOrigin;
    layoutOffset += g.layoutExtent;
    remainingScroll -= g.scrollExtent;
    preceding += g.scrollExtent;
    contentExtent_ += g.scrollExtent;
    if (g.hasVisualOverflow) overflow_ = true;
  }
  return 0;
}

void RenderViewport::performLayout() {
  bool vertical = axisOf(axisDirection_) == Axis::vertical;
  if (shrinkWrap_) size = constraints().biggest();
  // The slivers' constraints are computed from the main extent, so an unbounded one gets a large
  // finite value to start from.
  if (shrinkWrap_ && !std::isfinite(vertical ? size.height : size.width)) {
    // Shrink-wrapped: size to the content, up to the constraints.
    if (vertical) size.height = 1e6; else size.width = 1e6;
  }
  double mainExtent = vertical ? size.height : size.width;
  passes_ = 0;
  if (!offset_) {
    layoutOnce(0);
    return;
  }
  offset_->applyViewportDimension(mainExtent);
  for (int pass = 0; pass < 10; ++pass) {
    ++passes_;
    double correction = layoutOnce(offset_->pixels());
    // A correction changes the offset that all slivers were measured from, so the pass starts over
    // instead of resuming.
    if (correction != 0) {
      offset_->correctBy(correction);
      continue;
    }
    if (shrinkWrap_) {
      double want = std::min(contentExtent_, vertical ? constraints().maxHeight : constraints().maxWidth);
      Size ns = constraints().constrain(vertical ? Size(size.width, want) : Size(want, size.height));
      // The slivers were measured against the old extent, so a new size needs another pass. With
      // 900 of content and no upper bound, the size becomes 900 and the next pass finds it
      // unchanged.
      if (!(ns == size)) {
        size = ns;
        mainExtent = vertical ? size.height : size.width;
        offset_->applyViewportDimension(mainExtent);
        continue;
      }
    }
    // A false result means the position did not settle on this range, so the slivers are laid out
    // again at its current pixels.
    if (offset_->applyContentDimensions(0, std::max(0.0, contentExtent_ - mainExtent))) break;
  }
}

double RenderViewport::paintOffsetOf(const RenderSliver* s) const {
  auto it = layoutOffsets_.find(s);
  double lo = it == layoutOffsets_.end() ? 0 : it->second;
  bool vertical = axisOf(axisDirection_) == Axis::vertical;
  double mainExtent = vertical ? size.height : size.width;
  // A reversed axis measures from the far edge. In a 600 viewport, a sliver at 100 that paints 50
  // starts at 450 from the top or left.
  if (axisIsReversed(axisDirection_)) return mainExtent - lo - s->geometry.paintExtent;
  return lo;
}

void RenderViewport::paint(PaintingContext& ctx, Offset offset) {
  bool vertical = axisOf(axisDirection_) == Axis::vertical;
  // Later slivers paint first so that earlier ones (pinned headers) lie on top.
  auto body = [this, vertical](PaintingContext& c, Offset o) {
    for (auto it = slivers_.rbegin(); it != slivers_.rend(); ++it) {
      RenderSliver* s = *it;
      if (!s->geometry.visible) continue;
      double p = paintOffsetOf(s);
      c.paintChild(s, o + (vertical ? Offset(0, p) : Offset(p, 0)));
    }
  };
  if (clip_ != Clip::none && (overflow_ || contentExtent_ > (vertical ? size.height : size.width)))
    ctx.pushClipRect(needsCompositing(), offset, Rect::fromOffsetSize({}, size), body, clip_);
  else
    body(ctx, offset);
}

bool RenderViewport::hitTestChildren(HitTestResult& r, Offset p) {
  bool vertical = axisOf(axisDirection_) == Axis::vertical;
  // Front to back, the reverse of the paint order, so a pinned header takes the hit before the
  // slivers beneath it.
  for (RenderSliver* s : slivers_) {
    if (!s->geometry.visible) continue;
    double po = paintOffsetOf(s);
    Offset o = vertical ? Offset(0, po) : Offset(po, 0);
    bool hit = r.addWithPaintOffset(o, p, [s, vertical](HitTestResult& rr, Offset lp) {
      double m = vertical ? lp.dy : lp.dx, c = vertical ? lp.dx : lp.dy;
      return s->hitTest(rr, m, c);
    });
    if (hit) return true;
  }
  return false;
}

void RenderViewport::applyPaintTransform(const RenderObject* child, QTransform& t) const {
  auto* s = static_cast<const RenderSliver*>(child);
  double p = paintOffsetOf(s);
  bool vertical = axisOf(axisDirection_) == Axis::vertical;
  // Qt applies the left factor first, so the sliver's own shift comes before the transform passed
  // in.
  t = (vertical ? QTransform::fromTranslate(0, p) : QTransform::fromTranslate(p, 0)) * t;
}

namespace {
bool isListedChild(const RenderObject* parent, const RenderObject* child) {
  bool found = false;
  parent->visitChildren([&](RenderObject* c) { found = found || c == child; });
  return found;
}
}  // namespace

std::optional<double> RenderViewport::standInOffsetToReveal(RenderObject* target, double alignment, Rect* revealed) {
  auto* box = dynamic_cast<RenderBox*>(target);
  auto* sliver = box ? dynamic_cast<RenderSliver*>(box->parent()) : nullptr;
  if (!sliver || isListedChild(sliver, box)) return std::nullopt;
  // Scroll offsets along the slivers' chain: the stand-in's offset in its sliver, each nested
  // sliver's offset in its parent, and the extents of the viewport's slivers before the chain.
  double leading = sliver->childScrollOffset(box);
  RenderObject* child = sliver;
  while (child->parent() && child->parent() != this) {
    auto* outer = dynamic_cast<RenderSliver*>(child->parent());
    if (!outer) return std::nullopt;
    leading += outer->childScrollOffset(child);
    child = outer;
  }
  if (child->parent() != this) return std::nullopt;
  // Extents are summed in scroll space, so slivers scrolled out of view count in full.
  for (auto* s : slivers_) {
    if (s == child) break;
    leading += s->geometry.scrollExtent;
  }
  bool vertical = axisOf(axisDirection_) == Axis::vertical;
  double mainExtent = vertical ? size.height : size.width;
  double ext = vertical ? box->size.height : box->size.width;
  // Alignment shares out the room left beside the target. At 1000 with extent 100 in a 600
  // viewport, alignment 0.5 gives 1000 - 0.5 * 500 = 750.
  double target0 = leading - alignment * (mainExtent - ext);
  if (revealed) {
    double px = offset_ ? offset_->pixels() : 0;
    double start = leading - px;
    *revealed = vertical ? Rect::fromLTWH(0, start, box->size.width, ext) : Rect::fromLTWH(start, 0, ext, box->size.height);
  }
  return target0;
}

double RenderViewport::getOffsetToReveal(RenderObject* target, double alignment, Rect* revealed) {
  if (auto v = standInOffsetToReveal(target, alignment, revealed)) return *v;
  bool vertical = axisOf(axisDirection_) == Axis::vertical;
  QRectF local;
  // A target that is not a box keeps an empty rectangle, so its origin is revealed with zero
  // extent.
  if (auto* b = dynamic_cast<RenderBox*>(target)) local = QRectF(0, 0, b->size.width, b->size.height);
  QRectF r = target->getTransformTo(this).mapRect(local);
  double mainExtent = vertical ? size.height : size.width;
  double ext = vertical ? r.height() : r.width();
  // The target's distance from the leading edge, which is the bottom (right) of a reversed viewport.
  const bool reversed = axisDirection_ == AxisDirection::up || axisDirection_ == AxisDirection::left;
  double start = vertical ? r.top() : r.left();
  // In a reversed 600 viewport, a target whose bottom is at 550 lies 50 from the leading edge.
  if (reversed) start = mainExtent - (vertical ? r.bottom() : r.right());
  double px = offset_ ? offset_->pixels() : 0;
  double contentStart = px + start;
  if (revealed) *revealed = Rect::fromQt(r);
  // The result is not clamped: a target at content start 0 with alignment 1 gives a negative
  // offset unless it fills the viewport.
  return contentStart - alignment * (mainExtent - ext);
}

std::unique_ptr<RenderObject> Viewport::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderViewport>();
  updateRenderObject(c, *r);
  return r;
}

void Viewport::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderViewport&>(ro);
  r.setOffset(offset);
  r.setAxisDirection(axisDirection);
  r.setCacheExtent(cacheExtent);
  r.setShrinkWrap(shrinkWrap);
  r.setClip(clip);
}

}  // namespace tk
