#include "platform/toolkit/widgets/scrollable.h"
#include "platform/toolkit/widgets/page_view.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/drag.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/gestures/pointer_router.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/listener.h"
#include "platform/toolkit/widgets/page_storage.h"
#include "platform/toolkit/widgets/primary_scroll_controller.h"
#include "platform/toolkit/widgets/scroll_configuration.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/viewport.h"
#include <algorithm>
#include <any>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace tk {
namespace {
class ScrollableScope : public InheritedView {
 public:
  ScrollableScope(ScrollPosition* p, ViewPtr child) : InheritedView(std::move(child)), position(p) {}
  ScrollPosition* position;
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const ScrollableScope&>(old).position != position;
  }
};

class ScrollableState : public State<Scrollable> {
 public:
  // The controller and physics come from the view, else from the scopes above.
  void didChangeDependencies() override { resolve(); }
  void didUpdateView(const View&) override { resolve(); }
  void resolve() {
    auto& v = view();
    // Where the offset is kept while the scrollable is out of the tree.
    bucket_ = PageStorage::maybeOf(context());
    storageId_ = PageStorageBucket::identifierOf(context());
    ScrollController* c = v.controller ? v.controller : v.primary ? PrimaryScrollController::of(context()) : nullptr;
    // Without a controller of its own the scrollable keeps one, so that a behaviour's bar has one to follow.
    if (!c) c = &fallback_;
    // The view's physics lead; what they leave open goes to the physics in force around.
    PhysicsPtr own = v.physics, around = ScrollConfiguration::of(context()).physics;
    PhysicsPtr ph = own ? own : around;
    if (own && around) {
      if (own != chainedOwn_ || around != chainedAround_) {
        chained_ = own->applyTo(around);
        chainedOwn_ = own;
        chainedAround_ = around;
      }
      ph = chained_;
    }
    if (!ph) ph = clampingPhysics();
    if (!position_) {
      createPosition(c, ph, nullptr);
    } else if (c != controller_ || ph != physics_) {
      double px = position_->pixels();
      if (controller_) controller_->detach(position_.get());
      auto old = std::move(position_);
      createPosition(c, ph, old.get());
      position_->correctPixels(px);
      retired_.push_back(std::move(old));
    }
    position_->axisDirection = v.axisDirection;
  }
  void createPosition(ScrollController* c, PhysicsPtr ph, ScrollPosition* old) {
    controller_ = c;
    physics_ = ph;
    double initial = c ? c->initialScrollOffset : 0;
    if (bucket_ && (!c || c->keepScrollOffset))
      if (auto stored = bucket_->readState(storageId_); stored && stored->type() == typeid(double))
        initial = std::any_cast<double>(*stored);
    position_ = c ? c->createScrollPosition(ph, initial, ScrollContext{view().axisDirection, &context(), old})
                  : std::make_unique<ScrollPosition>(ph, initial);
    position_->axisDirection = view().axisDirection;
    position_->notificationContext = &context();
    if (c) c->attach(position_.get());
    keep_ = !c || c->keepScrollOffset;
    ScrollPosition* p = position_.get();
    p->isScrollingNotifier.addListener([this, p] {
      if (!p->isScrollingNotifier.value()) saveOffset(p);
    });
  }
  void saveOffset(ScrollPosition* p) {
    if (bucket_ && keep_ && p->hasContentDimensions()) bucket_->writeState(storageId_, p->pixels());
  }
  void dispose() override {
    saveOffset(position_.get());
    if (controller_) controller_->detach(position_.get());
    if (drag_) drag_->dispose();
  }
  ViewPtr build(BuildContext& ctx) override {
    auto& v = view();
    bool vertical = axisOf(v.axisDirection) == Axis::vertical;
    bool scrollable = !physics_->neverScrollable;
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
    l->behavior = HitTestBehavior::opaque;
    // A press stops a fling where it is; let go without a drag, the position settles (a pager
    // on its nearest page).
    l->onPointerDown = [this](const PointerEvent& e) {
      if (position_->activity() == ScrollActivity::ballistic) position_->hold();
      // Content that cannot move under the physics takes no drag: other gestures keep the pointer.
      if (drag_ && (!position_->hasContentDimensions() || position_->physics->shouldAcceptUserOffset(*position_))) drag_->addPointer(e);
    };
    auto release = [this](const PointerEvent&) {
      if (position_->activity() == ScrollActivity::hold) position_->goBallistic(0);
    };
    l->onPointerUp = release;
    l->onPointerCancel = release;
    l->onPointerSignal = [this, vertical, scrollable](const PointerEvent& e) {
      if (!scrollable) return;
      ScrollPosition* p = position_.get();
      auto* pages = dynamic_cast<PageController*>(controller_);
      // A vertical wheel moves a horizontal scrollable only when nothing vertical around it can
      // move, and never a pager.
      const bool crossWheel = !vertical && e.scrollDelta.dx == 0;
      if (crossWheel && (pages || verticalAroundCanMove(e.scrollDelta.dy))) return;
      double d = vertical ? e.scrollDelta.dy : (e.scrollDelta.dx != 0 ? e.scrollDelta.dx : e.scrollDelta.dy);
      if (axisIsReversed(view().axisDirection)) d = -d;
      // Only the innermost scrollable that can move takes the wheel.
      double target = std::clamp(p->pixels() + d, p->minScrollExtent(), p->maxScrollExtent());
      if (target == p->pixels()) return;
      auto& resolver = GestureBinding::instance().signalResolver;
      if (pages) resolver.registerHandler(e, [this, d](const PointerEvent&) { turnPage(d > 0 ? 1 : -1); });
      else resolver.registerHandler(e, [p, d](const PointerEvent&) { p->pointerScroll(d); });
    };
    // The behaviour's wrappers go around the gestures, so that a scrollbar's thumb is its own.
    ScrollBehavior behavior = ScrollConfiguration::of(ctx);
    ScrollableDetails details{v.axisDirection, controller_, position_.get()};
    ViewPtr wrapped = l;
    if (behavior.buildOverscrollIndicator) wrapped = behavior.buildOverscrollIndicator(ctx, wrapped, details);
    if (behavior.buildScrollbar) wrapped = behavior.buildScrollbar(ctx, wrapped, details);
    if (v.semanticChildCount) {
      SemanticsConfiguration c;
      c.isSemanticBoundary = c.explicitChildNodes = true;
      c.scrollChildCount = *v.semanticChildCount;
      wrapped = mk<Semantics>(std::move(c), wrapped);
    }
    return mk<ScrollableScope>(position_.get(), wrapped);
  }
  ScrollPosition* position() const { return position_.get(); }

 private:
  // Whether a vertical scrollable around this one would move by `dy`.
  bool verticalAroundCanMove(double dy) {
    for (Element* e = context().element().parent(); e; e = e->parent()) {
      auto* se = dynamic_cast<StatefulElement*>(e);
      auto* st = se ? dynamic_cast<ScrollableState*>(se->state()) : nullptr;
      if (!st || axisOf(st->view().axisDirection) != Axis::vertical) continue;
      ScrollPosition* q = st->position();
      if (q->physics->neverScrollable) continue;
      const double d = axisIsReversed(st->view().axisDirection) ? -dy : dy;
      if (std::clamp(q->pixels() + d, q->minScrollExtent(), q->maxScrollExtent()) != q->pixels()) return true;
    }
    return false;
  }
  // A wheel step over a pager turns one page and it settles there; steps while it turns toward a
  // page in the same direction are taken up by that turn.
  void turnPage(int step) {
    ScrollPosition* p = position_.get();
    const double extent = p->viewportDimension();
    if (extent <= 0 || !p->physics->shouldAcceptUserOffset(*p)) return;
    if (p->activity() == ScrollActivity::driven && headingStep_ == step) return;
    const double at = p->pixels() / extent;
    const double page = step > 0 ? std::floor(at + 1e-6) + 1 : std::ceil(at - 1e-6) - 1;
    const double to = std::clamp(page * extent, p->minScrollExtent(), p->maxScrollExtent());
    if (std::abs(to - p->pixels()) < p->physics->tolerance.distance) return p->goBallistic(0);
    headingStep_ = step;
    p->animateTo(to, ms(250), curves::easeOut);
  }
  int headingStep_ = 0;
  ScrollController fallback_;  // before the positions: it outlives them
  std::unique_ptr<ScrollPosition> position_;
  ScrollController* controller_ = nullptr;
  PhysicsPtr physics_;
  PhysicsPtr chained_, chainedOwn_, chainedAround_;  // the last chain made, kept while its parts stay
  std::vector<std::unique_ptr<ScrollPosition>> retired_;
  std::unique_ptr<DragGestureRecognizer> drag_;
  PageStorageBucket* bucket_ = nullptr;
  QString storageId_;
  bool keep_ = true;
};
}  // namespace

std::unique_ptr<StateBase> Scrollable::createState() const { return std::make_unique<ScrollableState>(); }
ScrollPosition* Scrollable::of(BuildContext& ctx) {
  auto* s = ctx.dependOn<ScrollableScope>();
  return s ? s->position : nullptr;
}

// As ScrollPosition::ensureVisible, with the target grown by `margin`: its start moves back by the
// leading margin, its extent grows by both.
static rt::Future<bool> revealWithMargin(ScrollPosition& p, RenderObject* target, double alignment, Duration d, CurvePtr curve,
                                         bool onlyIfNeeded, EdgeInsets margin) {
  auto* vp = dynamic_cast<RenderViewport*>(p.viewport);
  rt::Completer<bool> done;
  // A view that is moving (a pager turning, a fling) keeps its motion.
  if (!vp || !target || p.isScrollingNotifier.value()) {
    done.complete(false);
    return done.future();
  }
  double lead = 0, trail = 0;
  switch (vp->axisDirection()) {
    case AxisDirection::down: lead = margin.top, trail = margin.bottom; break;
    case AxisDirection::up: lead = margin.bottom, trail = margin.top; break;
    case AxisDirection::right: lead = margin.left, trail = margin.right; break;
    case AxisDirection::left: lead = margin.right, trail = margin.left; break;
  }
  auto reveal = [&](double a) { return vp->getOffsetToReveal(target, a) - lead + a * (lead + trail); };
  double to = reveal(alignment);
  if (onlyIfNeeded) {
    const double toStart = reveal(0), toEnd = reveal(1);
    // Shown whole, or filling the viewport when it is the larger: it stays.
    if ((p.pixels() <= toStart && p.pixels() >= toEnd) || (toStart < toEnd && p.pixels() >= toStart && p.pixels() <= toEnd)) {
      done.complete(true);
      return done.future();
    }
    to = toStart < toEnd ? (p.pixels() < toStart ? toStart : toEnd) : (p.pixels() > toStart ? toStart : toEnd);
  }
  to = std::clamp(to, p.minScrollExtent(), p.maxScrollExtent());
  if (d.count() <= 0) {
    p.jumpTo(to);
    done.complete(true);
    return done.future();
  }
  return p.animateTo(to, d, curve);
}

rt::Future<bool> Scrollable::ensureVisible(BuildContext& ctx, double alignment, Duration d, CurvePtr curve, bool onlyIfNeeded,
                                           EdgeInsets margin) {
  std::optional<rt::Future<bool>> last;
  RenderObject* target = ctx.findRenderObject();
  // Every enclosing scrollable, innermost first.
  for (Element* e = ctx.element().parent(); e; e = e->parent()) {
    if (auto* se = dynamic_cast<StatefulElement*>(e))
      if (auto* st = dynamic_cast<ScrollableState*>(se->state()))
        last = margin == EdgeInsets{} ? st->position()->ensureVisible(target, alignment, d, curve, onlyIfNeeded)
                                      : revealWithMargin(*st->position(), target, alignment, d, curve, onlyIfNeeded, margin);
  }
  if (last) return *last;
  // Nothing to scroll.
  rt::Completer<bool> none;
  none.complete(false);
  return none.future();
}

}  // namespace tk
