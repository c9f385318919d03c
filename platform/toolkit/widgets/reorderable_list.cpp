/*
 * Lets the rows of a sliver list be dragged to a new place. A press on a drag-start listener gives
 * the list state a recogniser, whose start puts a copy of the row in the overlay and hides the row
 * in its slot, so the list's layout stays as it was. Moves and auto-scrolling lead to
 * updateInsertIndex(), which picks the nearest gap and shifts the rows between by one extent.
 * Release starts the drop animation, and its completion clears the drag and then reports the
 * reorder. Mounted rows register under their index, which is how the state finds their slots.
 */
#include "platform/toolkit/widgets/reorderable_list.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/edge_auto_scroller.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/keep_alive.h"
#include "platform/toolkit/widgets/listener.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scrollable.h"
#include "platform/toolkit/widgets/sliver_list.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/transform.h"
#include <cmath>
#include <limits>
#include <utility>

namespace tk {

namespace {
constexpr Duration kDisplacement = ms(250), kLift = ms(250), kDrop = ms(250);

class ReorderableListScope : public InheritedView {
 public:
  ReorderableListScope(SliverReorderableListState* s, ViewPtr child) : InheritedView(std::move(child)), state(s) {}
  SliverReorderableListState* state;
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const ReorderableListScope&>(old).state != state;
  }
};

// Tells a row whether it floats.
class FloatingScope : public InheritedView {
 public:
  FloatingScope(bool floating, ViewPtr child) : InheritedView(std::move(child)), floating(floating) {}
  bool floating;
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const FloatingScope&>(old).floating != floating;
  }
};

// The wrapper the list puts around each row: it moves the row aside and hides it while it floats.
class ReorderableItem : public StatefulView {
 public:
  ReorderableItem(SliverReorderableListState* list, int index, ViewPtr child)
      : list(list), index(index), child(std::move(child)) {}
  SliverReorderableListState* list;
  int index;
  ViewPtr child;
  std::unique_ptr<StateBase> createState() const override;
};
}  // namespace

// One row of a reorderable list while mounted; registered with the list under its index.
class ReorderableItemState : public TickerProviderState<ReorderableItem> {
 public:
  int index() const { return registered_; }
  void initState() override {
    anim_ = std::make_unique<AnimationController>(this, kDisplacement);
    anim_->addListener([this] {
      double t = curves::easeInOut->transform(anim_->value());
      setState([&] { current_ = from_ + (to_ - from_) * t; });
    });
    enroll();
  }
  void didUpdateView(const View& old) override {
    auto& o = static_cast<const ReorderableItem&>(old);
    if (o.index == view().index && o.list == view().list) return;
    // Unregistering must come before enroll(): index() returns registered_, which enroll()
    // overwrites with the new index.
    o.list->unregisterItem(this);
    enroll();
  }
  void dispose() override {
    if (keepAlive_) keepAlive_->release();
    view().list->unregisterItem(this);
    anim_->dispose();
  }
  RenderBox* box() { return dynamic_cast<RenderBox*>(context().findRenderObject()); }
  // The row's slot in global coordinates, without its displacement.
  std::optional<Rect> globalRect() {
    RenderBox* b = box();
    if (!b || !b->attached()) return std::nullopt;
    return Rect::fromOffsetSize(b->localToGlobal({0, 0}), b->size);
  }
  void setDisplacement(Offset to, bool animate) {
    // Asking again for the same target must not restart a running move. An instant request still
    // goes through while the row is animating, so that it ends the motion at once.
    if (to == to_ && (animate || !anim_->isAnimating())) return;
    anim_->stop();
    from_ = current_;
    to_ = to;
    if (animate && from_ != to_) anim_->forward(0.0);
    else setState([&] { current_ = to_; });
  }
  // The floating row stays alive when auto-scrolling takes its slot out of the built range: the
  // pointer's hit path still holds its boxes.
  void setFloating(bool f) {
    if (f) keepAlive_ = requestKeepAlive(context());
    else if (auto k = std::exchange(keepAlive_, nullptr)) k->release();
    // build() reads the floating state from the list's dragIndex(), so an empty setState is enough
    // to show the change.
    setState([] {});
  }
  ViewPtr build(BuildContext&) override {
    auto& v = view();
    bool floating = v.list->dragIndex() == v.index;
    // The same structure in every state, so the row below keeps its state.
    auto row = mk<IgnorePointer>(mk<Opacity>(floating ? 0.0 : 1.0, mk<FloatingScope>(floating, v.child)), floating);
    // The boundary goes inside the move: a boundary's picture ends at its own box.
    return Transform::translate(current_, mk<RepaintBoundary>(row));
  }

 private:
  void enroll() {
    registered_ = view().index;
    view().list->registerItem(this);
    // A row built in the middle of a drag, for instance through auto-scrolling, takes its
    // displaced place at once instead of sliding into it.
    current_ = from_ = to_ = view().list->displacementFor(registered_);
  }
  int registered_ = 0;
  Offset current_, from_, to_;
  std::unique_ptr<AnimationController> anim_;
  std::shared_ptr<KeepAliveHandle> keepAlive_;
};

std::unique_ptr<StateBase> ReorderableItem::createState() const { return std::make_unique<ReorderableItemState>(); }

std::unique_ptr<StateBase> SliverReorderableList::createState() const {
  return std::make_unique<SliverReorderableListState>();
}

SliverReorderableListState::SliverReorderableListState() = default;
SliverReorderableListState::~SliverReorderableListState() = default;

bool isReorderFloating(BuildContext& ctx) {
  const FloatingScope* s = ctx.dependOn<FloatingScope>();
  return s && s->floating;
}

SliverReorderableListState* SliverReorderableListState::maybeOf(BuildContext& ctx) {
  auto* s = ctx.find<ReorderableListScope>();
  return s ? s->state : nullptr;
}

void SliverReorderableListState::didChangeDependencies() {
  TickerProviderState<SliverReorderableList>::didChangeDependencies();
  if (!lift_) {
    lift_ = std::make_unique<AnimationController>(this, kLift);
    // The decorator follows the lift.
    lift_->addListener([this] {
      if (proxy_) proxy_->markNeedsBuild();
    });
    drop_ = std::make_unique<AnimationController>(this, kDrop);
    drop_->addListener([this] {
      if (proxy_) proxy_->markNeedsBuild();
    });
    drop_->addStatusListener([this](AnimationStatus s) {
      if (s == AnimationStatus::completed && dropping_) finishDrop();
    });
  }
  ScrollPosition* p = Scrollable::of(context());
  if (p != position_) {
    // The drag's axis and auto-scroller belong to the old position, so a new one ends the drag
    // without reporting a reorder.
    cancelReorder();
    position_ = p;
  }
}

void SliverReorderableListState::dispose() {
  // Set before reset(), which then still removes the overlay copy but leaves the rows and the
  // animation controllers alone.
  disposing_ = true;
  if (recognizer_) recognizer_->dispose();
  reset();
  if (lift_) lift_->dispose();
  if (drop_) drop_->dispose();
}

ViewPtr SliverReorderableListState::build(BuildContext&) {
  auto& v = view();
  SliverChildBuilderDelegate d;
  d.childCount = v.itemCount;
  d.addRepaintBoundaries = false;  // each row adds its own, inside its displacement
  d.builder = [this](BuildContext& c, int i) -> ViewPtr {
    ViewPtr row = view().itemBuilder(c, i);
    if (!row) return nullptr;
    // Keyed rows keep their state when a reorder moves them.
    return keyed(row->key, mk<ReorderableItem>(this, i, row));
  };
  ViewPtr sliver;
  if (v.itemExtent) sliver = mk<SliverFixedExtentList>(d, *v.itemExtent);
  else if (v.sliverBuilder) sliver = v.sliverBuilder(d);
  else sliver = mk<SliverList>(d);
  return mk<ReorderableListScope>(this, sliver);
}

void SliverReorderableListState::registerItem(ReorderableItemState* item) { items_[item->index()] = item; }

void SliverReorderableListState::unregisterItem(ReorderableItemState* item) {
  auto it = items_.find(item->index());
  // Another row may have registered under this index in the meantime, and its entry must survive.
  if (it != items_.end() && it->second == item) items_.erase(it);
}

void SliverReorderableListState::startItemDragReorder(int index, const PointerEvent& down,
                                                      std::unique_ptr<MultiDragGestureRecognizer> recognizer) {
  // One row at a time; a new press during a drop lands the dropping row first.
  if (dragging() && !dropping_) return;
  if (dropping_) finishDrop();
  if (recognizer_) recognizer_->dispose();
  recognizer_ = std::move(recognizer);
  recognizer_->onStart = [this, index](Offset g) { return dragStart(index, g); };
  recognizer_->addPointer(down);
}

Drag* SliverReorderableListState::dragStart(int index, Offset) {
  // The checks all come before the first change of state, so a refused start leaves nothing
  // behind. A start needs a scroll position, an overlay and a registered row whose box is
  // attached.
  if (dragging() || !position_) return nullptr;
  auto it = items_.find(index);
  OverlayState* overlay = Overlay::of(context());
  if (it == items_.end() || !overlay) return nullptr;
  std::optional<Rect> r = it->second->globalRect();
  if (!r) return nullptr;
  startRect_ = *r;
  dragOffset_ = {};
  dragIndex_ = index;
  insertIndex_ = index;
  lift_->forward(0.0);
  proxy_ = std::make_shared<OverlayEntry>([this](BuildContext& c) { return buildProxy(c); });
  overlay->insert(proxy_);
  // dragIndex_ is already set by now, so the rebuild this causes finds the row floating and hides
  // it.
  it->second->setFloating(true);
  // Scrolling moves the slots while the copy stays under the pointer, so the gap has to be picked
  // again from the callback.
  autoScroller_ = std::make_unique<EdgeDraggingAutoScroller>(position_, [this] { updateInsertIndex(); },
                                                              view().autoScrollerVelocityScalar);
  if (view().onReorderStart) view().onReorderStart(index);
  return this;
}

ViewPtr SliverReorderableListState::buildProxy(BuildContext& c) {
  if (!dragIndex_) return mk<Stack>(Views{});
  Rect r = proxyRect();
  if (dropping_) r = Rect::lerp(dropFrom_, dropTo_, curves::easeInOut->transform(drop_->value()));
  // The rectangles are global, while Positioned counts from the stack's corner: a row at x 120 in
  // an overlay that starts at 100 gets a left of 20.
  Offset origin;
  if (OverlayState* o = Overlay::of(c))
    if (auto* b = dynamic_cast<RenderBox*>(o->context().findRenderObject()); b && b->attached())
      origin = b->localToGlobal({0, 0});
  ViewPtr row = view().itemBuilder(c, *dragIndex_);
  if (view().proxyDecorator) row = view().proxyDecorator(row, *dragIndex_, *lift_);
  return mk<Stack>(Views{Positioned({r.left - origin.dx, r.top - origin.dy, {}, {}, r.width(), r.height()},
                                    mk<IgnorePointer>(row))});
}

Offset SliverReorderableListState::restrict(Offset o) const {
  bool vertical = !position_ || axisOf(position_->axisDirection) == Axis::vertical;
  return vertical ? Offset{0, o.dy} : Offset{o.dx, 0};
}

// Gives a rectangle's start and end in scroll order, so that a larger number lies further along
// the list in each direction. In an upward list, top 100 and bottom 150 become -150 and -100; the
// next row, at 50 to 100 on screen, becomes -100 and -50.
std::pair<double, double> SliverReorderableListState::span(const Rect& r) const {
  AxisDirection d = position_ ? position_->axisDirection : AxisDirection::down;
  switch (d) {
    case AxisDirection::down: return {r.top, r.bottom};
    case AxisDirection::up: return {-r.bottom, -r.top};
    case AxisDirection::right: return {r.left, r.right};
    case AxisDirection::left: return {-r.right, -r.left};
  }
  return {r.top, r.bottom};
}

// Undoes span(), with the cross-axis edges taken from startRect_: in an upward list, -150 and -100
// give back top 100 and bottom 150.
Rect SliverReorderableListState::fromSpan(double s, double e) const {
  AxisDirection d = position_ ? position_->axisDirection : AxisDirection::down;
  const Rect& c = startRect_;
  switch (d) {
    case AxisDirection::down: return {c.left, s, c.right, e};
    case AxisDirection::up: return {c.left, -e, c.right, -s};
    case AxisDirection::right: return {s, c.top, e, c.bottom};
    case AxisDirection::left: return {-e, c.top, -s, c.bottom};
  }
  return c;
}

Rect SliverReorderableListState::proxyRect() const { return startRect_.shift(dragOffset_); }

// Rows from the dragged one to the insert index move by the dragged row's extent to fill its slot.
// With d = 2 and an extent of 50 in a downward list, t = 4 moves rows 3 and 4 by -50, while t = 0
// moves rows 0 and 1 by +50. The dragged row itself gets no displacement.
Offset SliverReorderableListState::displacementFor(int index) const {
  if (!dragIndex_) return {};
  int d = *dragIndex_, t = insertIndex_;
  auto [s, e] = span(startRect_);
  double extent = e - s, along = 0;
  if (d < index && index <= t) along = -extent;
  else if (t <= index && index < d) along = extent;
  if (along == 0) return {};
  // Back from scroll order to the screen.
  Rect moved = fromSpan(s + along, e + along);
  return Offset{moved.left - startRect_.left, moved.top - startRect_.top};
}

// Where the dragged row would land, in scroll order; dragIndex_ must be set. It measures the rows'
// present slots, since scrolling may have moved them away from startRect_. The result is empty
// when row t has no slot to measure and, for an unmoved row, neither neighbour has one.
std::optional<std::pair<double, double>> SliverReorderableListState::gapSpan() const {
  int d = *dragIndex_, t = insertIndex_;
  auto [ds, de] = span(startRect_);
  double extent = de - ds;
  auto rectOf = [&](int i) -> std::optional<std::pair<double, double>> {
    auto it = items_.find(i);
    if (it == items_.end()) return std::nullopt;
    auto r = it->second->globalRect();
    if (!r) return std::nullopt;
    return span(*r);
  };
  if (t == d) {
    if (auto r = rectOf(d)) return std::make_pair(r->first, r->first + extent);
    if (auto r = rectOf(d - 1)) return std::make_pair(r->second, r->second + extent);
    if (auto r = rectOf(d + 1)) return std::make_pair(r->first - extent, r->first);
    return std::nullopt;
  }
  // With an extent of 50 and row t at 200 to 280, the gap is 230 to 280 when the drag came from
  // before it and 200 to 250 when it came from after.
  auto r = rectOf(t);
  if (!r) return std::nullopt;
  // The rows between move towards the old slot, so the gap opens on the far side of row t.
  if (t > d) return std::make_pair(r->second - extent, r->second);
  return std::make_pair(r->first, r->first + extent);
}

// Compares the centre of the floating copy with the centre the gap would have at each candidate
// and takes the nearest. Candidates are the registered rows with an attached box, plus the dragged
// row's own slot when a neighbour can supply it.
void SliverReorderableListState::updateInsertIndex() {
  if (!dragIndex_ || dropping_) return;
  int d = *dragIndex_;
  auto [ps, pe] = span(proxyRect());
  double centre = (ps + pe) / 2;
  auto [ds, de] = span(startRect_);
  double extent = de - ds;
  int best = insertIndex_;
  double bestDistance = std::numeric_limits<double>::infinity();
  auto consider = [&](int t, double gapCentre) {
    double dist = std::abs(gapCentre - centre);
    // On a tie the current index wins; otherwise the order of the loop would decide, and the rows
    // could shift for no gain.
    if (dist < bestDistance || (dist == bestDistance && t == insertIndex_)) {
      bestDistance = dist;
      best = t;
    }
  };
  for (auto& [i, item] : items_) {
    if (i >= view().itemCount) continue;
    auto r = item->globalRect();
    if (!r) continue;
    auto [s, e] = span(*r);
    // The edges match gapSpan(): with d = 1 and an extent of 40, row 3 at 200 to 300 offers the
    // centre 280, measured from its far edge.
    if (i == d) consider(i, s + extent / 2);
    else if (i > d) consider(i, e - extent / 2);
    else consider(i, s + extent / 2);
  }
  if (!items_.count(d)) {
    // The dragged row scrolled out of the built range: its slot follows from a neighbour.
    if (auto it = items_.find(d - 1); it != items_.end())
      if (auto r = it->second->globalRect()) consider(d, span(*r).second + extent / 2);
    if (auto it = items_.find(d + 1); it != items_.end())
      if (auto r = it->second->globalRect()) consider(d, span(*r).first - extent / 2);
  }
  if (best == insertIndex_) return;
  insertIndex_ = best;
  for (auto& [i, item] : items_) item->setDisplacement(displacementFor(i), true);
}

void SliverReorderableListState::update(const DragUpdateDetails& d) {
  if (!dragIndex_ || dropping_) return;
  dragOffset_ += restrict(d.delta);
  if (proxy_) proxy_->markNeedsBuild();
  if (autoScroller_) autoScroller_->startAutoScrollIfNecessary(proxyRect());
  updateInsertIndex();
}

void SliverReorderableListState::end(const DragEndDetails&) {
  if (!dragIndex_ || dropping_) return;
  if (autoScroller_) autoScroller_->stopAutoScroll();
  // From here on update() and updateInsertIndex() return early, so the target stays fixed while
  // the copy lands.
  dropping_ = true;
  dropFrom_ = proxyRect();
  auto gap = gapSpan();
  // With no gap to measure, the copy stays where it was let go, and the drop still runs to its end
  // and reports.
  dropTo_ = gap ? fromSpan(gap->first, gap->second) : dropFrom_;
  lift_->reverse();
  drop_->forward(0.0);
}

void SliverReorderableListState::cancel() { cancelReorder(); }

void SliverReorderableListState::cancelReorder() {
  if (!dragIndex_) return;
  reset();
}

void SliverReorderableListState::finishDrop() {
  if (!dragIndex_) return;
  // Both are read before reset() clears them. Resetting ahead of the callbacks means that
  // onReorder can change the items with no drag in progress.
  int from = *dragIndex_, to = insertIndex_;
  reset();
  if (from != to && view().onReorder) view().onReorder(from, to);
  if (view().onReorderEnd) view().onReorderEnd(to);
}

void SliverReorderableListState::reset() {
  std::optional<int> was = dragIndex_;
  dragIndex_.reset();
  dropping_ = false;
  insertIndex_ = 0;
  autoScroller_.reset();
  if (proxy_) {
    // proxy_ is emptied before the lift is set back below, so the lift's listener finds no entry
    // to rebuild.
    auto p = std::move(proxy_);
    proxy_.reset();
    if (p->mounted()) p->remove();
  }
  if (disposing_ || !was) return;
  if (drop_) drop_->stop();
  if (lift_) lift_->setValue(0);
  for (auto& [i, item] : items_) {
    // The rows jump back without animation: once the caller has applied the new order, layout puts
    // them where they were displaced to, and a slide would show the move a second time.
    item->setDisplacement({}, false);
    if (i == *was) item->setFloating(false);
  }
}

ViewPtr ReorderableDragStartListener::build(BuildContext& ctx) const {
  auto l = mk<Listener>(child);
  if (enabled) {
    BuildContext* c = &ctx;
    int i = index;
    // The press handler holds a reference to this view because it calls createRecognizer() long
    // after build has returned.
    auto self = std::static_pointer_cast<const ReorderableDragStartListener>(shared_from_this());
    l->onPointerDown = [c, i, self](const PointerEvent& e) {
      if (auto* list = SliverReorderableListState::maybeOf(*c)) list->startItemDragReorder(i, e, self->createRecognizer(e));
    };
  }
  return l;
}

std::unique_ptr<MultiDragGestureRecognizer> ReorderableDragStartListener::createRecognizer(const PointerEvent&) const {
  return std::make_unique<VerticalMultiDragGestureRecognizer>();
}

std::unique_ptr<MultiDragGestureRecognizer> ReorderableDelayedDragStartListener::createRecognizer(const PointerEvent&) const {
  return std::make_unique<DelayedMultiDragGestureRecognizer>();
}

}  // namespace tk
