#include "tessel_ui/controls/sliver_list/super_sliver_list.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/keep_alive.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/sliver.h"
#include "platform/toolkit/widgets/viewport.h"
#include "tessel_ui/controls/sliver_list/list_controller.h"
#include "tessel_ui/controls/sliver_list/reveal.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tessel {

namespace {
constexpr double kEpsilon = 1e-10;
// Marks a child without a position yet. NaN is unequal even to itself, so test it with hasOffset,
// not with ==.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

bool hasOffset(const tk::RenderBox* c) { return !std::isnan(tk::RenderSliverMultiBoxAdaptor::layoutOffsetOf(c)); }

// The lists alive now: a callback after the frame only touches lists that still exist.
std::unordered_set<const RenderSuperSliverList*>& liveLists() {
  static std::unordered_set<const RenderSuperSliverList*> s;
  return s;
}

// Stands in for an item that was never built: its parent is the list, its size the item's
// recorded extent.
class StandInBox : public tk::RenderBox {
 public:
  StandInBox(RenderSuperSliverList* list, int index, double extent) {
    setStandInParent(list);
    auto pd = std::make_unique<tk::SliverChildParentData>();
    pd->index = index;
    pd->layoutOffset = kNone;
    parentData = std::move(pd);
    // Square, so the extent is right whichever axis the list scrolls along.
    size = tk::Size(extent, extent);
  }
  ~StandInBox() override { setStandInParent(nullptr); }
};

void gather(tk::RenderObject* node, std::vector<RenderSuperSliverList*>& out) {
  if (auto* l = dynamic_cast<RenderSuperSliverList*>(node)) {
    // The search ends at a list, so lists nested in its items are not gathered.
    out.push_back(l);
    return;
  }
  node->visitChildren([&](tk::RenderObject* c) {
    if (dynamic_cast<tk::RenderSliver*>(c)) gather(c, out);
  });
}

bool isAncestor(const tk::RenderObject* a, const tk::RenderObject* of) {
  for (auto* p = of->parent(); p; p = p->parent())
    if (p == a) return true;
  return false;
}
}  // namespace

// The layout bookkeeping that all lists of one viewport share within one frame.
struct RenderSuperSliverList::LayoutPass {
  // Kept per list for the whole pass, because a scroll correction runs performLayout again in the
  // same frame and the rerun must know what the earlier run did.
  struct SliverLayoutState {
    bool constraintsRecorded = false, childrenCollected = false, startedFromEmpty = false;
  };
  // `lists` is in viewport order, while `laidOut` is in the order of first layout within the pass.
  std::vector<RenderSuperSliverList*> lists;
  double pixels = 0;
  bool hasEstimation = false;
  RenderSuperSliverList* listWithEstimation = nullptr;
  std::vector<RenderSuperSliverList*> laidOut;
  std::unordered_map<const RenderSuperSliverList*, SliverLayoutState> states;

  int positionOf(const RenderSuperSliverList* l) const {
    auto it = std::find(laidOut.begin(), laidOut.end(), l);
    return it == laidOut.end() ? -1 : int(it - laidOut.begin());
  }
  bool sliverIsBeforeSliverWithOffsetEstimation(const RenderSuperSliverList* l) const {
    if (!listWithEstimation) return false;
    int target = positionOf(listWithEstimation);
    // A target that has not been laid out yet must come after the list that asks. With A and B
    // laid out and B the target, A (0 < 1) is before it and B itself is not.
    if (target < 0) return true;
    int own = positionOf(l);
    return own >= 0 && own < target;
  }
};

namespace {
// One pass per viewport, dropped after the frame's synchronous work.
std::unordered_map<const tk::RenderViewport*, std::shared_ptr<RenderSuperSliverList::LayoutPass>>& passes() {
  static std::unordered_map<const tk::RenderViewport*, std::shared_ptr<RenderSuperSliverList::LayoutPass>> m;
  return m;
}
}  // namespace

// ---- view ----

std::unique_ptr<tk::Element> SuperSliverList::createElement() const {
  return std::make_unique<SuperSliverMultiBoxAdaptorElement>(*this);
}

std::unique_ptr<tk::RenderObject> SuperSliverList::createRenderObject(tk::BuildContext& ctx) const {
  auto* e = dynamic_cast<SuperSliverMultiBoxAdaptorElement*>(&ctx.element());
  return std::make_unique<RenderSuperSliverList>(e, extentEstimation, anchorAtEnd);
}

void SuperSliverList::updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const {
  auto& l = static_cast<RenderSuperSliverList&>(r);
  l.setExtentEstimation(extentEstimation);
  l.setAnchorAtEnd(anchorAtEnd);
}

// ---- element ----

SuperSliverMultiBoxAdaptorElement::SuperSliverMultiBoxAdaptorElement(const SuperSliverList& v)
    : SliverMultiBoxElement(v), manager_(this), controller_(v.listController) {
  if (controller_) controller_->attach(&manager_);
}

// After deactivate() the controller pointer is already null, so this second release does nothing.
SuperSliverMultiBoxAdaptorElement::~SuperSliverMultiBoxAdaptorElement() { releaseController(); }

RenderSuperSliverList* SuperSliverMultiBoxAdaptorElement::list() const {
  return static_cast<RenderSuperSliverList*>(renderObject());
}

void SuperSliverMultiBoxAdaptorElement::releaseController() {
  if (controller_) controller_->release(&manager_);
  controller_ = nullptr;
}

void SuperSliverMultiBoxAdaptorElement::update(tk::ViewPtr v) {
  SliverMultiBoxElement::update(v);  // marks layout when the item count changed
  auto* next = static_cast<const SuperSliverList&>(view()).listController;
  if (next == controller_) return;
  releaseController();
  controller_ = next;
  if (controller_) controller_->attach(&manager_);
}

void SuperSliverMultiBoxAdaptorElement::deactivate() {
  SliverMultiBoxElement::deactivate();
  releaseController();
}

double SuperSliverMultiBoxAdaptorElement::estimateExtentForItem(std::optional<int> index) {
  return list()->estimateExtentForItem(index);
}

double SuperSliverMultiBoxAdaptorElement::getOffsetToReveal(int index) { return list()->getOffsetToReveal(index); }

// ---- render object ----

RenderSuperSliverList::RenderSuperSliverList(SuperSliverMultiBoxAdaptorElement* element, ExtentEstimation estimation,
                                             bool anchorAtEnd)
    : RenderSliverMultiBoxAdaptor(element), element_(element), estimation_(std::move(estimation)),
      anchorAtEnd_(anchorAtEnd) {
  liveLists().insert(this);
}

RenderSuperSliverList::~RenderSuperSliverList() {
  liveLists().erase(this);
  // Passes hold raw list pointers, so a dying list has to leave each pass still in the map;
  // callbacks that hold a pass longer check liveLists() instead.
  for (auto& [vp, pass] : passes()) {
    std::erase(pass->lists, this);
    std::erase(pass->laidOut, this);
    pass->states.erase(this);
    if (pass->listWithEstimation == this) pass->listWithEstimation = nullptr;
  }
}

void RenderSuperSliverList::setAnchorAtEnd(bool v) {
  if (v == anchorAtEnd_) return;
  anchorAtEnd_ = v;
  markNeedsLayout();
}

void RenderSuperSliverList::setupParentData(tk::RenderObject* c) {
  if (!dynamic_cast<tk::SliverChildParentData*>(c->parentData.get())) {
    auto pd = std::make_unique<tk::SliverChildParentData>();
    // Starts unpositioned, so layoutChild knows to stack the child after its predecessor.
    pd->layoutOffset = kNone;
    c->parentData = std::move(pd);
  }
}

double RenderSuperSliverList::estimateExtentForItem(std::optional<int> index) const {
  // 0 means "no common extent" to ExtentList, which then asks per item; without an estimation
  // unbuilt items therefore count as 0 until they are laid out.
  return estimation_ ? estimation_(index, constraints().crossAxisExtent) : 0;
}

tk::RenderViewport* RenderSuperSliverList::viewport() const { return findAncestor<tk::RenderViewport>(); }

std::vector<RenderSuperSliverList*> RenderSuperSliverList::getSuperSliverLists(tk::RenderViewport& viewport) {
  std::vector<RenderSuperSliverList*> out;
  for (auto* s : viewport.slivers()) gather(s, out);
  return out;
}

// In index order and without the kept-alive children that have left the window; these stay in
// `children_` but take no part in layout.
std::vector<tk::RenderBox*> RenderSuperSliverList::shownChildren() const {
  std::vector<tk::RenderBox*> out;
  out.reserve(children_.size());
  for (auto& [i, c] : children_)
    if (!keptAliveHidden_.count(c)) out.push_back(c);
  return out;
}

void RenderSuperSliverList::drop(const std::vector<tk::RenderBox*>& boxes) {
  for (auto* c : boxes) {
    auto* cfg = c->configAs<tk::KeepAliveConfig>();
    if (cfg && cfg->keepAlive) {
      keptAliveHidden_.insert(c);
      continue;
    }
    // Removing a child changes the tree during layout, so it has to go through a layout callback.
    invokeLayoutCallback([&] { manager_->removeChild(c); });
  }
}

double RenderSuperSliverList::childScrollOffset(const tk::RenderObject* child) const {
  auto* box = dynamic_cast<const tk::RenderBox*>(child);
  bool own = false;
  if (box && box->parent() == this)
    for (auto& [i, c] : children_) own = own || c == box;
  if (!own && box && OffsetToRevealContext::current())
    return const_cast<RenderSuperSliverList*>(this)->estimateFor(box);
  return box ? layoutOffsetOf(box) : 0;
}

double RenderSuperSliverList::getOffsetToReveal(int index) {
  auto& ex = extents();
  auto* vp = viewport();
  // The NaN reaches ListController::jumpToItem, whose finiteness test then skips the jump.
  if (!vp || index < 0 || index >= ex.length()) return kNone;
  StandInBox standIn(this, index, ex.extentAt(index));
  return getOffsetToRevealExt(*vp, &standIn).offset;
}

double RenderSuperSliverList::estimateFor(const tk::RenderObject* standIn) {
  int index = indexOf(static_cast<const tk::RenderBox*>(standIn));
  auto* vp = viewport();
  auto& ex = extents();
  double preceding = 0;
  if (vp)
    for (auto* s : vp->slivers()) {
      if (s == this) break;
      if (isAncestor(s, this)) {
        // Here the list sits inside a wrapping sliver, of which only the part before the list
        // counts. If the wrapper is preceded by 500 and the list by 620, this adds 120.
        preceding += constraints().precedingScrollExtent - s->constraints().precedingScrollExtent;
        break;
      }
      preceding += s->geometry.scrollExtent;
    }
  ChildScrollOffsetEstimation e;
  e.index = index;
  e.offset = ex.offsetForIndex(index);
  e.extent = ex.extentAt(index);
  e.precedingScrollExtent = preceding;
  (void)getParentChildObstructionExtent(standIn);  // nothing obstructs a list item
  pending_ = e;
  // Runs before getOffsetToRevealExt returns. An offset outside the scroll range is not recorded,
  // as the position cannot rest there; sanitizeChildScrollOffsetEstimation then has nothing to
  // compare and keeps the estimation.
  OffsetToRevealContext::current()->callbacks.push_back([this, vp](const RevealResult& r) {
    auto* p = vp ? vp->offset() : nullptr;
    if (p && pending_ && r.offset >= p->minScrollExtent() && r.offset <= p->maxScrollExtent())
      pending_->revealedOffset = r.offset;
  });
  // Clearing the reveals of the lists before this one makes it the first pending list that
  // getLayoutPass meets. Those lists are laid out again too, since their real extents shift the
  // target.
  if (vp)
    for (auto* l : getSuperSliverLists(*vp)) {
      l->markNeedsLayout();
      if (l == this) break;
      l->pending_.reset();
    }
  return e.offset;
}

void RenderSuperSliverList::sanitizeChildScrollOffsetEstimation(tk::RenderViewport& viewport) {
  if (!pending_ || !pending_->revealedOffset) return;
  double pixels = viewport.offset() ? viewport.offset()->pixels() : 0;
  // The position is no longer where the reveal put it, so the estimate is void: revealed at 400, a
  // position of 400.6 keeps it and 402 drops it.
  if (std::abs(*pending_->revealedOffset - pixels) > 1.0) pending_.reset();
}

std::shared_ptr<RenderSuperSliverList::LayoutPass> RenderSuperSliverList::getLayoutPass(RenderSuperSliverList* list) {
  auto* vp = list->viewport();
  if (!vp) return nullptr;
  auto& map = passes();
  auto it = map.find(vp);
  std::shared_ptr<LayoutPass> pass;
  if (it != map.end()) {
    pass = it->second;
  } else {
    pass = std::make_shared<LayoutPass>();
    pass->lists = getSuperSliverLists(*vp);
    // Only the first list with a pending reveal is considered, even when its estimation turns out
    // to be void.
    for (auto* l : pass->lists)
      if (l->pending_) {
        l->sanitizeChildScrollOffsetEstimation(*vp);
        if (l->pending_) pass->listWithEstimation = l;
        break;
      }
    pass->hasEstimation = pass->listWithEstimation != nullptr;
    // The position at the start of the pass; performLayout compares it with the current one to see
    // what corrections have already moved.
    pass->pixels = vp->offset() ? vp->offset()->pixels() : 0;
    map[vp] = pass;
    // The pass covers this frame's layouts of the viewport, corrections included.
    std::weak_ptr<LayoutPass> weak = pass;
    auto forget = [vp, weak] {
      auto& m = passes();
      auto f = m.find(vp);
      // Both callbacks below run this, and a newer pass may have taken the key by then; the
      // comparison spares it. The viewport pointer serves only as a key and is not dereferenced.
      if (f != m.end() && f->second == weak.lock()) m.erase(f);
    };
    rt::microtask(forget);
    list->addPostFrameCallback(forget);
  }
  if (pass->positionOf(list) < 0) pass->laidOut.push_back(list);
  return pass;
}

// Asks for another layout after the frame, for this list and those laid out after it or not at
// all. With A, B, C laid out and B asking, B and C are marked and A is left alone.
void RenderSuperSliverList::markNeedsLayoutDelayed(const std::shared_ptr<LayoutPass>& pass) {
  addPostFrameCallback([this, pass] {
    if (!liveLists().count(this)) return;
    int own = pass->positionOf(this);
    for (auto* l : pass->lists) {
      if (!liveLists().count(l)) continue;
      int at = pass->positionOf(l);
      if (at < 0 || at >= own) l->markNeedsLayout();
    }
  });
}

void RenderSuperSliverList::reportZero() {
  geometry = {};
  manager_->didFinishLayout();
}

std::optional<double> RenderSuperSliverList::layoutChild(tk::RenderBox* c, const tk::BoxConstraints& b,
                                                         tk::RenderBox* previous) {
  // Nothing to stack on: the child stays without layout, and performLayout counts it as leading
  // garbage.
  if (!hasOffset(c) && !previous) return std::nullopt;
  if (!hasOffset(c)) setLayoutOffset(c, layoutOffsetOf(previous) + paintExtentOf(previous));
  c->layout(b, true);
  // Recording the measured extent moves the total and the offsets of later items at once.
  extents().setExtent(indexOf(c), paintExtentOf(c));
  // The next child is restacked after this one.
  auto it = children_.upper_bound(indexOf(c));
  while (it != children_.end() && keptAliveHidden_.count(it->second)) ++it;
  if (it != children_.end()) setLayoutOffset(it->second, kNone);
  return layoutOffsetOf(c);
}

// The steps build on each other: resize the extents, lay out and collect existing children, seed
// one child if none is left, fill backwards, fill forwards, settle a pending reveal, then report
// either a correction or the final geometry. A correction makes the viewport lay out again. Each
// return must be preceded by didFinishLayout() to match didStartLayout().
void RenderSuperSliverList::performLayout() {
  const tk::SliverConstraints& c = constraints();
  manager_->didStartLayout();
  auto pass = getLayoutPass(this);
  LayoutPass::SliverLayoutState localState;
  LayoutPass::SliverLayoutState& state = pass ? pass->states[this] : localState;
  bool passHasEstimation = pass && pass->hasEstimation;
  auto isBeforeEstimation = [&] { return pass && pass->sliverIsBeforeSliverWithOffsetEstimation(this); };
  auto& ex = extents();
  int count = std::max(0, manager_->childCount());
  ex.resize(count);

  // Compared before the new constraints are stored below; afterwards the difference would be gone.
  bool crossAxisChanged = previousConstraints_ && previousConstraints_->crossAxisExtent != c.crossAxisExtent;
  if (!state.constraintsRecorded) {
    state.constraintsRecorded = true;
    previousConstraints_ = c;
  }
  element_->setDidUnderflow(false);
  // Taken after the resize and before measuring, so a later difference in the total comes from
  // measured extents alone.
  double totalBefore = ex.totalExtent();

  // True when earlier slivers leave the whole viewport to this list, so that it begins at or above
  // the leading edge.
  bool atViewportStart = std::abs(c.viewportMainAxisExtent - c.remainingPaintExtent) < kEpsilon;
  // Scrolled away from the very start: with 200 of content before the list and only 150 of it
  // taking up viewport space, 50 has gone past the edge.
  bool scrolled = (c.precedingScrollExtent - (c.viewportMainAxisExtent - c.remainingPaintExtent) > kEpsilon) ||
                  c.scrollOffset > kEpsilon;
  // The window touched the list's end before measuring, as with offset 400, 600 left to paint and
  // a total of 1000. A reveal aimed at this list or one before it overrides the anchor.
  bool anchoredAtEnd = anchorAtEnd_ && scrolled && c.scrollOffset + c.remainingPaintExtent + kEpsilon >= totalBefore &&
                       (!passHasEstimation || isBeforeEstimation());

  const double windowStart = c.cacheOrigin + c.scrollOffset;
  // Starts equal to windowStart but may shrink to the visible part below; windowStart keeps the
  // full window for the final cache figure.
  double cacheStart = windowStart;
  double cacheExtent = c.remainingCacheExtent;

  // The first whole visible child, to keep in place through a width change.
  tk::RenderBox* visible = nullptr;
  double oldVisibleOffset = 0;
  for (auto* ch : shownChildren())
    if (hasOffset(ch) && layoutOffsetOf(ch) + kEpsilon >= c.scrollOffset) {
      visible = ch;
      oldVisibleOffset = layoutOffsetOf(ch);
      break;
    }

  tk::BoxConstraints b = c.asBoxConstraints();

  // Lay the existing children out again, filling holes, and find what left the cache window.
  {
    auto shown = shownChildren();
    if (!shown.empty()) {
      int expected = indexOf(shown.front());
      tk::RenderBox* previousLaid = nullptr;
      std::vector<tk::RenderBox*> order, garbageLead, garbageTrail;
      int leading = 0;
      bool trailing = false;
      size_t k = 0;
      while (k < shown.size()) {
        tk::RenderBox* cur = shown[k];
        if (trailing) {
          garbageTrail.push_back(cur);
          ++k;
          continue;
        }
        // Indices must be contiguous. With 3 and 5 shown, the second round expects 4, builds it
        // and leaves `k` alone, so 5 is handled in the next round.
        if (indexOf(cur) != expected) {
          if (!addChildAt(expected)) {
            trailing = true;
            continue;  // this child and all after it are garbage
          }
          cur = childAt(expected);
          setLayoutOffset(cur, kNone);
        } else {
          ++k;
        }
        order.push_back(cur);
        auto off = layoutChild(cur, b, previousLaid);
        if (!off) {
          ++leading;
        } else {
          previousLaid = cur;
          // Starts past the window: the child was measured and its extent stays recorded, but it
          // goes, along with everything after it.
          if (*off > cacheStart + cacheExtent) {
            trailing = true;
            order.pop_back();
            garbageTrail.push_back(cur);
          } else if (*off + paintExtentOf(cur) < cacheStart) {
            ++leading;
          }
        }
        ++expected;
      }
      // Offsets rise along `order`, so the children that end before the window are its first
      // `leading` entries.
      for (int i = 0; i < leading && i < int(order.size()); ++i) garbageLead.push_back(order[size_t(i)]);
      if (!garbageLead.empty() || !garbageTrail.empty()) {
        state.childrenCollected = true;
        drop(garbageLead);
        drop(garbageTrail);
      }
    }
  }

  bool delayedCache = false;
  if (shownChildren().empty()) {
    state.startedFromEmpty = true;
    int idx = ex.indexForOffset(cacheStart).value_or(count);
    // No item reaches the window, or there is no cache space to fill, so the total is reported
    // without building anything. A pending reveal goes on regardless, as its item must be laid
    // out.
    if (!pending_ && (idx >= count || c.remainingCacheExtent == 0)) {
      if (count == 0) element_->setDidUnderflow(true);
      double total = ex.totalExtent();
      geometry = {};
      geometry.scrollExtent = total;
      geometry.maxPaintExtent = total;
      manager_->didFinishLayout();
      return;
    }
    // Seeds at the visible offset, not at the cache start; the backward fill then covers the
    // leading cache. An end-anchored list starts from its last item.
    int index = anchoredAtEnd ? count - 1 : ex.indexForOffset(c.scrollOffset).value_or(count - 1);
    index = std::min(index, count - 1);
    if (index < 0 || !addChildAt(index)) {
      reportZero();
      return;
    }
    setLayoutOffset(childAt(index), ex.offsetForIndex(index));
    if (state.childrenCollected && (cacheStart != c.scrollOffset || cacheExtent != c.remainingPaintExtent)) {
      // After a jump only the visible window is built now; the cache fills after the frame.
      cacheStart = c.scrollOffset;
      cacheExtent = c.remainingPaintExtent;
      if (pass) markNeedsLayoutDelayed(pass);
      delayedCache = true;
    }
  }

  auto first = [&] { return shownChildren().front(); };
  auto last = [&] { return shownChildren().back(); };
  // Moves the positioned, shown children from `index` on; hidden and unpositioned ones keep their
  // state.
  auto shiftFrom = [&](int index, double delta) {
    for (auto it = children_.lower_bound(index); it != children_.end(); ++it)
      if (!keptAliveHidden_.count(it->second) && hasOffset(it->second))
        setLayoutOffset(it->second, layoutOffsetOf(it->second) + delta);
  };

  {
    // A child just seeded has not been measured yet, and the fills below rely on its real extent.
    tk::RenderBox* f = first();
    f->layout(b, true);
    ex.setExtent(indexOf(f), paintExtentOf(f));
  }

  // Scroll offset change that keeps visible content in place. If the remembered child moved from
  // 300 to 340 through a width change, it starts at 40.
  double correction = 0;
  if (crossAxisChanged && !anchoredAtEnd && visible && visible->parent() == this && childAt(indexOf(visible)) == visible &&
      hasOffset(visible))
    correction = layoutOffsetOf(visible) - oldVisibleOffset;

  // Fill before the first child.
  double target = cacheStart + correction;
  while (true) {
    tk::RenderBox* f = first();
    int fi = indexOf(f);
    bool stop = fi < 1 || layoutOffsetOf(f) <= target;
    // A pending reveal keeps the fill going past the window until its item is built.
    if (stop && !(pending_ && pending_->index < fi)) break;
    if (fi < 1) break;
    double oldFirst = layoutOffsetOf(f);
    double assumed = ex.extentAt(fi - 1);
    if (!addChildAt(fi - 1)) break;
    tk::RenderBox* p = childAt(fi - 1);
    p->layout(b, true);
    ex.setExtent(fi - 1, paintExtentOf(p));
    // Placed by its estimate first, then the rest is shifted by the error. With the first child at
    // 200 and an estimate of 50 it goes to 150; if it measures 70, the old first child moves to
    // 220.
    setLayoutOffset(p, oldFirst - assumed);
    double delta = paintExtentOf(p) - assumed;
    shiftFrom(fi, delta);
    // An end-anchored list that started empty is corrected by the change of its total further
    // down; adding the delta here would count it twice.
    if ((!anchoredAtEnd || !state.startedFromEmpty) && atViewportStart) correction += delta;
    // The window moves along with the shifted content, except when it begins at the list's start.
    if (cacheStart > 0) target += delta;
  }

  // Item 0 always starts at 0.
  {
    tk::RenderBox* f = first();
    // Estimates replaced during the backward fill can leave item 0 off its place: at 12, all
    // children move by -12 and the scroll position follows.
    if (indexOf(f) == 0 && layoutOffsetOf(f) != 0) {
      double off = layoutOffsetOf(f);
      shiftFrom(0, -off);
      correction += -off;
    }
  }

  // Fill after the last child; past the window only towards a pending reveal.
  while (true) {
    tk::RenderBox* l = last();
    int li = indexOf(l);
    if (li >= count - 1) break;
    if (layoutOffsetOf(l) + paintExtentOf(l) >= cacheStart + cacheExtent) {
      // Beyond the window a list with a pending reveal builds until its last child lies after the
      // target. A list before the target's list builds on to its final item, so that the space
      // before the target is measured.
      if (pending_ && pending_->index < li) break;
      if (!passHasEstimation) break;
      if (!pending_ && !isBeforeEstimation()) break;
    }
    if (!addChildAt(li + 1)) break;
    tk::RenderBox* n = childAt(li + 1);
    setLayoutOffset(n, layoutOffsetOf(l) + paintExtentOf(l));
    n->layout(b, true);
    ex.setExtent(li + 1, paintExtentOf(n));
  }

  // A pending reveal whose item is laid out: move the scroll position by the estimate's error.
  if (pending_) {
    tk::RenderBox* item = childAt(pending_->index);
    if (item && !keptAliveHidden_.count(item)) {
      ChildScrollOffsetEstimation e = *pending_;
      // Cleared before the correction is reported, so the layout that follows does not settle the
      // same reveal again.
      pending_.reset();
      auto* vp = viewport();
      auto* pos = vp ? vp->offset() : nullptr;
      double pixels = pos ? pos->pixels() : 0;
      double passPixels = pass ? pass->pixels : pixels;
      double precedingDelta = c.precedingScrollExtent - e.precedingScrollExtent;
      // Adds the item's shift, the change in content before the list and the aligned share of the
      // extent error, less what corrections in this pass already moved. An item estimated at 1000
      // and found at 1040, with extent 70 instead of 50, gives 40 + 20 * 0.5 = 50 at alignment
      // 0.5.
      double j = (layoutOffsetOf(item) - e.offset) + precedingDelta + (passPixels - pixels) +
                 (paintExtentOf(item) - e.extent) * e.alignment;
      double landing = pixels + j;
      if (landing < 0) {
        j = -pixels;
      } else if (pos) {
        // The position's maximum predates this layout, so the growth measured here is added. If
        // 1000 becomes 1030 and the landing is 1050, the jump is cut by 20.
        double newMax = pos->maxScrollExtent() - totalBefore + ex.totalExtent() + precedingDelta;
        if (landing > newMax) j -= landing - newMax;
      }
      if (std::abs(j) > kEpsilon) {
        geometry = {};
        geometry.scrollOffsetCorrection = j;
        manager_->didFinishLayout();
        return;
      }
      // The reveal alone decides the position, so what the fills gathered is dropped.
      correction = 0;
    }
  }

  // Keeps the end in view: a total that grows from 1000 to 1100 moves the position by 100.
  if (anchoredAtEnd && (crossAxisChanged || state.startedFromEmpty) && ex.totalExtent() != totalBefore)
    correction += ex.totalExtent() - totalBefore;

  // Differences within the tolerance are ignored, as rounding noise would otherwise cause another
  // layout.
  if (std::abs(correction) > kEpsilon) {
    geometry = {};
    geometry.scrollOffsetCorrection = correction;
    manager_->didFinishLayout();
    return;
  }

  double total = ex.totalExtent();
  tk::RenderBox* l = last();
  double cacheUsed = std::clamp(layoutOffsetOf(l) + paintExtentOf(l) - windowStart, 0.0, c.remainingCacheExtent);
  double paint = calculatePaintOffset(c, layoutOffsetOf(first()), total);
  // Snapped to the exact value, so rounding does not count as underflow below.
  if (std::abs(c.remainingPaintExtent - paint) < kEpsilon) paint = c.remainingPaintExtent;
  // When the cache fill was put off but the visible part is full, the whole cache extent is
  // reported as used, as if it had been filled.
  double cache = delayedCache && paint == c.remainingPaintExtent ? c.remainingCacheExtent : cacheUsed;
  geometry = {};
  geometry.scrollExtent = total;
  geometry.paintExtent = geometry.layoutExtent = geometry.hitTestExtent = paint;
  geometry.maxPaintExtent = total;
  geometry.cacheExtent = cache;
  geometry.visible = paint > 0;
  geometry.hasVisualOverflow = total > c.remainingPaintExtent || c.scrollOffset > 0;
  // The content ended before the viewport was full.
  if (paint < c.remainingPaintExtent) element_->setDidUnderflow(true);
  manager_->didFinishLayout();
}

}  // namespace tessel
