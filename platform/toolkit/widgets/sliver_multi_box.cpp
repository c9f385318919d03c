/*
 * Keeps a sliver's children in a map by index and builds or removes them on demand while the
 * sliver is laid out. Layout calls addChildAt, which goes through the manager to the element's
 * createChild; that builds and wraps the item view, updates the item element and inserts its
 * render box back into the sliver. collectGarbage takes the opposite path through removeChild. The
 * element's items_ and the sliver's children_ describe the same items under the same indexes, so
 * inserting, removing and moving have to change both, along with the cached views in wrapped_.
 */
#include "platform/toolkit/widgets/sliver_multi_box.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/keep_alive.h"
#include "platform/toolkit/widgets/parent_data_view.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/sliver.h"
#include "platform/toolkit/widgets/sliver_grid.h"
#include <QTransform>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace tk {

double RenderSliverBoxChildManager::estimateMaxScrollOffset(const SliverConstraints&, int first, int last, double leading,
                                                            double trailing) {
  int count = childCount();
  if (count < 0) return trailing;
  if (last >= count - 1) return trailing;
  // The average extent of the built children stands in for the rest: indexes 5 to 14 spanning 200
  // to 700 average 50, so with 100 children the 85 after them add 4250 and the result is 4950. An
  // unknown count returns trailing alone. last must not be below first.
  double avg = (trailing - leading) / double(last - first + 1);
  return trailing + avg * double(count - last - 1);
}

RenderSliverMultiBoxAdaptor::~RenderSliverMultiBoxAdaptor() {
  // The map does not own the children; only the index and offset data attached to them is
  // released. They must still exist here, and indexOf or layoutOffsetOf must not be used on them
  // afterwards until they have such data again.
  for (auto& [i, c] : children_) {
    c->parentData.reset();
  }
}

void RenderSliverMultiBoxAdaptor::insertChild(RenderBox* child, int index) {
  auto it = children_.find(index);
  if (it != children_.end()) {
    if (it->second == child) return;
    dropChild(it->second);
  }
  // A box that comes from another parent has to leave it first, so that it is never listed under
  // two.
  if (child->parent() && child->parent() != this) child->parent()->removeRenderChild(child);
  children_[index] = child;
  adoptChild(child);
  // This has to follow adoptChild: the cast needs the parent data to be a SliverChildParentData
  // already. The layout offset is left for layout to set.
  static_cast<SliverChildParentData*>(child->parentData.get())->index = index;
}

void RenderSliverMultiBoxAdaptor::moveChildren(const std::vector<std::pair<RenderBox*, int>>& moves) {
  if (moves.empty()) return;
  std::set<const RenderBox*> moving;
  // Target offsets are read before anything moves, since the moves overwrite them. When 2 and 5
  // swap, each takes the offset the other had; a target without a child leaves the box its own
  // offset.
  std::map<int, double> offsets;
  for (const auto& [box, to] : moves) {
    moving.insert(box);
    const RenderBox* there = childAt(to);
    offsets[to] = layoutOffsetOf(there ? there : box);
  }
  std::vector<RenderBox*> displaced;
  for (const auto& [box, to] : moves)
    if (RenderBox* there = childAt(to); there && !moving.count(there)) displaced.push_back(there);
  for (RenderBox* d : displaced) removeRenderChild(d);
  // Moved boxes leave their old keys before the new ones are written, or a box would be listed
  // twice. They are not dropped, so they stay attached to the sliver throughout.
  for (auto it = children_.begin(); it != children_.end();) it = moving.count(it->second) ? children_.erase(it) : std::next(it);
  for (const auto& [box, to] : moves) {
    children_[to] = box;
    auto* pd = static_cast<SliverChildParentData*>(box->parentData.get());
    pd->index = to;
    pd->layoutOffset = offsets[to];
  }
  markNeedsLayout();
}

// Searches by pointer, not by stored index, and does nothing for a box that is not listed. The
// hidden mark goes too, so the set keeps no pointer to a removed child.
void RenderSliverMultiBoxAdaptor::removeRenderChild(RenderObject* c) {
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

bool RenderSliverMultiBoxAdaptor::addChildAt(int index) {
  if (childAt(index)) {
    // A kept-alive child that scrolls back in is reused with its state and merely unhidden.
    keptAliveHidden_.erase(childAt(index));
    return true;
  }
  // Success of the manager is not enough: callers use childAt right after this, so the child must
  // really be in the map.
  return manager_->createChild(index) && childAt(index);
}

double RenderSliverMultiBoxAdaptor::childMainAxisPosition(const RenderObject* child) const {
  return layoutOffsetOf(static_cast<const RenderBox*>(child)) - constraints().scrollOffset;
}

double RenderSliverMultiBoxAdaptor::childScrollOffset(const RenderObject* child) const {
  return layoutOffsetOf(static_cast<const RenderBox*>(child));
}

double RenderSliverMultiBoxAdaptor::paintExtentOf(const RenderBox* c) const {
  return constraints().axis() == Axis::vertical ? c->size.height : c->size.width;
}

bool RenderSliverMultiBoxAdaptor::isVisibleChild(const RenderBox* c) const {
  // Hidden children keep an old offset and may seem to lie in view, so they are ruled out first; a
  // box without a size cannot be measured.
  if (keptAliveHidden_.count(c) || !c->hasSize()) return false;
  double m = childMainAxisPosition(c);
  // Touching an edge does not count: at scroll offset 100, a child at 60 with extent 40 ends at 0
  // and is not visible.
  return m + paintExtentOf(c) > 0 && m < geometry.paintExtent;
}

// The counts refer to the ends of the map, hidden children included. Together they must not exceed
// its size, or a child would be dropped twice.
void RenderSliverMultiBoxAdaptor::collectGarbage(int leading, int trailing) {
  auto drop = [this](RenderBox* c) {
    auto* cfg = c->configAs<KeepAliveConfig>();
    if (cfg && cfg->keepAlive) {
      // The box stays in children_ and its element in items_, which is what preserves the item's
      // state.
      keptAliveHidden_.insert(c);
      return;
    }
    invokeLayoutCallback([&] { manager_->removeChild(c); });
  };
  // The children are gathered first because removeChild erases from children_, which would
  // invalidate the iterators of a direct walk.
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
  // Walks against the painting order, so that where children overlap the later one, painted on
  // top, is hit first.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    RenderBox* c = it->second;
    if (!isVisibleChild(c)) continue;
    Offset o = childPaintOffset(c, childMainAxisPosition(c));
    // A grid also places children across the axis, so the cross coordinate is replaced by its own
    // value.
    if (auto* g = dynamic_cast<RenderSliverGrid*>(this)) {
      double x = g->childCrossAxisPosition(c);
      o = vertical ? Offset(x, o.dy) : Offset(o.dx, x);
    }
    Offset p = vertical ? Offset(cr, m) : Offset(m, cr);
    if (r.addWithPaintOffset(o, p, [c](HitTestResult& rr, Offset pp) { return c->hitTest(rr, pp); })) return true;
  }
  return false;
}

SliverMultiBoxElement::SliverMultiBoxElement(const SliverMultiBoxView& v) : RenderObjectElement(v) {}
SliverMultiBoxElement::~SliverMultiBoxElement() { items_.clear(); }
const SliverChildBuilderDelegate& SliverMultiBoxElement::delegate() const { return static_cast<const SliverMultiBoxView&>(view()).delegate; }
RenderSliverMultiBoxAdaptor* SliverMultiBoxElement::sliver() const { return static_cast<RenderSliverMultiBoxAdaptor*>(renderObject()); }

ViewPtr SliverMultiBoxElement::buildItem(int index) {
  const auto& d = delegate();
  // A negative childCount means unknown, so then only a null view from the builder marks the end.
  // Callers take null as no item at this index.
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
  // Only the outermost view is checked. The keep-alive config is lifted off here and put back
  // around the finished wrappers below.
  if (auto* pd = dynamic_cast<const ParentDataView*>(v.get()))
    if (dynamic_cast<const KeepAliveConfig*>(pd->config.get())) {
      keep = pd->config;
      v = pd->child;
    }
  // Without a callback the child's own index is used; a callback that returns none leaves the
  // child without a semantic index.
  std::optional<int> semanticIndex = d.semanticIndexCallback ? d.semanticIndexCallback(index) : std::optional<int>(index);
  if (d.addSemanticIndexes && semanticIndex) {
    SemanticsConfiguration c;
    c.indexInParent = *semanticIndex;
    v = mk<Semantics>(c, v);
  }
  if (d.addRepaintBoundaries) v = mk<RepaintBoundary>(v);
  // From the outside in, the result is keep-alive, repaint boundary, semantics, item. An explicit
  // keep-alive config replaces the automatic one.
  if (keep) v = mk<ParentDataView>(keep, v);
  else if (d.addAutomaticKeepAlives) v = mk<AutomaticKeepAlive>(v);
  (void)k;
  // The builder's own view is stored beside the wrapped one, because the next build compares
  // against what the builder returns and moveKeyedItems reads its key.
  wrapped_[index] = {raw, v};
  return v;
}

bool SliverMultiBoxElement::createChild(int index) {
  ViewPtr v = buildItem(index);
  if (!v) return false;
  bool ok = false;
  renderObject()->invokeLayoutCallback([&] {
    // Creates an empty slot for a new index or reuses the element already there. A slot still
    // empty after the update is erased, so that items_ keeps no null entry for it.
    auto& slot = items_[index];
    updateChild(slot, v);
    if (!slot) {
      items_.erase(index);
      return;
    }
    if (auto* rb = dynamic_cast<RenderBox*>(slot->renderObjectBelow())) {
      sliver()->insertChild(rb, index);
      ok = true;
    }
  });
  return ok;
}
void SliverMultiBoxElement::removeChild(RenderBox* child) {
  // The index lives in the parent data, so it is read before the box leaves the sliver.
  int index = RenderSliverMultiBoxAdaptor::indexOf(child);
  wrapped_.erase(index);
  auto it = items_.find(index);
  sliver()->removeRenderChild(child);
  if (it != items_.end()) {
    // The element is moved out before its entry is erased, as erasing would destroy it before
    // deactivateChild receives it.
    auto e = std::move(it->second);
    items_.erase(it);
    deactivateChild(std::move(e));
  }
}
int SliverMultiBoxElement::childCount() const { return delegate().childCount; }

double SliverMultiBoxElement::estimateMaxScrollOffset(const SliverConstraints& c, int firstIndex, int lastIndex,
                                                      double leading, double trailing) {
  if (const auto& known = delegate().estimateMaxScrollOffset)
    if (auto v = known(firstIndex, lastIndex, leading, trailing)) return std::max(*v, trailing);
  return RenderSliverBoxChildManager::estimateMaxScrollOffset(c, firstIndex, lastIndex, leading, trailing);
}

void SliverMultiBoxElement::visitChildren(const std::function<void(Element*)>& fn) {
  for (auto& [i, e] : items_) fn(e.get());
}
// Hands the element over to the caller still alive, after detaching its render box and dropping
// the cached view; null if it is not one of the items.
std::unique_ptr<Element> SliverMultiBoxElement::forgetChild(Element* c) {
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
void SliverMultiBoxElement::syncRenderChildren() {
  for (auto& [i, e] : items_)
    if (auto* rb = dynamic_cast<RenderBox*>(e->renderObjectBelow()))
      if (sliver()->childAt(i) != rb) sliver()->insertChild(rb, i);
}
void SliverMultiBoxElement::update(ViewPtr v) {
  // Read before the base update swaps the view that delegate() looks at. A changed count needs
  // layout even if no built item changes, because the end of the list has moved.
  int oldCount = delegate().childCount;
  RenderObjectElement::update(std::move(v));
  if (delegate().childCount != oldCount) sliver()->markNeedsLayout();
  rebuildItems();
}
void SliverMultiBoxElement::performRebuild() {
  RenderObjectElement::performRebuild();
  rebuildItems();
}
void SliverMultiBoxElement::moveKeyedItems() {
  const auto& find = delegate().findChildIndexCallback;
  if (!find || items_.empty()) return;
  // Only into slots that hold a built item: its layout offset is where the moved one goes, so the
  // list lies as it did and only the items in it changed places.
  std::vector<std::pair<int, int>> moves;
  std::set<int> claimed;
  for (auto& [i, e] : items_) {
    auto w = wrapped_.find(i);
    if (!e || w == wrapped_.end() || !w->second.first || !w->second.first->key) continue;
    if (!dynamic_cast<RenderBox*>(e->renderObjectBelow())) continue;
    const std::optional<int> to = find(w->second.first->key);
    // The claim comes last, so a move rejected for another reason does not block its target. With
    // A, B, C built at 0 to 2 and a new item put in front, A goes to 1 and B to 2; C would go to
    // 3, which is not built, so it stays out of the moves and is replaced by B. Index 0 stays
    // empty until layout asks for it.
    if (!to || *to == i || !items_.count(*to) || !claimed.insert(*to).second) continue;
    moves.push_back({i, *to});
  }
  if (moves.empty()) return;
  std::vector<std::pair<RenderBox*, int>> boxes;
  std::map<int, std::unique_ptr<Element>> next;
  for (auto& [from, to] : moves) {
    boxes.push_back({static_cast<RenderBox*>(items_[from]->renderObjectBelow()), to});
    next[to] = std::move(items_[from]);
  }
  std::vector<std::unique_ptr<Element>> replaced;
  for (auto& [i, e] : items_) {
    // Null entries are the ones just moved into next.
    if (!e) continue;
    if (next.count(i)) replaced.push_back(std::move(e));
    else next[i] = std::move(e);
  }
  // The render boxes are rearranged while the replaced elements still exist; those are deactivated
  // only afterwards.
  sliver()->moveChildren(boxes);  // drops the replaced items' render children
  for (auto& e : replaced) deactivateChild(std::move(e));
  items_ = std::move(next);
  for (auto& [from, to] : moves) {
    // The cached views belong to the items that were at these indexes before, so both ends of a
    // move are built afresh.
    wrapped_.erase(from);
    wrapped_.erase(to);
  }
}

void SliverMultiBoxElement::rebuildItems() {
  moveKeyedItems();
  // Existing children are rebuilt with the new delegate; removed indices go.
  std::vector<int> indices;
  bool changed = false;
  // Indexes are copied because the loop erases from items_.
  for (auto& [i, e] : items_) indices.push_back(i);
  for (int i : indices) {
    ViewPtr v = buildItem(i);
    auto& slot = items_[i];
    RenderObject* before = slot ? slot->renderObjectBelow() : nullptr;
    // A list that shrinks from 10 to 6 items gets null for 6 to 9, and their boxes, elements and
    // cached views go.
    if (!v) {
      if (auto* rb = dynamic_cast<RenderBox*>(before)) sliver()->removeRenderChild(rb);
      updateChild(slot, nullptr);
      items_.erase(i);
      wrapped_.erase(i);
      changed = true;
      continue;
    }
    updateChild(slot, v);
    RenderObject* after = slot->renderObjectBelow();
    if (after != before) {
      if (auto* rb = dynamic_cast<RenderBox*>(before)) sliver()->removeRenderChild(rb);
      if (auto* rb = dynamic_cast<RenderBox*>(after)) sliver()->insertChild(rb, i);
      changed = true;
    }
  }
  // Rows that changed size mark the sliver themselves; only a changed set of rows needs this.
  if (changed) sliver()->markNeedsLayout();
}
void SliverMultiBoxElement::unmount() {
  for (auto& [i, e] : items_) e->unmount();
  RenderObjectElement::unmount();
}

std::unique_ptr<Element> SliverMultiBoxView::createElement() const { return std::make_unique<SliverMultiBoxElement>(*this); }
// Casts across from the element to its manager interface; the result is null when the element is
// not a child manager.
RenderSliverBoxChildManager* managerOf(BuildContext& ctx) { return dynamic_cast<RenderSliverBoxChildManager*>(&ctx.element()); }

}  // namespace tk
