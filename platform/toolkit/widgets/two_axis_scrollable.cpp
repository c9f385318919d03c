/*
 * Feeds drags, wheel steps and trackpad scrolls to one of two scroll positions, picking the axis
 * here and leaving the movement itself to the position. resolve creates the positions before build
 * uses them, and replaces them when physics or a controller changes. The recognizer is made once,
 * and its callbacks look the position up on each call, so they follow a replacement. Two separate
 * locks hold the axis, one for drags and one for trackpad gestures.
 */
#include "platform/toolkit/widgets/two_axis_scrollable.h"
#include "platform/toolkit/gestures/drag.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/gestures/pointer_router.h"
#include "platform/toolkit/widgets/listener.h"
#include "platform/toolkit/widgets/scroll_configuration.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include <algorithm>
#include <cmath>
#include <optional>

namespace tk {
namespace {

class TwoAxisScrollableState : public State<TwoAxisScrollable> {
 public:
  void didChangeDependencies() override { resolve(); }
  void didUpdateView(const View&) override { resolve(); }
  // Controllers must let go of the positions before these are destroyed with the state.
  void dispose() override {
    detachAll();
    if (drag_) drag_->dispose();
  }
  ViewPtr build(BuildContext& ctx) override {
    if (!drag_) {
      drag_ = std::make_unique<PanGestureRecognizer>();
      drag_->onStart = [this](const DragStartDetails& d) {
        // The axis is unknown until the first update, so the start details are kept and passed on
        // then.
        start_ = d;
        locked_.reset();
      };
      drag_->onUpdate = [this](const DragUpdateDetails& d) {
        if (!locked_) {
          // The first movement past the slop picks the axis for the whole drag.
          locked_ = std::abs(d.delta.dx) > std::abs(d.delta.dy) ? Axis::horizontal : Axis::vertical;
          positionFor(*locked_)->dragStart(start_);
        }
        // Only the locked axis counts: after a first delta of (6, -2) locks horizontal, a later
        // (1, 9) moves by 1. Equal components lock vertical.
        double along = *locked_ == Axis::horizontal ? d.delta.dx : d.delta.dy;
        DragUpdateDetails u = d;
        u.delta = *locked_ == Axis::horizontal ? Offset{along, 0} : Offset{0, along};
        u.primaryDelta = along;
        positionFor(*locked_)->dragUpdate(u, along);
      };
      drag_->onEnd = [this](const DragEndDetails& d) {
        // A drag that ended without an update never started a position's drag, so there is none to
        // end.
        if (!locked_) return;
        double v = *locked_ == Axis::horizontal ? d.velocity.dx : d.velocity.dy;
        DragEndDetails e = d;
        e.velocity = *locked_ == Axis::horizontal ? Offset{v, 0} : Offset{0, v};
        e.primaryVelocity = v;
        // The exchange empties the lock before dragEnd runs, leaving the next drag free to choose.
        positionFor(*std::exchange(locked_, std::nullopt))->dragEnd(e, v);
      };
      drag_->onCancel = [this] {
        if (locked_) positionFor(*std::exchange(locked_, std::nullopt))->dragCancel();
      };
    }
    drag_->supportedDevices = ScrollConfiguration::of(ctx).dragDevices;
    auto l = mk<Listener>(view().viewportBuilder(ctx, vertical_.get(), horizontal_.get()));
    l->behavior = HitTestBehavior::opaque;
    // A press stops a fling on either axis, even where the physics forbid scrolling; only the drag
    // is withheld then.
    l->onPointerDown = [this](const PointerEvent& e) {
      for (ScrollPosition* p : {vertical_.get(), horizontal_.get()})
        if (p->activity() == ScrollActivity::ballistic) p->goIdle();
      if (!physics_->neverScrollable) drag_->addPointer(e);
    };
    l->onPointerPanZoom = [this](const PointerEvent& e) {
      // A trackpad gesture keeps the axis of its first scroll until it ends.
      if (e.type != PointerEventType::panZoomUpdate) wheelLock_.reset();
    };
    l->onPointerSignal = [this](const PointerEvent& e) { onSignal(e); };
    return l;
  }

 private:
  ScrollPosition* positionFor(Axis a) const { return a == Axis::horizontal ? horizontal_.get() : vertical_.get(); }

  void onSignal(const PointerEvent& e) {
    if (physics_->neverScrollable) return;
    Offset d = e.scrollDelta;
    if (d.dx == 0 && d.dy == 0) return;
    Axis axis = std::abs(d.dx) > std::abs(d.dy) ? Axis::horizontal : Axis::vertical;
    bool trackpad = e.kind == PointerDeviceKind::trackpad;
    // After a trackpad scroll of (3, 10) locks vertical, a following (12, 4) scrolls down by 4.
    // Mouse wheel steps neither read nor set this lock.
    if (trackpad && wheelLock_) axis = *wheelLock_;
    double along = axis == Axis::horizontal ? d.dx : d.dy;
    if (trackpad && !wheelLock_ && along != 0) wheelLock_ = axis;
    ScrollPosition* p = positionFor(axis);
    // Only the innermost scrollable that can move takes the signal.
    double target = std::clamp(p->pixels() + along, p->minScrollExtent(), p->maxScrollExtent());
    // At the end of the range nothing is registered, which leaves the signal to an enclosing
    // scrollable.
    if (target == p->pixels()) return;
    GestureBinding::instance().signalResolver.registerHandler(e, [p, along](const PointerEvent&) { p->pointerScroll(along); });
  }

  void resolve() {
    auto& v = view();
    PhysicsPtr ph = v.physics;
    if (!ph) ph = ScrollConfiguration::of(context()).physics;
    if (!ph) ph = clampingPhysics();
    // Called on every view update, so unchanged physics and controllers must keep the positions
    // and any motion in them.
    if (vertical_ && ph == physics_ && v.verticalController == vc_ && v.horizontalController == hc_) return;
    // -1 stands for no earlier position. An offset below zero, as in an overscroll of -20, is not
    // carried over either, and the new position keeps its initial one.
    double vpx = vertical_ ? vertical_->pixels() : -1, hpx = horizontal_ ? horizontal_->pixels() : -1;
    // Detaching comes before vc_ and hc_ change, because it needs the controllers the old
    // positions were attached to.
    detachAll();
    if (vertical_) retired_.push_back(std::move(vertical_));
    if (horizontal_) retired_.push_back(std::move(horizontal_));
    physics_ = ph;
    vc_ = v.verticalController;
    hc_ = v.horizontalController;
    vertical_ = make(vc_, AxisDirection::down);
    horizontal_ = make(hc_, AxisDirection::right);
    if (vpx >= 0) vertical_->correctPixels(vpx);
    if (hpx >= 0) horizontal_->correctPixels(hpx);
  }

  // Without a controller the position starts at 0 and nothing is attached; with one, the
  // controller creates it but the state owns it.
  std::unique_ptr<ScrollPosition> make(ScrollController* c, AxisDirection dir) {
    std::unique_ptr<ScrollPosition> p =
        c ? c->createScrollPosition(physics_, c->initialScrollOffset, ScrollContext{dir, &context(), nullptr})
          : std::make_unique<ScrollPosition>(physics_, 0);
    p->axisDirection = dir;
    p->notificationContext = &context();
    if (c) c->attach(p.get());
    return p;
  }

  void detachAll() {
    if (vc_ && vertical_) vc_->detach(vertical_.get());
    if (hc_ && horizontal_) hc_->detach(horizontal_.get());
  }

  std::unique_ptr<ScrollPosition> vertical_, horizontal_;
  // Replaced positions live until the state goes, since the viewport builder and pending signal
  // handlers were given raw pointers to them.
  std::vector<std::unique_ptr<ScrollPosition>> retired_;
  ScrollController *vc_ = nullptr, *hc_ = nullptr;
  PhysicsPtr physics_;
  std::unique_ptr<PanGestureRecognizer> drag_;
  DragStartDetails start_;
  std::optional<Axis> locked_, wheelLock_;
};

}  // namespace

std::unique_ptr<StateBase> TwoAxisScrollable::createState() const { return std::make_unique<TwoAxisScrollableState>(); }

}  // namespace tk
