/*
 * Lays out lazily built children along the scroll axis, either by arithmetic from one fixed extent
 * or by measuring children one after another. Both layouts ask the manager for children by index,
 * collect those outside the cache range, write layout offsets into the children's parent data and
 * end by setting geometry. Each return path pairs didStartLayout with didFinishLayout, which a new
 * early return has to keep up. The view functions at the end create the render objects and pass
 * them the element behind the context as manager.
 */
#include "platform/toolkit/widgets/sliver_list.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/sliver.h"
#include "platform/toolkit/widgets/sliver_multi_box.h"
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace tk {

void RenderSliverFixedExtentList::performLayout() {
  const auto& c = constraints();
  manager_->didStartLayout();
  double ext = itemExtent_;
  double scrollOffset = c.scrollOffset + c.cacheOrigin;
  double targetEnd = scrollOffset + c.remainingCacheExtent;
  int count = manager_->childCount();
  if (count == 0 || ext <= 0) {
    // Passing the whole map size as the leading count sweeps out every child; kept-alive ones stay
    // in the map, hidden.
    collectGarbage(int(children_.size()), 0);
    geometry = {};
    manager_->didFinishLayout();
    return;
  }
  // Indexes as doubles first: an offset far beyond the content (a reversed list opening at its
  // far end) must not overflow int.
  constexpr double kMaxIndex = 1e9;
  auto index = [&](double v) { return int(std::clamp(v, 0.0, kMaxIndex)); };
  // With an extent of 48, a cache range of 100 to 500 gives first = floor(2.08) = 2 and last =
  // ceil(10.42) - 1 = 10. A child starting exactly at the range end is left out: an end of 480
  // gives last = 9. An infinite end has no last index, so the range stops at first + 1000.
  int first = index(std::floor(scrollOffset / ext));
  int last = std::isfinite(targetEnd) ? index(std::ceil(targetEnd / ext) - 1) : first + 1000;
  if (count > 0) {
    last = std::min(last, count - 1);
    first = std::min(first, count - 1);
  }
  // An empty cache range on a child boundary gives last = first - 1 (96 to 96 at extent 48: first
  // 2, last 1); this keeps one child in range.
  last = std::max(last, first);
  // Drop children outside [first, last].
  int lead = 0, trail = 0;
  for (auto& [i, ch] : children_) {
    if (i < first) ++lead;
    if (i > last) ++trail;
  }
  collectGarbage(lead, trail);
  BoxConstraints cc = c.asBoxConstraints(ext, ext);
  // Starting one below first makes trailing equal leading if not even the first child can be made.
  int reached = first - 1;
  for (int i = first; i <= last; ++i) {
    if (!addChildAt(i)) break;
    RenderBox* ch = childAt(i);
    ch->layout(cc, false);
    setLayoutOffset(ch, i * ext);
    reached = i;
  }
  bool ended = reached < last || (count > 0 && reached >= count - 1);
  double leading = first * ext, trailing = (reached + 1) * ext;
  // A known count gives the exact extent. With an unknown count (-1) the end is known only once a
  // child could not be made; until then ten more extents are added so there is room to scroll on:
  // 48 each with index 10 reached gives 528 + 480 = 1008.
  double maxScroll = count > 0 ? count * ext : (ended ? trailing : trailing + ext * 10);
  double paint = calculatePaintOffset(c, leading, trailing);
  double cache = calculateCacheOffset(c, leading, trailing);
  geometry = SliverGeometry::make(maxScroll, paint, maxScroll, {}, cache,
                                  trailing > c.scrollOffset + c.remainingPaintExtent || c.scrollOffset > 0);
  manager_->setDidUnderflow(trailing < c.scrollOffset + c.remainingPaintExtent);
  manager_->didFinishLayout();
}

void RenderSliverList::performLayout() {
  const auto& c = constraints();
  manager_->didStartLayout();
  double scrollOffset = c.scrollOffset + c.cacheOrigin;
  double targetEnd = scrollOffset + c.remainingCacheExtent;
  BoxConstraints cc = c.asBoxConstraints();
  auto extentOf = [&](RenderBox* b) { return paintExtentOf(b); };
  // Visible children only (kept-alive ones are skipped by position but stay in the map).
  for (auto* k : std::vector<const RenderBox*>(keptAliveHidden_.begin(), keptAliveHidden_.end())) (void)k;
  // With nothing built there is no offset to start from, so layout begins with child 0 at 0. At a
  // large scroll offset the forward pass then measures each child up to the target, and the ones
  // before the cache start are collected at the end.
  if (children_.empty()) {
    if (!addChildAt(0)) {
      geometry = {};
      manager_->didFinishLayout();
      return;
    }
    RenderBox* ch = childAt(0);
    ch->layout(cc, true);
    setLayoutOffset(ch, 0);
  }
  // Lay out the first shown child (kept-alive hidden ones do not count), then walk back until it
  // starts at or before the offset.
  RenderBox* first = nullptr;
  for (auto& [i, ch] : children_)
    if (!keptAliveHidden_.count(ch)) { first = ch; break; }
  // Only hidden kept-alive children are left: addChildAt takes the lowest one out of the hidden
  // set, and it serves as the anchor at its stored offset.
  if (!first) {
    int idx = children_.empty() ? 0 : children_.begin()->first;
    addChildAt(idx);
    first = childAt(idx);
    setLayoutOffset(first, layoutOffsetOf(first));
  }
  first->layout(cc, true);
  // Each earlier child is placed so that it ends where the current first one starts. For an offset
  // of 250 and a first child at 300, a previous child of 40 lands at 260, and one of 50 before it
  // at 210, which ends the walk.
  while (layoutOffsetOf(first) > scrollOffset && indexOf(first) > 0) {
    int idx = indexOf(first) - 1;
    if (!addChildAt(idx)) break;
    RenderBox* prev = childAt(idx);
    prev->layout(cc, true);
    double off = layoutOffsetOf(first) - extentOf(prev);
    setLayoutOffset(prev, off);
    first = prev;
    if (off < 0 && idx == 0) break;
  }
  // The first child must start at 0: otherwise the estimate was off; correct the scroll offset.
  if (indexOf(first) == 0 && std::abs(layoutOffsetOf(first)) > 1e-9) {
    // If child 0 landed at -12, all children move by +12 and 12 is reported as the correction, so
    // content and scroll offset shift together. The geometry carries no extents in this case, as
    // the pass stops here.
    double shift = -layoutOffsetOf(first);
    for (auto& [i, ch] : children_) setLayoutOffset(ch, layoutOffsetOf(ch) + shift);
    geometry = {};
    geometry.scrollOffsetCorrection = shift;
    manager_->didFinishLayout();
    return;
  }
  // Forward: lay out and place each following child until the target end.
  double end = layoutOffsetOf(first) + extentOf(first);
  RenderBox* cur = first;
  bool reachedEnd = false;
  int lastIdx = indexOf(first);
  // The second condition lets the count check run once even when the first child alone fills the
  // range; the check on end then stops before another child is made.
  while (end < targetEnd || cur == first) {
    int idx = indexOf(cur) + 1;
    if (manager_->childCount() >= 0 && idx >= manager_->childCount()) {
      reachedEnd = true;
      break;
    }
    if (end >= targetEnd) break;
    if (!addChildAt(idx)) {
      reachedEnd = true;
      break;
    }
    RenderBox* next = childAt(idx);
    next->layout(cc, true);
    setLayoutOffset(next, end);
    end += extentOf(next);
    cur = next;
    lastIdx = idx;
  }
  if (manager_->childCount() >= 0 && lastIdx >= manager_->childCount() - 1) reachedEnd = true;
  // Garbage: children wholly before the cache start (keeping `first` chain) and after the last.
  int lead = 0, trail = 0;
  for (auto& [i, ch] : children_) {
    if (i < indexOf(first)) ++lead;
    else if (i > lastIdx) ++trail;
  }
  // Leading children that end before the cache start go as well.
  int leadExtra = 0;
  // The search stops short of lastIdx, so at least one laid-out child survives. The comparison is
  // strict: a child ending exactly at the cache start stays.
  for (auto it = children_.find(indexOf(first)); it != children_.end() && it->first < lastIdx; ++it) {
    if (layoutOffsetOf(it->second) + extentOf(it->second) < scrollOffset) ++leadExtra;
    else break;
  }
  collectGarbage(lead + leadExtra, trail);
  if (children_.empty()) {
    geometry = {};
    manager_->didFinishLayout();
    return;
  }
  RenderBox* firstLeft = children_.begin()->second;
  double leading = layoutOffsetOf(firstLeft);
  // Once the last child is measured, end is the true extent; before that the manager has to
  // estimate it.
  double maxScroll = reachedEnd ? end
                                : manager_->estimateMaxScrollOffset(c, indexOf(firstLeft), lastIdx, leading, end);
  double paint = calculatePaintOffset(c, leading, end);
  double cache = calculateCacheOffset(c, leading, end);
  geometry = SliverGeometry::make(maxScroll, paint, maxScroll, {}, cache, end > c.scrollOffset + c.remainingPaintExtent || c.scrollOffset > 0);
  manager_->setDidUnderflow(end < c.scrollOffset + c.remainingPaintExtent);
  manager_->didFinishLayout();
}

std::unique_ptr<RenderObject> SliverList::createRenderObject(BuildContext& ctx) const {
  return std::make_unique<RenderSliverList>(managerOf(ctx));
}

std::unique_ptr<RenderObject> SliverFixedExtentList::createRenderObject(BuildContext& ctx) const {
  auto r = std::make_unique<RenderSliverFixedExtentList>(managerOf(ctx));
  r->setItemExtent(itemExtent);
  return r;
}

// setItemExtent ignores an equal value, so a rebuild with the same extent causes no layout.
void SliverFixedExtentList::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderSliverFixedExtentList&>(r).setItemExtent(itemExtent);
}

}  // namespace tk
