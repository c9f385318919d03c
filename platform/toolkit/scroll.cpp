/*
 * Implements scrolling from input to pixels. ScrollableState owns a ScrollPosition and feeds it
 * drags and wheel events; the position applies the physics, moves its offset and notifies, and the
 * listening RenderViewport lays out its slivers again. Each sliver turns constraints into a
 * geometry; lists and grids ask SliverMultiBoxElement for children by index while they lay out and
 * hand back those outside the cache area. The viewport then reports the content size to the
 * position, which may move the offset and cause another pass. Paging, keep-alive and the scrollbar
 * build on the same position.
 */
#include "platform/toolkit/scroll.h"
#include "platform/state/runtime.h"

namespace tk {

// ---------------------------------------------------------------- geometry

SliverGeometry SliverGeometry::make(double scrollExtent, double paintExtent, double maxPaintExtent,
                                    std::optional<double> layoutExtent, std::optional<double> cacheExtent, bool overflow) {
  // The defaults chain: the layout extent falls back to the paint extent and the cache extent to
  // the layout extent, so a sliver that takes as much room as it paints passes neither. Hits are
  // taken over the painted part.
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

// ---------------------------------------------------------------- RenderSliver

void RenderSliver::layout(const SliverConstraints& c, bool parentUsesSize) {
  // The first run counts as changed even if the constraints equal the default ones, because
  // hasConstraints_ is still false.
  bool changed = !hasConstraints_ || !(c == constraints_);
  if (!beginLayout(changed, parentUsesSize, false)) return;
  constraints_ = c;
  hasConstraints_ = true;
  // A correction left from the last pass would make the viewport shift its offset again, so it
  // goes before performLayout runs.
  geometry.scrollOffsetCorrection.reset();
  try {
    // An exception is reported and layout still ends through endLayout, so one failing sliver
    // keeps its last geometry and the viewport can go on with the others.
    performLayout();
  } catch (...) {
    ErrorReporter::reportCurrent("rendering", "during layout of " + describe());
  }
  if (owner()) owner()->stats.layouts++;
  endLayout();
}

Rect RenderSliver::paintBounds() const {
  return constraints_.axis() == Axis::vertical ? Rect::fromLTWH(0, 0, constraints_.crossAxisExtent, geometry.paintExtent)
                                               : Rect::fromLTWH(0, 0, geometry.paintExtent, constraints_.crossAxisExtent);
}

// m runs along the main axis and c across it, both from the sliver's own corner. The ranges are
// half open, so a point on the border of two slivers belongs to the later one. Children are asked
// first and the sliver is added after them, which puts the deepest target first in the result.
bool RenderSliver::hitTest(HitTestResult& r, double m, double c) {
  if (m >= 0 && m < geometry.hitTestExtent && c >= 0 && c < constraints_.crossAxisExtent) {
    if (hitTestChildren(r, m, c) || hitTestSelf(m, c)) {
      r.add(this);
      return true;
    }
  }
  return false;
}

// The part of the stretch from..to that lies in the visible window. With a scroll offset of 100
// and 300 left to paint the window is 100..400: a stretch of 0..250 gives 150, and 500..600 clamps
// to 400 on both ends and gives 0.
double RenderSliver::calculatePaintOffset(const SliverConstraints& c, double from, double to) const {
  double a = c.scrollOffset, b = c.scrollOffset + c.remainingPaintExtent;
  return std::clamp(std::clamp(to, a, b) - std::clamp(from, a, b), 0.0, c.remainingPaintExtent);
}
// The same cut for the cache window, which starts ahead of the scroll offset because cacheOrigin
// is zero or negative.
double RenderSliver::calculateCacheOffset(const SliverConstraints& c, double from, double to) const {
  double a = c.scrollOffset + c.cacheOrigin, b = c.scrollOffset + c.remainingCacheExtent;
  return std::clamp(std::clamp(to, a, b) - std::clamp(from, a, b), 0.0, c.remainingCacheExtent);
}

// Turns a main axis position into an x/y offset. Reversed directions measure from the far edge:
// with direction up, a paint extent of 300, a position of 20 and a child 50 tall, the child lands
// at y = 230.
Offset RenderSliver::childPaintOffset(const RenderBox* child, double mainPos) const {
  double ext = constraints_.axis() == Axis::vertical ? child->size.height : child->size.width;
  switch (constraints_.axisDirection) {
    case AxisDirection::down: return {0, mainPos};
    case AxisDirection::right: return {mainPos, 0};
    case AxisDirection::up: return {0, geometry.paintExtent - mainPos - ext};
    case AxisDirection::left: return {geometry.paintExtent - mainPos - ext, 0};
  }
  return {};
}

void RenderSliver::applyPaintTransform(const RenderObject* child, QTransform& t) const {
  if (auto* b = dynamic_cast<const RenderBox*>(child)) {
    Offset o = childPaintOffset(b, childMainAxisPosition(child));
    // Only a grid places children across the main axis; the other slivers leave them at 0 there.
    if (auto* g = dynamic_cast<const RenderSliverGrid*>(this)) {
      double x = g->childCrossAxisPosition(b);
      o = constraints_.axis() == Axis::vertical ? Offset(x, o.dy) : Offset(o.dx, x);
    }
    // The translation is multiplied in from the left, so a point in the child is shifted first and
    // then mapped by what t already holds.
    t = QTransform::fromTranslate(o.dx, o.dy) * t;
  }
}

QString RenderSliver::describe() const {
  return RenderObject::describe() + QString(" scrollExtent=%1 paintExtent=%2").arg(geometry.scrollExtent).arg(geometry.paintExtent);
}

// ---------------------------------------------------------------- adapter and padding

void RenderSliverToBoxAdapter::setRenderChildren(const std::vector<RenderObject*>& c) {
  // Takes one child: the first entry counts, and an entry that is not a box is treated as no
  // child. The same child again returns early and is neither dropped nor adopted a second time.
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
  // The adapter measures its whole child, however little of it shows. A child of 500 at scroll
  // offset 200 with 400 left to paint reports a scroll extent of 500, paints 300 and counts as
  // overflowing, since its start is cut off.
  geometry = SliverGeometry::make(ext, paint, ext, {}, calculateCacheOffset(c, 0, ext), ext > c.remainingPaintExtent || c.scrollOffset > 0);
}
void RenderSliverToBoxAdapter::paint(PaintingContext& ctx, Offset offset) {
  if (child_ && geometry.visible) ctx.paintChild(child_, offset + childPaintOffset(child_, childMainAxisPosition(child_)));
}
bool RenderSliverToBoxAdapter::hitTestChildren(HitTestResult& r, double m, double c) {
  if (!child_) return false;
  bool vertical = constraints().axis() == Axis::vertical;
  // The sliver protocol passes main and cross positions; the box child wants x and y, so they are
  // swapped back by axis before its offset is taken off.
  Offset p = vertical ? Offset(c, m) : Offset(m, c);
  Offset o = childPaintOffset(child_, childMainAxisPosition(child_));
  return r.addWithPaintOffset(o, p, [this](HitTestResult& rr, Offset pp) { return child_->hitTest(rr, pp); });
}

// Paint extent and layout extent part ways here. A header of 60 at scroll offset 20 paints 60 but
// takes up only 40, and from offset 60 on it takes up 0, so the next sliver starts at the leading
// edge beneath it. This relies on the viewport painting earlier slivers last.
void RenderSliverPinnedHeader::performLayout() {
  const auto& c = constraints();
  RenderBox* ch = child();
  if (!ch) {
    geometry = {};
    return;
  }
  ch->layout(c.asBoxConstraints(), true);
  double ext = c.axis() == Axis::vertical ? ch->size.height : ch->size.width;
  double paint = std::min(ext, c.remainingPaintExtent);
  // It scrolls away from the layout but keeps painting (and taking hits) at the leading edge.
  double layout = std::clamp(ext - c.scrollOffset, 0.0, paint);
  geometry = SliverGeometry::make(ext, paint, ext, layout, std::min(ext, c.remainingCacheExtent), true);
  geometry.maxScrollObstructionExtent = ext;
}

void RenderSliverPadding::setRenderChildren(const std::vector<RenderObject*>& c) {
  // As in the box adapter, but the child must itself be a sliver; anything else counts as no
  // child.
  auto* s = c.empty() ? nullptr : dynamic_cast<RenderSliver*>(c.front());
  if (s == child_) return;
  if (child_) dropChild(child_);
  child_ = s;
  if (child_) adoptChild(child_);
}
double RenderSliverPadding::before() const { return constraints().axis() == Axis::vertical ? padding.top : padding.left; }
double RenderSliverPadding::after() const { return constraints().axis() == Axis::vertical ? padding.bottom : padding.right; }
void RenderSliverPadding::performLayout() {
  const auto& c = constraints();
  double b = before(), a = after(), total = a + b;
  double cross = c.axis() == Axis::vertical ? padding.horizontal() : padding.vertical();
  // Without a child the padding is still scrollable room of its own, before and after added up.
  if (!child_) {
    double paint = calculatePaintOffset(c, 0, total);
    geometry = SliverGeometry::make(total, paint, total, {}, calculateCacheOffset(c, 0, total));
    return;
  }
  // The child gets the constraints as if the leading padding were a sliver in front of it: the
  // padding uses up scroll offset, paint room and cache room first, and the child gets the rest.
  double beforePaint = calculatePaintOffset(c, 0, b);
  SliverConstraints cc = c;
  // With a leading padding of 20, scroll offset 30 reaches the child as 10, while offset 5 reaches
  // it as 0, since the padding is not yet used up.
  cc.scrollOffset = std::max(0.0, c.scrollOffset - b);
  cc.cacheOrigin = std::min(0.0, c.cacheOrigin + b);
  cc.overlap = 0;
  cc.remainingPaintExtent = c.remainingPaintExtent - beforePaint;
  cc.remainingCacheExtent = c.remainingCacheExtent - calculateCacheOffset(c, 0, b);
  cc.crossAxisExtent = std::max(0.0, c.crossAxisExtent - cross);
  cc.precedingScrollExtent = b + c.precedingScrollExtent;
  child_->layout(cc, true);
  const auto& g = child_->geometry;
  // The child asks for another pass at a shifted offset. Its other numbers do not count, so only
  // the correction is passed up and the viewport starts over.
  if (g.scrollOffsetCorrection) {
    geometry = {};
    geometry.scrollOffsetCorrection = g.scrollOffsetCorrection;
    return;
  }
  // The trailing padding lies behind the child's scroll extent, so its visible part is cut from
  // that stretch and not from the end of what the child painted.
  double afterPaint = calculatePaintOffset(c, b + g.scrollExtent, total + g.scrollExtent);
  // The larger of the two keeps a child that paints past its layout extent, such as a pinned
  // header, from being cut short by the padding; the sum still stays within the room given.
  double paint = std::min(c.remainingPaintExtent, beforePaint + std::max(g.paintExtent, g.layoutExtent + afterPaint));
  geometry = SliverGeometry::make(total + g.scrollExtent, paint, total + g.maxPaintExtent,
                                  std::min(beforePaint + g.layoutExtent + afterPaint, paint),
                                  std::min(c.remainingCacheExtent, calculateCacheOffset(c, 0, b) + g.cacheExtent + calculateCacheOffset(c, b + g.scrollExtent, total + g.scrollExtent)),
                                  g.hasVisualOverflow);
}
// The child starts where the visible part of the leading padding ends: a padding of 20 gives 15 at
// scroll offset 5, and 0 from offset 20 on.
double RenderSliverPadding::childMainAxisPosition(const RenderObject*) const {
  return calculatePaintOffset(constraints(), 0, before());
}
void RenderSliverPadding::applyPaintTransform(const RenderObject*, QTransform& t) const {
  double m = childMainAxisPosition(nullptr);
  double cr = constraints().axis() == Axis::vertical ? padding.left : padding.top;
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
  double cr = constraints().axis() == Axis::vertical ? padding.left : padding.top;
  return child_->hitTest(r, m - childMainAxisPosition(child_), c - cr);
}

// ---------------------------------------------------------------- multi-box adaptor

double RenderSliverBoxChildManager::estimateMaxScrollOffset(const SliverConstraints&, int first, int last, double leading,
                                                            double trailing) {
  // Guesses the full length from the average of the laid-out children. If 0..9 of 100 end at 500,
  // the average is 50 and the result 500 + 90 * 50 = 5000. With an unknown (negative) count, or
  // once the last child is included, the known end is the answer.
  int count = childCount();
  if (count < 0) return trailing;
  if (last >= count - 1) return trailing;
  double avg = (trailing - leading) / double(last - first + 1);
  return trailing + avg * double(count - last - 1);
}

// The children outlive this sliver, so it takes back the parent data that holds their index and
// offset in it.
RenderSliverMultiBoxAdaptor::~RenderSliverMultiBoxAdaptor() {
  for (auto& [i, c] : children_) {
    c->parentData.reset();
  }
}

// One child per index: another child at that index is dropped, and a child that still hangs under
// another parent is removed there first, so that it never has two parents.
void RenderSliverMultiBoxAdaptor::insertChild(RenderBox* child, int index) {
  auto it = children_.find(index);
  if (it != children_.end()) {
    if (it->second == child) return;
    dropChild(it->second);
  }
  if (child->parent() && child->parent() != this) child->parent()->removeRenderChild(child);
  children_[index] = child;
  adoptChild(child);
  // Written after adoptChild, since the cast needs the child to carry this sliver's parent data by
  // then.
  static_cast<SliverChildParentData*>(child->parentData.get())->index = index;
}

void RenderSliverMultiBoxAdaptor::removeRenderChild(RenderObject* c) {
  // Looks the child up by pointer, not by its stored index, and clears it from both the map and
  // the hidden set; a stale pointer in the set would hide whatever is later allocated at that
  // address.
  for (auto it = children_.begin(); it != children_.end(); ++it)
    if (it->second == c) {
      keptAliveHidden_.erase(it->second);
      children_.erase(it);
      dropChild(c);
      return;
    }
}

RenderBox* RenderSliverMultiBoxAdaptor::childAt(int index) const {
  auto it = children_.find(index);
  return it == children_.end() ? nullptr : it->second;
}

// Makes sure there is a child at the index. One that was kept alive out of view is simply shown
// again; otherwise the manager builds it and inserts it into children_ from within createChild,
// which is why the map is looked up again. False means there is no such child, and the layout
// loops stop there.
bool RenderSliverMultiBoxAdaptor::addChildAt(int index) {
  if (childAt(index)) {
    keptAliveHidden_.erase(childAt(index));
    return true;
  }
  return manager->createChild(index) && childAt(index);
}

// Measured from the visible start of the sliver, so a child that is partly scrolled off has a
// negative position.
double RenderSliverMultiBoxAdaptor::childMainAxisPosition(const RenderObject* child) const {
  return layoutOffsetOf(static_cast<const RenderBox*>(child)) - constraints().scrollOffset;
}
double RenderSliverMultiBoxAdaptor::childScrollOffset(const RenderObject* child) const {
  return layoutOffsetOf(static_cast<const RenderBox*>(child));
}
double RenderSliverMultiBoxAdaptor::paintExtentOf(const RenderBox* c) const {
  return constraints().axis() == Axis::vertical ? c->size.height : c->size.width;
}
// Kept-alive children stay in the map with an offset from an earlier layout, so they are excluded
// by name and not by position. For the others some part must fall within the painted extent.
bool RenderSliverMultiBoxAdaptor::isVisibleChild(const RenderBox* c) const {
  if (keptAliveHidden_.count(c) || !c->hasSize()) return false;
  double m = childMainAxisPosition(c);
  return m + paintExtentOf(c) > 0 && m < geometry.paintExtent;
}

// Takes counts from the two ends of the index order. Kept-alive children are hidden, not removed;
// they stay in the map and so count again among the leading or trailing children of the next
// layout.
void RenderSliverMultiBoxAdaptor::collectGarbage(int leading, int trailing) {
  auto drop = [this](RenderBox* c) {
    auto* cfg = c->configAs<KeepAliveConfig>();
    if (cfg && cfg->keepAlive) {
      keptAliveHidden_.insert(c);
      return;
    }
    // Removing a child changes the tree in the middle of layout, so it has to happen inside a
    // layout callback.
    invokeLayoutCallback([&] { manager->removeChild(c); });
  };
  // The children are collected before any is dropped, since each removal erases from the map being
  // walked.
  std::vector<RenderBox*> lead, trail;
  auto it = children_.begin();
  for (int i = 0; i < leading && it != children_.end(); ++i, ++it) lead.push_back(it->second);
  auto rit = children_.rbegin();
  for (int i = 0; i < trailing && rit != children_.rend(); ++i, ++rit) trail.push_back(rit->second);
  for (auto* c : lead) drop(c);
  for (auto* c : trail) drop(c);
}

void RenderSliverMultiBoxAdaptor::paint(PaintingContext& ctx, Offset offset) {
  for (auto& [i, c] : children_) {
    if (!isVisibleChild(c)) continue;
    QTransform t;
    applyPaintTransform(c, t);
    ctx.paintChild(c, offset + Offset(t.dx(), t.dy()));
  }
}

bool RenderSliverMultiBoxAdaptor::hitTestChildren(HitTestResult& r, double m, double cr) {
  bool vertical = constraints().axis() == Axis::vertical;
  // Highest index first, the opposite of the paint order, so where children overlap the one on top
  // takes the hit.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    RenderBox* c = it->second;
    if (!isVisibleChild(c)) continue;
    Offset o = childPaintOffset(c, childMainAxisPosition(c));
    if (auto* g = dynamic_cast<RenderSliverGrid*>(this)) {
      double x = g->childCrossAxisPosition(c);
      o = vertical ? Offset(x, o.dy) : Offset(o.dx, x);
    }
    Offset p = vertical ? Offset(cr, m) : Offset(m, cr);
    if (r.addWithPaintOffset(o, p, [c](HitTestResult& rr, Offset pp) { return c->hitTest(rr, pp); })) return true;
  }
  return false;
}

// With a known extent the shown indices come from a division, so no child ahead of the window is
// ever built or measured. This makes a jump far down a long list as cheap as a small step.
void RenderSliverFixedExtentList::performLayout() {
  const auto& c = constraints();
  manager->didStartLayout();
  double ext = itemExtent;
  double scrollOffset = c.scrollOffset + c.cacheOrigin;
  double targetEnd = scrollOffset + c.remainingCacheExtent;
  int count = manager->childCount();
  // An empty list or an extent of 0 or less gives up its children and takes no room; the early
  // return also keeps the divisions below away from 0.
  if (count == 0 || ext <= 0) {
    collectGarbage(int(children_.size()), 0);
    geometry = {};
    manager->didFinishLayout();
    return;
  }
  // Indexes as doubles first: an offset far beyond the content (a reversed list opening at its
  // far end) must not overflow int.
  constexpr double kMaxIndex = 1e9;
  auto index = [&](double v) { return int(std::clamp(v, 0.0, kMaxIndex)); };
  // With items of 50, a cache start of 120 and 300 of cache room, first is 2 and last is ceil(420
  // / 50) - 1 = 8, whose item covers 400..450. An unbounded end would ask for endless items, so it
  // stops 1000 after the first.
  int first = index(std::floor(scrollOffset / ext));
  int last = std::isfinite(targetEnd) ? index(std::ceil(targetEnd / ext) - 1) : first + 1000;
  // Clamping first as well means that an offset past the end still lays out the last item.
  if (count > 0) {
    last = std::min(last, count - 1);
    first = std::min(first, count - 1);
  }
  last = std::max(last, first);
  // Drop children outside [first, last].
  int lead = 0, trail = 0;
  for (auto& [i, ch] : children_) {
    if (i < first) ++lead;
    if (i > last) ++trail;
  }
  collectGarbage(lead, trail);
  BoxConstraints cc = c.asBoxConstraints(ext, ext);
  // Tracks the last index that was really built, since the manager may run out before last, above
  // all when the count is unknown.
  int reached = first - 1;
  for (int i = first; i <= last; ++i) {
    if (!addChildAt(i)) break;
    RenderBox* ch = childAt(i);
    // The constraints fix the main extent, so the child's size is not needed and the list does not
    // ask to depend on it.
    ch->layout(cc, false);
    setLayoutOffset(ch, i * ext);
    reached = i;
  }
  bool ended = reached < last || (count > 0 && reached >= count - 1);
  double leading = first * ext, trailing = (reached + 1) * ext;
  // With an unknown count and more items to come, ten extra extents are added so that scrolling
  // can go on; the length becomes exact once the manager runs out.
  double maxScroll = count > 0 ? count * ext : (ended ? trailing : trailing + ext * 10);
  double paint = calculatePaintOffset(c, leading, trailing);
  double cache = calculateCacheOffset(c, leading, trailing);
  geometry = SliverGeometry::make(maxScroll, paint, maxScroll, {}, cache,
                                  trailing > c.scrollOffset + c.remainingPaintExtent || c.scrollOffset > 0);
  manager->setDidUnderflow(trailing < c.scrollOffset + c.remainingPaintExtent);
  manager->didFinishLayout();
}

// Children have unknown sizes, so positions are found by measuring outwards from one that is
// already placed. The pass picks a shown child, walks back to the cache start, walks forward to
// the cache end, and then drops what lies outside. Offsets from the last layout are the anchor, so
// they must survive between passes.
void RenderSliverList::performLayout() {
  const auto& c = constraints();
  manager->didStartLayout();
  double scrollOffset = c.scrollOffset + c.cacheOrigin;
  double targetEnd = scrollOffset + c.remainingCacheExtent;
  BoxConstraints cc = c.asBoxConstraints();
  auto extentOf = [&](RenderBox* b) { return paintExtentOf(b); };
  // Visible children only (kept-alive ones are skipped by position but stay in the map).
  for (auto* k : std::vector<const RenderBox*>(keptAliveHidden_.begin(), keptAliveHidden_.end())) (void)k;
  // With nothing to anchor on, the list starts at item 0 and offset 0 and walks forward from
  // there. If even that item cannot be built, the list is empty.
  if (children_.empty()) {
    if (!addChildAt(0)) {
      geometry = {};
      manager->didFinishLayout();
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
  // All remaining children are hidden ones, so the one with the lowest index is shown again to
  // serve as the anchor.
  if (!first) {
    int idx = children_.empty() ? 0 : children_.begin()->first;
    addChildAt(idx);
    first = childAt(idx);
    setLayoutOffset(first, layoutOffsetOf(first));
  }
  first->layout(cc, true);
  // Each step back builds the item before and places it so that it ends where the current first
  // one starts. The offsets are relative to the anchor, so they can go below 0 when earlier items
  // turn out larger than they were when last measured.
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
    // If item 0 ends up at -30, all offsets move by 30 and the viewport is asked to move its
    // scroll offset by 30 too. The rows then keep their place on screen while the start of the
    // list is back at 0. No geometry is given, as this pass is repeated.
    double shift = -layoutOffsetOf(first);
    for (auto& [i, ch] : children_) setLayoutOffset(ch, layoutOffsetOf(ch) + shift);
    geometry = {};
    geometry.scrollOffsetCorrection = shift;
    manager->didFinishLayout();
    return;
  }
  // Forward: lay out and place each following child until the target end.
  double end = layoutOffsetOf(first) + extentOf(first);
  RenderBox* cur = first;
  bool reachedEnd = false;
  int lastIdx = indexOf(first);
  // The second condition lets the loop run once even if the first child already fills the window,
  // so that a single last item is still noticed as the end.
  while (end < targetEnd || cur == first) {
    int idx = indexOf(cur) + 1;
    if (manager->childCount() >= 0 && idx >= manager->childCount()) {
      reachedEnd = true;
      break;
    }
    if (end >= targetEnd) break;
    // A failed build marks the end when the count is unknown or larger than what the builder
    // gives.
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
  // The loop may also stop because the window filled up exactly at the last item, which reaches
  // the end without having noticed it.
  if (manager->childCount() >= 0 && lastIdx >= manager->childCount() - 1) reachedEnd = true;
  // Garbage: children wholly before the cache start (keeping `first` chain) and after the last.
  int lead = 0, trail = 0;
  for (auto& [i, ch] : children_) {
    if (i < indexOf(first)) ++lead;
    else if (i > lastIdx) ++trail;
  }
  // Leading children that end before the cache start go as well.
  int leadExtra = 0;
  // Stops short of lastIdx, so at least the last child stays as the anchor for the next layout.
  for (auto it = children_.find(indexOf(first)); it != children_.end() && it->first < lastIdx; ++it) {
    if (layoutOffsetOf(it->second) + extentOf(it->second) < scrollOffset) ++leadExtra;
    else break;
  }
  collectGarbage(lead + leadExtra, trail);
  if (children_.empty()) {
    geometry = {};
    manager->didFinishLayout();
    return;
  }
  RenderBox* firstLeft = children_.begin()->second;
  double leading = layoutOffsetOf(firstLeft);
  // Exact once the last item is placed; until then an estimate, which is why the scroll range of a
  // list with uneven rows can change while scrolling.
  double maxScroll = reachedEnd ? end
                                : manager->estimateMaxScrollOffset(c, indexOf(firstLeft), lastIdx, leading, end);
  double paint = calculatePaintOffset(c, leading, end);
  double cache = calculateCacheOffset(c, leading, end);
  geometry = SliverGeometry::make(maxScroll, paint, maxScroll, {}, cache, end > c.scrollOffset + c.remainingPaintExtent || c.scrollOffset > 0);
  manager->setDidUnderflow(end < c.scrollOffset + c.remainingPaintExtent);
  manager->didFinishLayout();
}

// Tiles have equal sizes, so rows and columns follow from the index alone: index / cols is the row
// and index % cols the column.
void RenderSliverGrid::performLayout() {
  const auto& c = constraints();
  manager->didStartLayout();
  double cross = c.crossAxisExtent;
  // A fixed column count wins; otherwise there are as many columns as it takes to keep tiles
  // within the maximum. For a width of 400, a maximum of 150 and a spacing of 10, ceil(410 / 160)
  // gives 3 columns, and each tile is (400 - 20) / 3, about 126.7 wide.
  int cols = crossAxisCount > 0 ? crossAxisCount
                                : std::max(1, int(std::ceil((cross + crossAxisSpacing) / (maxCrossAxisExtent + crossAxisSpacing))));
  double tileCross = std::max(0.0, (cross - crossAxisSpacing * (cols - 1)) / cols);
  double tileMain = mainAxisExtent.value_or(tileCross / std::max(1e-6, childAspectRatio));
  // The distance from one row start to the next, spacing included.
  double stride = tileMain + mainAxisSpacing;
  double scrollOffset = c.scrollOffset + c.cacheOrigin;
  double targetEnd = scrollOffset + c.remainingCacheExtent;
  int count = manager->childCount();
  // No int overflow for an offset far beyond the content.
  auto row = [cols](double v) { return int(std::clamp(v, 0.0, 1e9 / std::max(1, cols))); };
  int firstRow = row(std::floor(scrollOffset / stride));
  int lastRow = row(std::ceil(targetEnd / stride));
  // Whole rows are built, from the first tile of the first row to the last tile of the last row; a
  // known count then cuts the final row short.
  int first = firstRow * cols, last = (lastRow + 1) * cols - 1;
  if (count >= 0) last = std::min(last, count - 1);
  // Also reached when the offset lies beyond the last row, in which case no tile is left to show.
  if (count == 0 || first > last) {
    collectGarbage(int(children_.size()), 0);
    geometry = {};
    manager->didFinishLayout();
    return;
  }
  int lead = 0, trail = 0;
  for (auto& [i, ch] : children_) {
    if (i < first) ++lead;
    if (i > last) ++trail;
  }
  collectGarbage(lead, trail);
  int reached = first - 1;
  for (int i = first; i <= last; ++i) {
    if (!addChildAt(i)) break;
    RenderBox* ch = childAt(i);
    BoxConstraints cc = c.axis() == Axis::vertical ? BoxConstraints::tight({tileCross, tileMain}) : BoxConstraints::tight({tileMain, tileCross});
    ch->layout(cc, false);
    // The integer division gives all tiles of a row the same offset.
    setLayoutOffset(ch, (i / cols) * stride);
    reached = i;
  }
  // With a known count the division rounds up, so 7 tiles in 3 columns make 3 rows. With an
  // unknown one there is a row more than was reached: tile 11 sits in row 3, so 5 rows are
  // assumed.
  int rows = count >= 0 ? (count + cols - 1) / cols : reached / cols + 2;
  // The last row has no spacing after it: 3 rows with a stride of 100 and a spacing of 10 are 290
  // long.
  double maxScroll = std::max(0.0, rows * stride - mainAxisSpacing);
  double leading = firstRow * stride, trailing = std::min(maxScroll, (reached / cols + 1) * stride);
  geometry = SliverGeometry::make(maxScroll, calculatePaintOffset(c, leading, trailing), maxScroll, {},
                                  calculateCacheOffset(c, leading, trailing), true);
  manager->didFinishLayout();
}
// Repeats the column arithmetic of performLayout, as only the main offset is stored per child.
// Both places must stay the same, or tiles would be painted and hit beside where they were laid
// out.
double RenderSliverGrid::childCrossAxisPosition(const RenderBox* ch) const {
  double cross = constraints().crossAxisExtent;
  int cols = crossAxisCount > 0 ? crossAxisCount
                                : std::max(1, int(std::ceil((cross + crossAxisSpacing) / (maxCrossAxisExtent + crossAxisSpacing))));
  double tileCross = std::max(0.0, (cross - crossAxisSpacing * (cols - 1)) / cols);
  return (indexOf(ch) % cols) * (tileCross + crossAxisSpacing);
}

// ---------------------------------------------------------------- physics

bool ScrollPhysics::shouldAcceptUserOffset(const ScrollPosition& p) const {
  // Never wins over always; with neither set, the user can scroll only if there is a range to
  // scroll through.
  if (neverScrollable) return false;
  return alwaysScrollable || p.minScrollExtent() != p.maxScrollExtent();
}
// Returns the part of a move to v that is refused, signed like the move. From 90 with a maximum of
// 100, a move to 130 gives 30 and the position stops at 100. At or past an edge a further move
// outwards is refused whole, while a move back inwards gives 0 and goes through.
double ScrollPhysics::applyBoundaryConditions(const ScrollPosition& p, double v) const {
  double px = p.pixels(), mn = p.minScrollExtent(), mx = p.maxScrollExtent();
  if (v < px && px <= mn) return v - px;
  if (mx <= px && px < v) return v - px;
  if (v < mn && mn < px) return v - mn;
  if (px < mx && mx < v) return v - mx;
  return 0;
}
// Chooses how to go on when the finger lifts; null means stay put. Outside the range it eases back
// to the nearest edge in 0.2 s, whatever the velocity. Inside, a slow release or a fling against
// an edge already reached gives null, and anything else becomes a decelerating fling with its
// velocity capped.
SimulationPtr ScrollPhysics::createBallisticSimulation(const ScrollPosition& p, double v) const {
  if (neverScrollable) return nullptr;
  double px = p.pixels();
  if (px < p.minScrollExtent() || px > p.maxScrollExtent()) {
    double target = std::clamp(px, p.minScrollExtent(), p.maxScrollExtent());
    return std::make_shared<InterpolationSimulation>(px, target, 0.2, curves::easeOut);
  }
  if (std::abs(v) < minFlingVelocity) return nullptr;
  if ((v > 0 && px >= p.maxScrollExtent()) || (v < 0 && px <= p.minScrollExtent())) return nullptr;
  return std::make_shared<ClampingScrollSimulation>(px, std::clamp(v, -maxFlingVelocity, maxFlingVelocity));
}
double ScrollPhysics::adjustPositionForNewDimensions(const ScrollPosition& p, double old) const {
  // std::clamp needs its upper bound to be no less than the lower one, hence the inner max.
  return std::clamp(old, p.minScrollExtent(), std::max(p.minScrollExtent(), p.maxScrollExtent()));
}
namespace {
// Settles on whole pages: a release always aims for a page boundary and never for a point in
// between.
class PagePhysics : public ScrollPhysics {
 public:
  SimulationPtr createBallisticSimulation(const ScrollPosition& p, double v) const override {
    double page = std::max(1.0, p.viewportDimension());
    double cur = p.pixels() / page;
    // With pages of 400 and an offset of 500 the page is 1.25: a fling forward aims for 2, a fling
    // back for 1, and a slow release rounds to 1. From exactly page 1 the same formulas give 2 and
    // 0, so a fling moves one page at most.
    double target = std::abs(v) >= minFlingVelocity ? (v > 0 ? std::floor(cur) + 1 : std::ceil(cur) - 1) : std::round(cur);
    double to = std::clamp(target * page, p.minScrollExtent(), p.maxScrollExtent());
    if (std::abs(to - p.pixels()) < tolerance.distance) return nullptr;
    // A ratio of 1.1 is just above critical, so the page does not swing back and forth, and the
    // snap flag makes it end on the exact boundary.
    return std::make_shared<SpringSimulation>(SpringDescription::withDampingRatio(0.5, 100, 1.1), p.pixels(), to, v, tolerance, true);
  }
};
}  // namespace
PhysicsPtr clampingPhysics() {
  // One shared object per kind. ScrollableState compares physics by pointer, and a new object on
  // each rebuild would make it replace its position every time.
  static PhysicsPtr p = std::make_shared<ScrollPhysics>();
  return p;
}
PhysicsPtr neverScrollablePhysics() {
  static PhysicsPtr p = [] { auto x = std::make_shared<ScrollPhysics>(); x->neverScrollable = true; return x; }();
  return p;
}
PhysicsPtr alwaysScrollablePhysics() {
  static PhysicsPtr p = [] { auto x = std::make_shared<ScrollPhysics>(); x->alwaysScrollable = true; return x; }();
  return p;
}
PhysicsPtr pageScrollPhysics() {
  static PhysicsPtr p = std::make_shared<PagePhysics>();
  return p;
}

// ---------------------------------------------------------------- position

ScrollPosition::ScrollPosition(PhysicsPtr ph, double initial)
    : physics(ph ? std::move(ph) : clampingPhysics()), pixels_(initial), ticker_([this](Duration e) { tick(e); }) {}
ScrollPosition::~ScrollPosition() { ticker_.dispose(); }

// Answers true when nothing changed. A new size sets corrected_, which makes the next
// applyContentDimensions check the offset even if the scroll range comes out the same.
bool ScrollPosition::applyViewportDimension(double v) {
  if (hasViewport_ && v == viewport_) return true;
  viewport_ = v;
  hasViewport_ = true;
  corrected_ = true;
  return false;
}

// Answers false when it had to move the offset, which tells the viewport to lay out once more. If
// the range shrinks from 500 to 300 while resting at 450, the offset becomes 300. During a drag or
// an animation the offset is left alone, as the physics deals with the edges on the next move.
bool ScrollPosition::applyContentDimensions(double mn, double mx) {
  bool changed = !hasContent_ || std::abs(mn - min_) > 1e-9 || std::abs(mx - max_) > 1e-9 || corrected_;
  if (!changed) return true;
  min_ = mn;
  max_ = mx;
  hasContent_ = true;
  corrected_ = false;
  if (activity_ == ScrollActivity::idle || activity_ == ScrollActivity::hold) {
    double adj = physics->adjustPositionForNewDimensions(*this, pixels_);
    if (adj != pixels_) {
      // Written directly and not through setPixels: this runs within the viewport's layout, and
      // the listeners would mark that same viewport for layout.
      pixels_ = adj;
      return false;
    }
  }
  return true;
}

void ScrollPosition::correctForNewDimensions() {
  double adj = physics->adjustPositionForNewDimensions(*this, pixels_);
  if (adj != pixels_) setPixels(adj);
}

template <class N>
void ScrollPosition::send(N n) {
  // Without a mounted context there is nowhere to send from and the notification is dropped. The
  // metrics are filled in here, so they show the offset as it is after the change.
  if (!notificationContext || !notificationContext->mounted()) return;
  n.metrics = metrics();
  n.dispatch(*notificationContext);
}

// The way in for moves that obey the physics. The refused part is taken off, the rest is applied
// and announced, and the refusal is then reported as overscroll and returned. A caller such as
// tick uses a result other than 0 to see that an edge was hit.
double ScrollPosition::setPixels(double v) {
  if (v == pixels_) return 0;
  double over = physics->applyBoundaryConditions(*this, v);
  double nv = v - over;
  double delta = nv - pixels_;
  if (delta != 0) {
    pixels_ = nv;
    didUpdate(delta);
  }
  if (over != 0) {
    OverscrollNotification o;
    o.overscroll = over;
    send(o);
  }
  return over;
}

void ScrollPosition::didUpdate(double delta) {
  // Listeners come before the notification, so the viewport is already marked for layout when
  // handlers further up the tree react.
  notifyListeners();
  ScrollUpdateNotification u;
  u.scrollDelta = delta;
  send(u);
}

// All changes of activity pass through here, which keeps start and end notifications paired: they
// go out only on the step from or to idle, so going from a drag to a fling sends neither.
void ScrollPosition::beginActivity(ScrollActivity a) {
  bool wasScrolling = activity_ != ScrollActivity::idle;
  // These two run on the ticker. It has to stop and its simulation has to go before another
  // activity takes over, or the old motion would keep moving the offset.
  if (activity_ == ScrollActivity::ballistic || activity_ == ScrollActivity::driven) {
    ticker_.stop(true);
    sim_.reset();
  }
  activity_ = a;
  bool scrolling = a != ScrollActivity::idle;
  if (scrolling && !wasScrolling) send(ScrollStartNotification{});
  if (!scrolling && wasScrolling) send(ScrollEndNotification{});
  // Holding counts as an activity for the notifications but not as movement for this notifier.
  isScrollingNotifier.setValue(scrolling && a != ScrollActivity::hold);
}

void ScrollPosition::goIdle() {
  ticker_.stop(false);
  sim_.reset();
  beginActivity(ScrollActivity::idle);
  if (userDirection_ != ScrollDirection::idle) {
    userDirection_ = ScrollDirection::idle;
    UserScrollNotification u;
    u.direction = userDirection_;
    send(u);
  }
  // The future of animateTo is taken out before it is completed, so that a continuation that
  // starts a new animation finds driven_ free and its own future is not overwritten.
  auto f = driven_;
  driven_ = Future<bool>();
  f.complete(true);
}

void ScrollPosition::hold() { beginActivity(ScrollActivity::hold); }

// Places the offset at v as given, with no check against the edges, so callers clamp first if they
// need to. Any motion ends before, and a jump to the current offset sends no notification of its
// own.
void ScrollPosition::jumpTo(double v) {
  goIdle();
  if (v == pixels_) return;
  double old = pixels_;
  send(ScrollStartNotification{});
  pixels_ = v;
  didUpdate(v - old);
  send(ScrollEndNotification{});
}

Future<bool> ScrollPosition::animateTo(double to, Duration d, CurvePtr curve) {
  // With no time or hardly any distance to cover there is nothing to animate, so it jumps and
  // returns a future that is already complete.
  if (d.count() <= 0 || std::abs(to - pixels_) < physics->tolerance.distance) {
    jumpTo(to);
    Future<bool> f;
    f.complete(true);
    return f;
  }
  // Has to come before sim_ is set, since it clears the simulation of a run it replaces. The new
  // one starts at the current offset, so taking over from a running animation causes no jump in
  // position.
  beginActivity(ScrollActivity::driven);
  sim_ = std::make_shared<InterpolationSimulation>(pixels_, to, seconds(d), curve);
  driven_ = Future<bool>();
  ticker_.start();
  return driven_;
}

// One wheel step, played as a complete little drag: begin, move, idle. The target is clamped
// first, so a wheel never causes overscroll, and a step that cannot move the offset sends nothing.
void ScrollPosition::pointerScroll(double delta) {
  if (delta == 0 || !physics->shouldAcceptUserOffset(*this)) return;
  double target = std::clamp(pixels_ + delta, min_, max_);
  if (target == pixels_) return;
  beginActivity(ScrollActivity::drag);
  ScrollDirection dir = delta > 0 ? ScrollDirection::reverse : ScrollDirection::forward;
  if (dir != userDirection_) {
    userDirection_ = dir;
    UserScrollNotification u;
    u.direction = dir;
    send(u);
  }
  setPixels(target);
  goIdle();
}

void ScrollPosition::dragStart(const DragStartDetails& d) {
  beginActivity(ScrollActivity::drag);
  ScrollStartNotification s;
  s.dragDetails = d;
  (void)s;
}
void ScrollPosition::dragUpdate(const DragUpdateDetails& d, double primaryDelta) {
  // Something else, such as a jump, may have ended the drag while the finger is still down; the
  // next movement takes it up again.
  if (activity_ != ScrollActivity::drag) beginActivity(ScrollActivity::drag);
  if (!physics->shouldAcceptUserOffset(*this)) return;
  // Content follows the finger, so the offset moves the other way: on a downward axis a finger
  // moving 10 down gives -10. A reversed axis already counts backwards and needs no sign change.
  double delta = axisIsReversed(axisDirection) ? primaryDelta : -primaryDelta;
  if (delta == 0) return;
  ScrollDirection dir = delta > 0 ? ScrollDirection::reverse : ScrollDirection::forward;
  if (dir != userDirection_) {
    userDirection_ = dir;
    UserScrollNotification u;
    u.direction = dir;
    send(u);
  }
  setPixels(pixels_ + physics->applyPhysicsToUserOffset(*this, delta));
}
void ScrollPosition::dragEnd(const DragEndDetails& d, double primaryVelocity) {
  // The same change of sign as for the drag distance, so a fling goes on in the direction of the
  // drag.
  double v = axisIsReversed(axisDirection) ? primaryVelocity : -primaryVelocity;
  goBallistic(v);
}
// A cancelled drag still settles, at zero velocity: a page goes to its nearest boundary and an
// offset outside the range eases back.
void ScrollPosition::dragCancel() { goBallistic(0); }

void ScrollPosition::goBallistic(double v) {
  SimulationPtr sim = physics->createBallisticSimulation(*this, v);
  if (!sim) {
    goIdle();
    return;
  }
  // The simulation is stored after this call, which would otherwise clear it when one fling
  // replaces another.
  beginActivity(ScrollActivity::ballistic);
  sim_ = sim;
  ticker_.start();
}

void ScrollPosition::tick(Duration e) {
  if (!sim_) return;
  double t = seconds(e);
  double over = setPixels(sim_->x(t));
  // sim_ is checked again because setPixels notifies listeners, and one of them may have jumped or
  // started something else and cleared it. Hitting an edge ends the run early, since the rest of
  // the simulation would only be refused.
  if (sim_ && (sim_->isDone(t) || over != 0)) goIdle();
}

// The target must lie inside this position's viewport; without a viewport or target the future
// completes with false. A duration of 0 or less jumps instead of animating.
Future<bool> ScrollPosition::ensureVisible(RenderObject* target, double alignment, Duration d, CurvePtr curve, bool onlyIfNeeded) {
  auto* vp = dynamic_cast<RenderViewport*>(viewport);
  Future<bool> done;
  if (!vp || !target) {
    done.complete(false);
    return done;
  }
  double to = vp->getOffsetToReveal(target, alignment);
  if (onlyIfNeeded) {
    // The offsets that put the target at the leading and the trailing edge; between them it is
    // fully visible. For a target at 1000..1050 in a viewport of 400 they are 1000 and 650: an
    // offset of 700 stays, 1200 moves back to 1000, and 100 moves on to 650, the shortest way in
    // each case.
    double toStart = vp->getOffsetToReveal(target, 0), toEnd = vp->getOffsetToReveal(target, 1);
    if (pixels_ <= toStart && pixels_ >= toEnd) {
      done.complete(true);
      return done;
    }
    to = pixels_ > toStart ? toStart : toEnd;
  }
  to = std::clamp(to, min_, max_);
  if (d.count() <= 0) {
    jumpTo(to);
    done.complete(true);
    return done;
  }
  return animateTo(to, d, curve);
}

ScrollController::~ScrollController() {
  // Walks a copy, as detach erases from positions_.
  for (auto* p : std::vector<ScrollPosition*>(positions_)) detach(p);
}
std::unique_ptr<ScrollPosition> ScrollController::createScrollPosition(PhysicsPtr physics, double initial) {
  return std::make_unique<ScrollPosition>(std::move(physics), initial);
}
// The listener token is kept per position, so that detach can remove exactly this listener. The
// controller does not own the position; the position must be detached before it goes.
void ScrollController::attach(ScrollPosition* p) {
  positions_.push_back(p);
  tokens_[p] = p->addListener([this] { notifyListeners(); });
}
void ScrollController::detach(ScrollPosition* p) {
  auto it = tokens_.find(p);
  if (it != tokens_.end()) {
    p->removeListener(it->second);
    tokens_.erase(it);
  }
  std::erase(positions_, p);
}
ScrollPosition& ScrollController::position() const {
  // Readers of a single offset cannot choose between several positions, so this needs exactly one.
  Q_ASSERT_X(positions_.size() == 1, "ScrollController::position", "needs exactly one attached position");
  return *positions_.front();
}
void ScrollController::jumpTo(double v) {
  for (auto* p : positions_) p->jumpTo(v);
}
// All attached positions move, but only the first one's future is returned. With none attached it
// completes with false at once.
Future<bool> ScrollController::animateTo(double v, Duration d, CurvePtr curve) {
  Future<bool> f;
  if (positions_.empty()) {
    f.complete(false);
    return f;
  }
  for (size_t i = 1; i < positions_.size(); ++i) positions_[i]->animateTo(v, d, curve);
  return positions_.front()->animateTo(v, d, curve);
}

// ---------------------------------------------------------------- viewport

void RenderViewport::setOffset(ScrollPosition* p) {
  if (p == offset_) return;
  // The listener exists only while the viewport is attached, and a token of 0 means there is none.
  // attach and detach keep the same rule, so a scroll never marks a detached viewport for layout.
  if (offset_ && attached() && token_) offset_->removeListener(token_);
  token_ = 0;
  offset_ = p;
  if (offset_ && attached()) token_ = offset_->addListener([this] { markNeedsLayout(); });
  // The back link lets ensureVisible reach the viewport's geometry from the position.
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
  if (next == slivers_) return;
  // Slivers that stay keep their parent and their state; only those gone from the list are
  // dropped, and only new ones are adopted below.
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

// One pass over the slivers in order, handing each what the earlier ones left. In a viewport of
// 600 at offset 250, a first sliver of 200 is scrolled off whole and leaves 50, so a second one
// gets scroll offset 50 and starts painting at the top. Returns the first correction asked for, or
// 0.
double RenderViewport::layoutOnce(double pixels) {
  bool vertical = axisOf(axisDirection) == Axis::vertical;
  double mainExtent = vertical ? size.height : size.width;
  double cross = vertical ? size.width : size.height;
  double cacheExt = cacheExtentInViewports ? cacheExtent * mainExtent : cacheExtent;
  double remainingScroll = pixels, layoutOffset = 0, preceding = 0;
  contentExtent_ = 0;
  overflow_ = false;
  for (auto* s : slivers_) {
    SliverConstraints c;
    c.axisDirection = axisDirection;
    c.crossAxisDirection = vertical ? AxisDirection::right : AxisDirection::down;
    c.userScrollDirection = offset_ ? offset_->userScrollDirection() : ScrollDirection::idle;
    c.scrollOffset = std::max(0.0, remainingScroll);
    c.precedingScrollExtent = preceding;
    c.remainingPaintExtent = std::max(0.0, mainExtent - layoutOffset);
    c.crossAxisExtent = cross;
    c.viewportMainAxisExtent = mainExtent;
    // The cache can reach back only as far as the sliver has content before its offset: a cache of
    // 250 at scroll offset 50 gives -50.
    c.cacheOrigin = std::max(-cacheExt, -c.scrollOffset);
    c.remainingCacheExtent = std::max(0.0, mainExtent + cacheExt - layoutOffset) - c.cacheOrigin;
    s->layout(c, true);
    const auto& g = s->geometry;
    // The later slivers are skipped, since the pass is repeated with the shifted offset anyway.
    if (g.scrollOffsetCorrection) return *g.scrollOffsetCorrection;
    layoutOffsets_[s] = layoutOffset + g.paintOrigin;
    layoutOffset += g.layoutExtent;
    // Goes below 0 once a sliver extends past the scroll offset; the clamp above turns that into a
    // scroll offset of 0 for all that follow.
    remainingScroll -= g.scrollExtent;
    preceding += g.scrollExtent;
    contentExtent_ += g.scrollExtent;
    if (g.hasVisualOverflow) overflow_ = true;
  }
  return 0;
}

void RenderViewport::performLayout() {
  bool vertical = axisOf(axisDirection) == Axis::vertical;
  if (shrinkWrap) size = constraints().biggest();
  if (shrinkWrap && !std::isfinite(vertical ? size.height : size.width)) {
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
  // Layout and offset depend on each other, so passes repeat until the position accepts the
  // result. A sliver's correction, a new shrink-wrapped size or an offset moved by the position
  // each cost one more pass. The limit of ten ends the loop should they never agree.
  for (int pass = 0; pass < 10; ++pass) {
    ++passes_;
    double correction = layoutOnce(offset_->pixels());
    if (correction != 0) {
      // The position is shifted silently here, because a notification would ask for layout in the
      // middle of it.
      offset_->correctBy(correction);
      continue;
    }
    if (shrinkWrap) {
      // The wanted size is that of the content, up to the constraints: content of 300 under a
      // maximum of 600 shrinks the viewport to 300. The slivers were laid out for the old size, so
      // they run again with the new one.
      double want = std::min(contentExtent_, vertical ? constraints().maxHeight : constraints().maxWidth);
      Size ns = constraints().constrain(vertical ? Size(size.width, want) : Size(want, size.height));
      if (!(ns == size)) {
        size = ns;
        mainExtent = vertical ? size.height : size.width;
        offset_->applyViewportDimension(mainExtent);
        continue;
      }
    }
    // The scroll range is what the content exceeds the viewport by, and 0 when it fits.
    if (offset_->applyContentDimensions(0, std::max(0.0, contentExtent_ - mainExtent))) break;
  }
}

double RenderViewport::paintOffsetOf(const RenderSliver* s) const {
  auto it = layoutOffsets_.find(s);
  double lo = it == layoutOffsets_.end() ? 0 : it->second;
  bool vertical = axisOf(axisDirection) == Axis::vertical;
  double mainExtent = vertical ? size.height : size.width;
  // A reversed axis starts at the far edge: in a viewport of 600, a first sliver that paints 100
  // sits at 500.
  if (axisIsReversed(axisDirection)) return mainExtent - lo - s->geometry.paintExtent;
  return lo;
}

void RenderViewport::paint(PaintingContext& ctx, Offset offset) {
  bool vertical = axisOf(axisDirection) == Axis::vertical;
  // Later slivers paint first so that earlier ones (pinned headers) lie on top.
  auto body = [this, vertical](PaintingContext& c, Offset o) {
    for (auto it = slivers_.rbegin(); it != slivers_.rend(); ++it) {
      RenderSliver* s = *it;
      if (!s->geometry.visible) continue;
      double p = paintOffsetOf(s);
      c.paintChild(s, o + (vertical ? Offset(0, p) : Offset(p, 0)));
    }
  };
  // A clip is pushed only if something can stick out, which spares content that fits the extra
  // work.
  if (clip != Clip::none && (overflow_ || contentExtent_ > (vertical ? size.height : size.width)))
    ctx.pushClipRect(needsCompositing(), offset, Rect::fromOffsetSize({}, size), body, clip);
  else
    body(ctx, offset);
}

bool RenderViewport::hitTestChildren(HitTestResult& r, Offset p) {
  bool vertical = axisOf(axisDirection) == Axis::vertical;
  // First sliver first, the reverse of the paint order, so a pinned header gets the hit before the
  // rows passing under it.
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
  bool vertical = axisOf(axisDirection) == Axis::vertical;
  t = (vertical ? QTransform::fromTranslate(0, p) : QTransform::fromTranslate(p, 0)) * t;
}

// The offset at which the target sits at the given alignment, 0 for the leading and 1 for the
// trailing edge. A target of 100 seen at 500 in a viewport of 400 scrolled to 200 starts at 700 in
// the content; alignment 0.5 gives 700 - 150 = 550. The result is not clamped to the scroll range.
double RenderViewport::getOffsetToReveal(RenderObject* target, double alignment, Rect* revealed) {
  bool vertical = axisOf(axisDirection) == Axis::vertical;
  QRectF local;
  // A target that is not a box has no size here and is treated as a point at its origin.
  if (auto* b = dynamic_cast<RenderBox*>(target)) local = QRectF(0, 0, b->size.width, b->size.height);
  QRectF r = target->getTransformTo(this).mapRect(local);
  double mainExtent = vertical ? size.height : size.width;
  double start = vertical ? r.top() : r.left();
  double ext = vertical ? r.height() : r.width();
  double px = offset_ ? offset_->pixels() : 0;
  double contentStart = px + start;
  if (revealed) *revealed = Rect::fromQt(r);
  return contentStart - alignment * (mainExtent - ext);
}

// ---------------------------------------------------------------- list element

namespace {
// Links the lazily built views to the sliver. items_ owns one element per live index, and the
// sliver's children are the render boxes below those elements, so both maps must change together.
// The sliver drives creation and removal during layout; rebuilds come from the view side.
class SliverMultiBoxElement : public RenderObjectElement, public RenderSliverBoxChildManager {
 public:
  explicit SliverMultiBoxElement(const SliverMultiBoxView& v) : RenderObjectElement(v) {}
  ~SliverMultiBoxElement() override { items_.clear(); }
  const SliverChildBuilderDelegate& delegate() const { return static_cast<const SliverMultiBoxView&>(view()).delegate; }
  RenderSliverMultiBoxAdaptor* sliver() const { return static_cast<RenderSliverMultiBoxAdaptor*>(renderObject()); }

  // Null means there is no item: the index is out of range, the builder threw, or it returned
  // nothing. Callers treat these alike, so a failing builder ends the list at that index.
  ViewPtr buildItem(int index) {
    const auto& d = delegate();
    if (d.childCount >= 0 && (index < 0 || index >= d.childCount)) return nullptr;
    ViewPtr v;
    guarded("widgets", "while building a list item", [&] { v = d.builder(*this, index); });
    if (!v) return nullptr;
    // The same item view as last time gives the same wrapped view, so nothing below rebuilds.
    if (auto w = wrapped_.find(index); w != wrapped_.end() && w->second.first == v) return w->second.second;
    ViewPtr raw = v;
    KeyPtr k = v->key;
    // A keep-alive wrapper must end up on the list's own child, outside the wrappers added here.
    std::shared_ptr<const ParentDataConfig> keep;
    if (auto* pd = dynamic_cast<const ParentDataView*>(v.get()))
      if (dynamic_cast<const KeepAliveConfig*>(pd->config.get())) {
        keep = pd->config;
        v = pd->child;
      }
    if (d.addSemanticIndexes) {
      SemanticsConfiguration c;
      c.indexInParent = index;
      v = mk<Semantics>(c, v);
    }
    if (d.addRepaintBoundaries) v = mk<RepaintBoundary>(v);
    // The keep-alive wrapper goes on last because collectGarbage reads the flag from the sliver's
    // direct child. An explicit one takes the place of the automatic one.
    if (keep) v = mk<ParentDataView>(keep, v);
    else if (d.addAutomaticKeepAlives) v = mk<AutomaticKeepAlive>(v);
    (void)k;
    wrapped_[index] = {raw, v};
    return v;
  }

  bool createChild(int index) override {
    ViewPtr v = buildItem(index);
    if (!v) return false;
    bool ok = false;
    // Building elements in the middle of the sliver's layout changes the tree, which has to be
    // done inside a layout callback.
    renderObject()->invokeLayoutCallback([&] {
      auto& slot = items_[index];
      updateChild(slot, v);
      // The view gave no element, so the empty slot made by the lookup above is taken out again.
      if (!slot) {
        items_.erase(index);
        return;
      }
      // Only an item with a render box below it can be placed; anything else reports failure.
      if (auto* rb = dynamic_cast<RenderBox*>(slot->renderObjectBelow())) {
        sliver()->insertChild(rb, index);
        ok = true;
      }
    });
    return ok;
  }
  void removeChild(RenderBox* child) override {
    // The index comes from the child's parent data, so it is read before the child leaves the
    // sliver.
    int index = RenderSliverMultiBoxAdaptor::indexOf(child);
    wrapped_.erase(index);
    auto it = items_.find(index);
    sliver()->removeRenderChild(child);
    if (it != items_.end()) {
      // Moved out before the map entry goes, so that the element lives on until it is deactivated.
      auto e = std::move(it->second);
      items_.erase(it);
      deactivateChild(std::move(e));
    }
  }
  int childCount() const override { return delegate().childCount; }

  void visitChildren(const std::function<void(Element*)>& fn) override {
    for (auto& [i, e] : items_) fn(e.get());
  }
  // Hands the element to the caller, still alive. Its box leaves the sliver and its cached view
  // goes, so the index can be built afresh.
  std::unique_ptr<Element> forgetChild(Element* c) override {
    for (auto it = items_.begin(); it != items_.end(); ++it)
      if (it->second.get() == c) {
        auto e = std::move(it->second);
        if (auto* rb = dynamic_cast<RenderBox*>(e->renderObjectBelow())) sliver()->removeRenderChild(rb);
        wrapped_.erase(it->first);
        items_.erase(it);
        return e;
      }
    return nullptr;
  }
  // Puts boxes that changed below their element back under the right index, and leaves matching
  // ones untouched.
  void syncRenderChildren() override {
    for (auto& [i, e] : items_)
      if (auto* rb = dynamic_cast<RenderBox*>(e->renderObjectBelow()))
        if (sliver()->childAt(i) != rb) sliver()->insertChild(rb, i);
  }
  void update(ViewPtr v) override {
    // Read before the base class swaps the view, since delegate() looks at the current one. A new
    // count changes the scroll length even when no live item does.
    int oldCount = delegate().childCount;
    RenderObjectElement::update(std::move(v));
    if (delegate().childCount != oldCount) sliver()->markNeedsLayout();
    rebuildItems();
  }
  void performRebuild() override {
    RenderObjectElement::performRebuild();
    rebuildItems();
  }
  void rebuildItems() {
    // Existing children are rebuilt with the new delegate; removed indices go.
    std::vector<int> indices;
    bool changed = false;
    for (auto& [i, e] : items_) indices.push_back(i);
    // Walks a copy of the keys, because items that no longer exist are erased from items_ on the
    // way.
    for (int i : indices) {
      ViewPtr v = buildItem(i);
      auto& slot = items_[i];
      RenderObject* before = slot ? slot->renderObjectBelow() : nullptr;
      if (!v) {
        // The box leaves the sliver before updateChild ends its element, so the sliver is never
        // left pointing at a box that is gone.
        if (auto* rb = dynamic_cast<RenderBox*>(before)) sliver()->removeRenderChild(rb);
        updateChild(slot, nullptr);
        items_.erase(i);
        wrapped_.erase(i);
        changed = true;
        continue;
      }
      updateChild(slot, v);
      RenderObject* after = slot->renderObjectBelow();
      // An item may come back with a different box; the sliver has to swap it, as it holds the old
      // pointer.
      if (after != before) {
        if (auto* rb = dynamic_cast<RenderBox*>(before)) sliver()->removeRenderChild(rb);
        if (auto* rb = dynamic_cast<RenderBox*>(after)) sliver()->insertChild(rb, i);
        changed = true;
      }
    }
    // Rows that changed size mark the sliver themselves; only a changed set of rows needs this.
    if (changed) sliver()->markNeedsLayout();
  }
  void unmount() override {
    for (auto& [i, e] : items_) e->unmount();
    RenderObjectElement::unmount();
  }

 private:
  std::map<int, std::unique_ptr<Element>> items_;
  std::map<int, std::pair<ViewPtr, ViewPtr>> wrapped_;  // per live item: the builder's view, the wrapped one
};
}  // namespace

std::unique_ptr<Element> SliverMultiBoxView::createElement() const { return std::make_unique<SliverMultiBoxElement>(*this); }
// The context of a list view is its own element, which is the manager. The views pass the result
// straight to their sliver, so they work only on top of SliverMultiBoxElement.
static RenderSliverBoxChildManager* managerOf(BuildContext& ctx) { return dynamic_cast<RenderSliverBoxChildManager*>(&ctx.element()); }
std::unique_ptr<RenderObject> SliverList::createRenderObject(BuildContext& ctx) const {
  return std::make_unique<RenderSliverList>(managerOf(ctx));
}
std::unique_ptr<RenderObject> SliverFixedExtentList::createRenderObject(BuildContext& ctx) const {
  auto r = std::make_unique<RenderSliverFixedExtentList>(managerOf(ctx));
  r->itemExtent = itemExtent;
  return r;
}
void SliverFixedExtentList::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& l = static_cast<RenderSliverFixedExtentList&>(r);
  // Compared first, so a rebuild with the same extent does not cost a layout.
  if (l.itemExtent != itemExtent) {
    l.itemExtent = itemExtent;
    l.markNeedsLayout();
  }
}
std::unique_ptr<RenderObject> SliverGrid::createRenderObject(BuildContext& ctx) const {
  auto r = std::make_unique<RenderSliverGrid>(managerOf(ctx));
  updateRenderObject(ctx, *r);
  return r;
}
void SliverGrid::updateRenderObject(BuildContext&, RenderObject& ro) const {
  // The fields are copied without comparing them, so each update of the view lays the grid out
  // again.
  auto& g = static_cast<RenderSliverGrid&>(ro);
  g.crossAxisCount = crossAxisCount;
  g.maxCrossAxisExtent = maxCrossAxisExtent;
  g.mainAxisSpacing = mainAxisSpacing;
  g.crossAxisSpacing = crossAxisSpacing;
  g.childAspectRatio = childAspectRatio;
  g.mainAxisExtent = mainAxisExtent;
  g.markNeedsLayout();
}
std::unique_ptr<RenderObject> SliverToBoxAdapter::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderSliverToBoxAdapter>();
}
std::unique_ptr<RenderObject> PinnedHeaderSliver::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderSliverPinnedHeader>();
}
std::unique_ptr<RenderObject> SliverPadding::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderSliverPadding>();
  r->padding = padding;
  return r;
}
void SliverPadding::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& p = static_cast<RenderSliverPadding&>(r);
  if (!(p.padding == padding)) {
    p.padding = padding;
    p.markNeedsLayout();
  }
}
// Carries the flag as parent data, where the list looks for it when the item leaves the cache
// area.
std::shared_ptr<ParentDataView> KeepAlive(bool keep, ViewPtr child) {
  auto c = std::make_shared<KeepAliveConfig>();
  c->keepAlive = keep;
  return mk<ParentDataView>(c, std::move(child));
}

namespace {
// The keep-alive flag of one item, shared by its parent data and the handles that hold it.
struct Keeper {
  // One config object for the life of the item. Requests change its flag in place, so the list
  // sees the change without the item being rebuilt.
  std::shared_ptr<KeepAliveConfig> config = [] {
    auto c = std::make_shared<KeepAliveConfig>();
    c->keepAlive = false;
    return c;
  }();
  int holders = 0;
  // Not owned; it is cleared when the state is disposed, so a handle that outlives the item does
  // not touch it.
  Element* element = nullptr;
};
// Lets code below an item find its keeper. The keeper stays the same object for as long as the
// state lives, so there is never a change to announce.
class KeepAliveRequestScope : public InheritedView {
 public:
  KeepAliveRequestScope(std::shared_ptr<Keeper> k, ViewPtr child) : InheritedView(std::move(child)), keeper(std::move(k)) {}
  std::shared_ptr<Keeper> keeper;
  bool updateShouldNotify(const InheritedView&) const override { return false; }
};
class KeeperHandle : public KeepAliveHandle {
 public:
  explicit KeeperHandle(std::weak_ptr<Keeper> k) : keeper_(std::move(k)) {}
  ~KeeperHandle() override { release(); }
  // Works once per handle: the weak pointer is emptied first, so a second call, or the destructor
  // after an explicit release, finds nothing. Only the last holder clears the flag; with two
  // handles the first release leaves the item kept.
  void release() override {
    auto k = keeper_.lock();
    keeper_.reset();
    if (!k || --k->holders > 0) return;
    k->config->keepAlive = false;
    // A hidden item that is no longer kept goes at the list's next layout.
    if (k->element)
      if (auto* r = k->element->renderObjectBelow(); r && r->parent()) r->parent()->markNeedsLayout();
  }

 private:
  std::weak_ptr<Keeper> keeper_;
};
class AutomaticKeepAliveState : public State<AutomaticKeepAlive> {
 public:
  void initState() override { keeper_->element = dynamic_cast<Element*>(&context()); }
  void dispose() override { keeper_->element = nullptr; }
  ViewPtr build(BuildContext&) override {
    // The parent data sits outside the scope, so that it ends up on the list's own child.
    return mk<ParentDataView>(keeper_->config, mk<KeepAliveRequestScope>(keeper_, view().child));
  }

 private:
  std::shared_ptr<Keeper> keeper_ = std::make_shared<Keeper>();
};
}  // namespace

std::unique_ptr<StateBase> AutomaticKeepAlive::createState() const { return std::make_unique<AutomaticKeepAliveState>(); }

// Null when there is no automatic keep-alive around the context. Otherwise the item is kept for as
// long as the returned handle lives or until it is released.
std::shared_ptr<KeepAliveHandle> requestKeepAlive(BuildContext& ctx) {
  const auto* scope = ctx.find<KeepAliveRequestScope>();
  if (!scope) return nullptr;
  ++scope->keeper->holders;
  scope->keeper->config->keepAlive = true;
  return std::make_shared<KeeperHandle>(scope->keeper);
}

std::unique_ptr<RenderObject> Viewport::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderViewport>();
  updateRenderObject(c, *r);
  return r;
}
void Viewport::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderViewport&>(ro);
  // Goes first and on its own, as setOffset compares and marks by itself; the plain fields after
  // it share one check.
  r.setOffset(offset);
  if (r.axisDirection != axisDirection || r.cacheExtent != cacheExtent || r.shrinkWrap != shrinkWrap || r.clip != clip) {
    r.axisDirection = axisDirection;
    r.cacheExtent = cacheExtent;
    r.shrinkWrap = shrinkWrap;
    r.clip = clip;
    r.markNeedsLayout();
  }
}

// ---------------------------------------------------------------- Scrollable

namespace {
class ScrollableScope : public InheritedView {
 public:
  ScrollableScope(ScrollPosition* p, ViewPtr child) : InheritedView(std::move(child)), position(p) {}
  ScrollPosition* position;
  // Only a replaced position concerns the views that depend on it; a scroll does not rebuild them.
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const ScrollableScope&>(old).position != position;
  }
};

// Owns the position and ties gestures to it. The position is made on the first resolve and
// replaced when the controller or the physics changes.
class ScrollableState : public State<Scrollable> {
 public:
  // The controller and physics come from the view, else from the scopes above.
  void didChangeDependencies() override { resolve(); }
  void didUpdateView(const View&) override { resolve(); }
  void resolve() {
    auto& v = view();
    // An explicit controller wins; the primary one from above is used only when the view asks for
    // it.
    ScrollController* c = v.controller ? v.controller : v.primary ? PrimaryScrollController::of(context()) : nullptr;
    PhysicsPtr ph = v.physics;
    if (!ph) ph = ScrollConfiguration::of(context()).physics;
    if (!ph) ph = clampingPhysics();
    if (!position_) {
      createPosition(c, ph, nullptr);
    } else if (c != controller_ || ph != physics_) {
      // The offset is read before the swap and written to the new position after it, so the
      // content stays where it was.
      double px = position_->pixels();
      if (controller_) controller_->detach(position_.get());
      auto old = std::move(position_);
      createPosition(c, ph, old.get());
      position_->correctPixels(px);
      // The viewport and other views still point to the old position until they rebuild, and the
      // viewport removes its listener from it then. It is therefore kept until this state goes.
      retired_.push_back(std::move(old));
    }
    position_->axisDirection = v.axisDirection;
  }
  void createPosition(ScrollController* c, PhysicsPtr ph, ScrollPosition* old) {
    controller_ = c;
    physics_ = ph;
    double initial = c ? c->initialScrollOffset : 0;
    // A controller makes its own kind of position, which is how a PageController brings in paging.
    position_ = c ? c->createScrollPosition(ph, initial, ScrollContext{view().axisDirection, &context(), old})
                  : std::make_unique<ScrollPosition>(ph, initial);
    position_->axisDirection = view().axisDirection;
    position_->notificationContext = &context();
    if (c) c->attach(position_.get());
  }
  void dispose() override {
    if (controller_) controller_->detach(position_.get());
    if (drag_) drag_->dispose();
  }
  ViewPtr build(BuildContext& ctx) override {
    auto& v = view();
    bool vertical = axisOf(v.axisDirection) == Axis::vertical;
    bool scrollable = !physics_->neverScrollable;
    // The recognizer is made once and its callbacks go through this state, so they reach the
    // current position even after it has been replaced.
    if (scrollable && !drag_) {
      if (vertical) drag_ = std::make_unique<VerticalDragGestureRecognizer>();
      else drag_ = std::make_unique<HorizontalDragGestureRecognizer>();
      drag_->onStart = [this](const DragStartDetails& d) { position_->dragStart(d); };
      drag_->onUpdate = [this](const DragUpdateDetails& d) { position_->dragUpdate(d, d.primaryDelta.value_or(0)); };
      drag_->onEnd = [this](const DragEndDetails& d) { position_->dragEnd(d, d.primaryVelocity.value_or(0)); };
      drag_->onCancel = [this] { position_->dragCancel(); };
    }
    // Mouse drags do not scroll lists on desktop unless the configuration says so.
    if (drag_) drag_->supportedDevices = ScrollConfiguration::of(ctx).dragDevices;
    auto l = mk<Listener>(v.viewportBuilder(ctx, position_.get()));
    // Opaque, so that drags starting on empty parts of the viewport count too.
    l->behavior = HitTestBehavior::opaque;
    l->onPointerDown = [this](const PointerEvent& e) {
      // Touching a gliding list stops it at once, before it is known whether the touch becomes a
      // drag.
      if (position_->activity() == ScrollActivity::ballistic) position_->goIdle();
      if (drag_) drag_->addPointer(e);
    };
    l->onPointerSignal = [this, vertical, scrollable](const PointerEvent& e) {
      if (!scrollable) return;
      // A horizontal list takes the sideways delta, or the vertical one when there is none, so
      // that a plain wheel can scroll it as well.
      double d = vertical ? e.scrollDelta.dy : (e.scrollDelta.dx != 0 ? e.scrollDelta.dx : e.scrollDelta.dy);
      if (axisIsReversed(view().axisDirection)) d = -d;
      ScrollPosition* p = position_.get();
      // Only the innermost scrollable that can move takes the wheel.
      double target = std::clamp(p->pixels() + d, p->minScrollExtent(), p->maxScrollExtent());
      if (target == p->pixels()) return;
      GestureBinding::instance().signalResolver.registerHandler(e, [p, d](const PointerEvent&) { p->pointerScroll(d); });
    };
    return mk<ScrollableScope>(position_.get(), l);
  }
  ScrollPosition* position() const { return position_.get(); }

 private:
  std::unique_ptr<ScrollPosition> position_;
  ScrollController* controller_ = nullptr;
  PhysicsPtr physics_;
  std::vector<std::unique_ptr<ScrollPosition>> retired_;
  std::unique_ptr<DragGestureRecognizer> drag_;
};
}  // namespace

std::unique_ptr<StateBase> Scrollable::createState() const { return std::make_unique<ScrollableState>(); }
ScrollBehavior ScrollConfiguration::of(BuildContext& ctx) {
  auto* c = ctx.dependOn<ScrollConfiguration>();
  return c ? c->behavior : ScrollBehavior{};
}
ScrollController* PrimaryScrollController::of(BuildContext& ctx) {
  auto* c = ctx.dependOn<PrimaryScrollController>();
  return c ? c->controller : nullptr;
}
ScrollPosition* Scrollable::of(BuildContext& ctx) {
  auto* s = ctx.dependOn<ScrollableScope>();
  return s ? s->position : nullptr;
}
// Each enclosing scrollable brings the same target into its own viewport. The returned future is
// that of the outermost one, as each step overwrites the last.
Future<bool> Scrollable::ensureVisible(BuildContext& ctx, double alignment, Duration d, CurvePtr curve) {
  Future<bool> last;
  RenderObject* target = ctx.findRenderObject();
  // Every enclosing scrollable, innermost first.
  for (Element* e = ctx.element().parent(); e; e = e->parent()) {
    if (auto* se = dynamic_cast<StatefulElement*>(e))
      if (auto* st = dynamic_cast<ScrollableState*>(se->state())) last = st->position()->ensureVisible(target, alignment, d, curve);
  }
  if (!last.isCompleted() && !last.value()) {}
  return last;
}

ViewPtr CustomScrollView::build(BuildContext&) const {
  AxisDirection dir = scrollDirection == Axis::vertical ? (reverse ? AxisDirection::up : AxisDirection::down)
                                                        : (reverse ? AxisDirection::left : AxisDirection::right);
  // Copied into locals because the builder below runs later and must not depend on this view still
  // being alive.
  auto slv = slivers;
  bool wrap = shrinkWrap;
  double cache = cacheExtent;
  auto s = mk<Scrollable>([slv, dir, wrap, cache](BuildContext&, ScrollPosition* p) -> ViewPtr {
    auto v = mk<Viewport>(p, slv);
    v->axisDirection = dir;
    v->shrinkWrap = wrap;
    v->cacheExtent = cache;
    return v;
  });
  s->axisDirection = dir;
  s->controller = controller;
  s->primary = primary;
  s->physics = physics;
  return s;
}

// A given item extent selects the list that finds rows by division; without one, rows are
// measured. The padding is a sliver around the list, so it scrolls along with the content.
std::shared_ptr<CustomScrollView> ListView::builder(int count, std::function<ViewPtr(BuildContext&, int)> b,
                                                    std::optional<double> itemExtent, ScrollController* controller,
                                                    EdgeInsets padding) {
  SliverChildBuilderDelegate d;
  d.builder = std::move(b);
  d.childCount = count;
  ViewPtr list = itemExtent ? ViewPtr(mk<SliverFixedExtentList>(d, *itemExtent)) : ViewPtr(mk<SliverList>(d));
  if (!(padding == EdgeInsets{})) list = mk<SliverPadding>(padding, list);
  auto v = mk<CustomScrollView>(Views{list});
  v->controller = controller;
  return v;
}
std::shared_ptr<CustomScrollView> ListView::children(Views children, ScrollController* controller) {
  // The builder shares ownership of the views and returns the same objects each time, which lets
  // the list reuse an item without rebuilding it.
  auto shared = std::make_shared<Views>(std::move(children));
  int n = int(shared->size());
  return builder(n, [shared](BuildContext&, int i) { return (*shared)[size_t(i)]; }, std::nullopt, controller);
}

// ---------------------------------------------------------------- pages

namespace {
// Keeps the page and not the pixel offset when the viewport is resized: at 800 in a viewport of
// 400 the page is 2, so a resize to 500 moves the offset to 1000. Before the first size is known
// the page comes from pageToRestore.
class PagePosition : public ScrollPosition {
 public:
  PagePosition(PhysicsPtr p, int initialPage) : ScrollPosition(std::move(p), 0), pageToRestore(initialPage) {}
  double pageToRestore;
  bool applyViewportDimension(double v) override {
    // Read before the base class stores the new size, as the page depends on the old one.
    double old = viewportDimension();
    double page = old > 0 ? pixels() / old : pageToRestore;
    bool same = ScrollPosition::applyViewportDimension(v);
    if (!same && v > 0) correctPixels(page * v);
    return same;
  }
};
}  // namespace

// The offset argument is unused: pixels for the initial page can only be worked out once the
// viewport has a size.
std::unique_ptr<ScrollPosition> PageController::createScrollPosition(PhysicsPtr physics, double) {
  return std::make_unique<PagePosition>(physics ? physics : pageScrollPhysics(), initialPage);
}
// Has a fraction between pages: 600 in a viewport of 400 is 1.5. Without a position or a size it
// gives the initial page.
double PageController::page() const {
  if (!hasClients()) return initialPage;
  auto& p = position();
  return p.viewportDimension() > 0 ? p.pixels() / p.viewportDimension() : initialPage;
}
void PageController::jumpToPage(int page) {
  // With no view attached yet the page is remembered and used when a position is created.
  if (!hasClients()) {
    initialPage = page;
    return;
  }
  jumpTo(page * position().viewportDimension());
}
Future<bool> PageController::animateToPage(int page, Duration d, CurvePtr curve) {
  if (!hasClients()) {
    initialPage = page;
    Future<bool> f;
    f.complete(true);
    return f;
  }
  return animateTo(page * position().viewportDimension(), d, std::move(curve));
}

// A page is as long as the viewport, which is known only at layout; the LayoutBuilder supplies
// that size and builds the list again when it changes.
ViewPtr PageView::build(BuildContext&) const {
  auto b = builder;
  int n = count;
  Axis axis = scrollDirection;
  PageController* c = controller;
  auto changed = onPageChanged;
  return mk<LayoutBuilder>([b, n, axis, c, changed](BuildContext&, const BoxConstraints& cons) -> ViewPtr {
    double extent = axis == Axis::horizontal ? cons.maxWidth : cons.maxHeight;
    SliverChildBuilderDelegate d;
    d.builder = b;
    d.childCount = n;
    // At least 1, since the fixed-extent list lays out nothing for an extent of 0.
    auto list = mk<SliverFixedExtentList>(d, std::max(1.0, extent));
    auto v = mk<CustomScrollView>(Views{list});
    v->scrollDirection = axis;
    v->controller = c;
    v->physics = pageScrollPhysics();
    // Without a cache, only pages that are in view are laid out.
    v->cacheExtent = 0;
    if (!changed) return v;
    // -1 means that no page has been seen yet: the first update only records the page, and later
    // ones report a change. The page switches halfway, so with 400 wide pages an offset of 190 is
    // page 0 and 200 is page 1.
    auto last = std::make_shared<int>(-1);
    return mk<NotificationListener<ScrollUpdateNotification>>([changed, last](ScrollUpdateNotification& u) {
      double vp = u.metrics.viewportDimension;
      int page = vp > 0 ? int(std::lround(u.metrics.pixels / vp)) : 0;
      if (page != *last) {
        if (*last >= 0) changed(page);
        *last = page;
      }
      return false;
    }, v);
  });
}

// ---------------------------------------------------------------- scrollbar

namespace {
class ThumbPainter : public CustomPainter {
 public:
  ScrollMetrics m;
  Color color;
  double thickness, minLength, radius, mainMargin, crossMargin, opacity;
  bool vertical = true;
  // Used for painting and for pointer tests alike, so the thumb is grabbed where it is drawn. With
  // no margins, a track of 400, a viewport of 400 and a total of 1600, the thumb is 100 long; at
  // 600 of a 1200 range it starts at 300 / 2 = 150.
  Rect thumbRect(Size s) const {
    double track = (vertical ? s.height : s.width) - 2 * mainMargin;
    double total = std::max(1e-6, m.extentTotal());
    // The lower bound is itself limited to the track, as std::clamp needs ordered bounds even if
    // the track is shorter than the minimum length.
    double len = std::clamp(track * m.viewportDimension / total, std::min(minLength, track), track);
    double range = std::max(1e-6, m.maxScrollExtent - m.minScrollExtent);
    double frac = std::clamp((m.pixels - m.minScrollExtent) / range, 0.0, 1.0);
    double start = mainMargin + (track - len) * frac;
    return vertical ? Rect::fromLTWH(s.width - thickness - crossMargin, start, thickness, len)
                    : Rect::fromLTWH(start, s.height - thickness - crossMargin, len, thickness);
  }
  void paint(Canvas& c, Size s) override {
    // Nothing is drawn when the content fits, even if the thumb is set to stay visible.
    if (opacity <= 0 || m.maxScrollExtent <= m.minScrollExtent) return;
    c.drawRRect(RRect{thumbRect(s), BorderRadius::circular(radius)}, Paint::fill(color.withAlphaScaled(opacity)));
  }
  bool shouldRepaint(const CustomPainter& o) const override {
    auto& p = static_cast<const ThumbPainter&>(o);
    return p.m.pixels != m.pixels || p.opacity != opacity || p.m.maxScrollExtent != m.maxScrollExtent ||
           p.m.viewportDimension != m.viewportDimension || !(p.color == color);
  }
  // The painter takes no hits; pointers are handled by the Listener that the state builds around
  // it.
  std::optional<bool> hitTest(Offset) const override { return false; }
};

class RawScrollbarState : public TickerProviderState<RawScrollbar> {
 public:
  void initState() override {
    fade_ = std::make_unique<AnimationController>(this, ms(250));
    // Each step of the fade rebuilds, because the opacity is copied into a new painter.
    fade_->addListener([this] { if (mounted()) setState(); });
    if (view().controller) token_ = view().controller->addListener([this] { onScroll(); });
    if (view().thumbVisibility) fade_->setValue(1);
  }
  void dispose() override {
    if (view().controller) view().controller->removeListener(token_);
    fadeTimer_.cancel();
    fade_->dispose();
  }
  void onScroll() {
    // Shows at once, fades 1200 ms after the last scroll.
    fade_->setValue(1);
    fadeTimer_ = rt::Timer::once(1200, [this] {
      // Checked when the timer fires and not when it is set, so a drag that is still going on then
      // keeps the thumb in view.
      if (!view().thumbVisibility && !dragging_) fade_->reverse();
    });
    if (mounted()) setState();
  }
  ViewPtr build(BuildContext&) override {
    auto& v = view();
    auto p = std::make_shared<ThumbPainter>();
    if (v.controller && v.controller->hasClients()) p->m = v.controller->position().metrics();
    p->vertical = axisOf(p->m.axisDirection) == Axis::vertical;
    p->color = v.thumbColor;
    p->thickness = v.thickness;
    p->minLength = v.minThumbLength;
    p->radius = v.radius;
    p->mainMargin = v.mainAxisMargin;
    p->crossMargin = v.crossAxisMargin;
    p->opacity = fade_->value();
    // Kept for the pointer handlers, which test against the thumb as it was last built.
    painter_ = p;
    auto cp = mk<CustomPaint>(nullptr, v.child);
    cp->foregroundPainter = p;
    auto l = mk<Listener>(cp);
    l->behavior = HitTestBehavior::translucent;
    l->onPointerDown = [this](const PointerEvent& e) { onDown(e); };
    l->onPointerMove = [this](const PointerEvent& e) { onMove(e); };
    // Letting go starts the wait for the fade again, as the timer may have passed during the drag.
    l->onPointerUp = [this](const PointerEvent&) { dragging_ = false; onScroll(); };
    return l;
  }
  void onDown(const PointerEvent& e) {
    auto& v = view();
    // A thumb that has faded out takes no presses, so the content along the edge stays usable.
    if (!v.controller || !v.controller->hasClients() || !painter_ || fade_->value() <= 0) return;
    auto* box = dynamic_cast<RenderBox*>(context().findRenderObject());
    if (!box) return;
    Offset local = box->globalToLocal(e.position);
    Rect thumb = painter_->thumbRect(box->size);
    bool vertical = painter_->vertical;
    double crossPos = vertical ? local.dx : local.dy;
    // The margin counts on both sides of the thumb: in a box 300 wide, with a thickness of 8 and a
    // margin of 2, the track starts at 288.
    double crossStart = vertical ? box->size.width - v.thickness - v.crossAxisMargin * 2 : box->size.height - v.thickness - v.crossAxisMargin * 2;
    if (crossPos < crossStart) return;  // not on the track
    auto& pos = v.controller->position();
    // Two units of slack around the thumb make it easier to grab.
    if (thumb.inflate(2).contains(local)) {
      dragging_ = true;
      // Start point and start offset are kept, and each move is worked out from them, so rounding
      // does not add up and clamped moves recover when the pointer comes back.
      dragStart_ = vertical ? local.dy : local.dx;
      dragPixels_ = pos.pixels();
      return;
    }
    // Track paging.
    double along = vertical ? local.dy : local.dx;
    double thumbStart = vertical ? thumb.top : thumb.left;
    // A press beside the thumb moves by 80% of the viewport, which leaves a fifth of the old
    // content in view.
    double page = pos.viewportDimension() * 0.8;
    pos.jumpTo(std::clamp(pos.pixels() + (along < thumbStart ? -page : page), pos.minScrollExtent(), pos.maxScrollExtent()));
  }
  void onMove(const PointerEvent& e) {
    if (!dragging_) return;
    auto& v = view();
    auto* box = dynamic_cast<RenderBox*>(context().findRenderObject());
    if (!box || !v.controller->hasClients()) return;
    Offset local = box->globalToLocal(e.position);
    bool vertical = painter_->vertical;
    double delta = (vertical ? local.dy : local.dx) - dragStart_;
    auto& pos = v.controller->position();
    double track = (vertical ? box->size.height : box->size.width) - 2 * v.mainAxisMargin;
    Rect thumb = painter_->thumbRect(box->size);
    double len = vertical ? thumb.height() : thumb.width();
    double range = pos.maxScrollExtent() - pos.minScrollExtent();
    // Thumb travel is scaled to scroll range: with a range of 1200 and a thumb of 100 on a track
    // of 400, moving 10 scrolls by 10 * 1200 / 300 = 40. The max keeps the divisor above 0 when
    // the thumb fills the track.
    double px = std::clamp(dragPixels_ + delta * range / std::max(1e-6, track - len), pos.minScrollExtent(), pos.maxScrollExtent());
    // A drag handler takes over completely: the position is then moved only if the handler does
    // so.
    if (v.onThumbDrag) v.onThumbDrag(px);
    else pos.jumpTo(px);
  }

 private:
  std::unique_ptr<AnimationController> fade_;
  rt::Timer fadeTimer_;
  int token_ = 0;
  std::shared_ptr<ThumbPainter> painter_;
  bool dragging_ = false;
  double dragStart_ = 0, dragPixels_ = 0;
};
}  // namespace
std::unique_ptr<StateBase> RawScrollbar::createState() const { return std::make_unique<RawScrollbarState>(); }

}  // namespace tk
