/*
 * Turns pointer movement on a page into a drag that moves its route's animation and, on release,
 * pops the route or returns it to rest. A press must pass canDragBack before the recognizer sees
 * it; the recognizer's callbacks then call startDragBack, updateDragBack and endDragBack. Updates
 * only move the target of the DragFollower, whose ticks reach the controller through
 * didFollowDragBack. After release settleDragBack starts the closing motion and finishDragBack
 * runs once it ends. The navigator's didStartUserGesture needs one matching didStopUserGesture, so
 * dragging_ lets only one of finish and abort through.
 */
#include "tessel_ui/shell/drag_back.h"

#include "platform/toolkit/gestures/drag.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/listener.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/transitions.h"
#include "tessel_ui/shell/route_springs.h"
#include "tessel_ui/theme/builders.h"

#include <algorithm>
#include <cmath>

namespace tessel {

std::optional<DragAxis> dragAxisLockOf(tk::Offset d, double s) {
  // Any upward motion is left to others (a scroll view, say): the page is only dragged away
  // toward the end edge or downward.
  if (d.dy < 0) return std::nullopt;
  // In right-to-left text s is -1, which makes leftward travel positive. With s = 1, (100, 30)
  // locks horizontal because 30 <= 40.
  if (s * d.dx > 0 && d.dy <= 0.4 * s * d.dx) return DragAxis::horizontal;
  // (30, 100) locks vertical because 30 <= 40, with sideways drift allowed either way; (50, 50)
  // fails both tests and locks nothing.
  if (d.dy > 0 && std::abs(d.dx) <= 0.4 * d.dy) return DragAxis::vertical;
  return std::nullopt;
}

const tk::SpringDescription& dragFollowSpring() {
  static const tk::SpringDescription s = kitSpring(0.08, 0.15);
  return s;
}
const tk::SpringDescription& dragReleaseSpring() {
  static const tk::SpringDescription s = kitSpring(0.3, 0.15);
  return s;
}

// A speed of 1 stays 1, 1.25 becomes 1.25 * 2.625 = 3.28 and 1.5 becomes 1.5 * 4.25 = 6.375.
// Negative speeds, toward the start edge, clamp r to 0 and pass unchanged.
double dragReleaseSpeedOf(double v) {
  double r = std::clamp((v - 1) / 0.5, 0.0, 1.0);
  return v * (1 + 3.25 * r);
}

// ---------------------------------------------------------------------------------------------
// Follower

DragFollower::DragFollower(tk::TickerProvider* vsync, std::function<void()> onChange, tk::BuildContext* frameContext)
    : onChange_(std::move(onChange)), frameContext_(frameContext) {
  ticker_ = vsync->createTicker([this](tk::Duration e) { tick(e); });
}
DragFollower::~DragFollower() { dispose(); }

bool DragFollower::isMoving() const { return ticker_ && ticker_->isActive(); }

rt::Future<void> DragFollower::moveTo(tk::Offset target, const tk::SpringDescription& spring, std::optional<tk::Offset> v,
                                      bool endsOnArrival) {
  // Without a given velocity the new springs take over the current one, so retargeting in
  // mid-motion, as updateDragBack does, causes no jerk.
  tk::Offset start = v.value_or(velocity);
  arrivalX_.reset();
  // If the offset already stood at target.dx, the product in tick() would be zero and end the move
  // on its first frame. Such a move ends by the springs' isDone instead.
  if (endsOnArrival && target.dx != offset.dx) arrivalX_ = target.dx;
  tk::Tolerance tol{0.001, 0.001, 0.001};
  x_ = std::make_shared<tk::SpringSimulation>(spring, offset.dx, target.dx, start.dx, tol, true);
  y_ = std::make_shared<tk::SpringSimulation>(spring, offset.dy, target.dy, start.dy, tol, true);
  if (!ticker_->isActive()) {
    last_ = origin_ = tk::Duration(0);
    ticker_->start();
  } else {
    origin_ = last_;  // the new springs start at the current frame
  }
  // A replacing move shares the completer of the one it replaces, so earlier waiters stay pending
  // until the last move ends or is stopped.
  if (!pending_) pending_.emplace();
  return pending_->future();
}

void DragFollower::tick(tk::Duration elapsed) {
  if (!x_ || !y_) return;
  if (elapsed.count() == 0) {
    // The first drawn frame already shows one frame of motion.
    tk::Duration frame = frameContext_ && frameContext_->mounted() ? tk::Duration(frameIntervalOf(*frameContext_))
                                                                   : tk::Scheduler::instance().frameInterval();
    origin_ = -frame;
  }
  last_ = elapsed;
  double t = std::chrono::duration<double>(elapsed - origin_).count();
  tk::Offset previous = offset;
  tk::Offset next{x_->x(t), y_->x(t)};
  velocity = {x_->dx(t), y_->dx(t)};
  // The distances to the arrival before and after the frame differ in sign once it is crossed:
  // from 390 to 405 with the arrival at 400 gives 5 * -10 = -50, and x is put at 400 exactly.
  if (arrivalX_ && (next.dx - *arrivalX_) * (previous.dx - *arrivalX_) <= 0) {
    offset = {*arrivalX_, next.dy};
    return finish();
  }
  offset = next;
  if (x_->isDone(t) && y_->isDone(t)) return finish();
  if (onChange_) onChange_();
}

void DragFollower::finish() {
  velocity = {};
  ticker_->stop();
  x_.reset();
  y_.reset();
  if (onChange_) onChange_();
  // Moving from an optional leaves it engaged, hence the reset. It is emptied before completing,
  // so a moveTo() made in response gets a completer of its own.
  auto p = std::move(pending_);
  pending_.reset();
  if (p && !p->isCompleted()) p->complete();
}

// Halts in place: offset and velocity keep their last values and onChange_ is not called, but a
// pending future is completed so no waiter hangs.
void DragFollower::stop() {
  if (ticker_) ticker_->stop();
  x_.reset();
  y_.reset();
  auto p = std::move(pending_);
  pending_.reset();
  if (p && !p->isCompleted()) p->complete();
}

void DragFollower::reset() {
  stop();
  offset = velocity = {};
}

void DragFollower::dispose() {
  if (!ticker_) return;
  ticker_->dispose();
  ticker_.reset();
  auto p = std::move(pending_);
  pending_.reset();
  if (p && !p->isCompleted()) p->complete();
}

// ---------------------------------------------------------------------------------------------
// Recognizers and detector

namespace {
// +1 in left-to-right text, -1 in right-to-left: logical x grows toward the end edge.
double towardEndOf(tk::BuildContext& ctx) {
  return tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl ? -1 : 1;
}

// Measures the signed path, not the distance from the press: movements of (3, 4) and then (-3, 0)
// count 5 - 3 = 2.
class DragBackGestureRecognizer : public tk::HorizontalDragGestureRecognizer {
 public:
  explicit DragBackGestureRecognizer(DragBackRoute* r) : route(r) { onlyAcceptDragOnThreshold = true; }
  DragBackRoute* route;
  double towardEnd = 1;
  // The travel is the length of each movement signed by its horizontal direction, so a slanted
  // drag counts its whole length; travel toward the start edge never accepts.
  bool hasSufficientGlobalDistanceToAccept(tk::PointerDeviceKind kind, double) const override {
    return travel_ * towardEnd > route->dragBackSlopOf(kind);
  }

 protected:
  void addAllowedPointer(const tk::PointerEvent& down) override {
    if (!tracking_) {
      tracking_ = true;
      travel_ = 0;
      last_ = down.position;
    }
    HorizontalDragGestureRecognizer::addAllowedPointer(down);
  }
  void handleEvent(const tk::PointerEvent& e) override {
    if (e.type == tk::PointerEventType::move) {
      tk::Offset d = e.position - last_;
      last_ = e.position;
      // Added before the base class handles the event, so an acceptance check made there includes
      // this movement. A purely vertical step has sign 0 and adds nothing.
      travel_ += d.distance() * ((d.dx > 0) - (d.dx < 0));
    }
    HorizontalDragGestureRecognizer::handleEvent(e);
  }
  void didStopTrackingLastPointer(int pointer) override {
    tracking_ = false;
    HorizontalDragGestureRecognizer::didStopTrackingLastPointer(pointer);
  }

 private:
  bool tracking_ = false;
  double travel_ = 0;
  tk::Offset last_;
};

// Accepts once an axis is locked. The axis is chosen on the first move beyond the slop and then
// stays until the next press.
class DismissGestureRecognizer : public tk::PanGestureRecognizer {
 public:
  explicit DismissGestureRecognizer(DragBackRoute* r) : route(r) { onlyAcceptDragOnThreshold = true; }
  DragBackRoute* route;
  double towardEnd = 1;
  std::optional<DragAxis> axis;
  bool hasSufficientGlobalDistanceToAccept(tk::PointerDeviceKind, double) const override { return axis.has_value(); }

 protected:
  void addAllowedPointer(const tk::PointerEvent& down) override {
    downAt_ = down.position;
    axis.reset();
    PanGestureRecognizer::addAllowedPointer(down);
  }
  void handleEvent(const tk::PointerEvent& e) override {
    if (e.type == tk::PointerEventType::move && !axis && downAt_) {
      tk::Offset d = e.position - *downAt_;
      if (d.distance() > route->dragBackSlopOf(e.kind)) {
        axis = dragAxisLockOf(d, towardEnd);
        if (!axis) {
          // With downAt_ empty, later moves of this press are no longer measured, so a refused
          // drag cannot lock an axis after all.
          downAt_.reset();
          resolve(false);
          return;
        }
      }
    }
    PanGestureRecognizer::handleEvent(e);
  }

 private:
  std::optional<tk::Offset> downAt_;
};

class DragBackDetector : public tk::StatefulView {
 public:
  DragBackDetector(DragBackRoute* route, tk::ViewPtr child) : route(route), child(std::move(child)) {}
  DragBackRoute* route;
  tk::ViewPtr child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Owns one recognizer; horizontal_ and dismiss_ are typed pointers into it. Just one of them is
// set, as dragBackDismisses() answers when the state is created.
class DragBackDetectorState : public tk::State<DragBackDetector> {
 public:
  void initState() override {
    DragBackRoute* r = view().route;
    if (r->dragBackDismisses()) {
      auto d = std::make_unique<DismissGestureRecognizer>(r);
      dismiss_ = d.get();
      recognizer_ = std::move(d);
    } else {
      auto h = std::make_unique<DragBackGestureRecognizer>(r);
      horizontal_ = h.get();
      recognizer_ = std::move(h);
    }
    recognizer_->onStart = [this](const tk::DragStartDetails& d) {
      dragging_ = true;
      tk::Size size = context().size();
      DragAxis axis = dismiss_ && dismiss_->axis ? *dismiss_->axis : DragAxis::horizontal;
      view().route->startDragBack(d.localPosition, size, axis);
    };
    recognizer_->onUpdate = [this](const tk::DragUpdateDetails& d) {
      if (dragging_) view().route->updateDragBack(logical(d.delta));
    };
    recognizer_->onEnd = [this](const tk::DragEndDetails& d) {
      if (!dragging_) return;
      dragging_ = false;
      view().route->endDragBack(logical(d.velocity));
    };
    // A cancelled drag ends like a release at zero velocity, so under the default dragBackPops the
    // distance alone decides.
    recognizer_->onCancel = [this] {
      if (!dragging_) return;
      dragging_ = false;
      view().route->endDragBack({0, 0});
    };
  }
  void dispose() override {
    recognizer_->dispose();
    if (dragging_) view().route->abortDragBack();
  }
  tk::ViewPtr build(tk::BuildContext&) override {
    auto l = tk::mk<tk::Listener>(view().child);
    l->behavior = tk::HitTestBehavior::translucent;
    l->onPointerDown = [this](const tk::PointerEvent& e) {
      // A press refused here never reaches the recognizer, so no drag can grow out of it even if
      // the route becomes ready meanwhile.
      if (!view().route->canDragBack()) return;
      double s = towardEndOf(context());
      if (horizontal_) horizontal_->towardEnd = s;
      if (dismiss_) dismiss_->towardEnd = s;
      towardEnd_ = s;
      recognizer_->addPointer(e);
    };
    return l;
  }

 private:
  tk::Offset logical(tk::Offset d) const { return {d.dx * towardEnd_, d.dy}; }
  std::unique_ptr<tk::DragGestureRecognizer> recognizer_;
  DragBackGestureRecognizer* horizontal_ = nullptr;
  DismissGestureRecognizer* dismiss_ = nullptr;
  double towardEnd_ = 1;
  bool dragging_ = false;
};

std::unique_ptr<tk::StateBase> DragBackDetector::createState() const { return std::make_unique<DragBackDetectorState>(); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Route behaviour

DragBackRoute::~DragBackRoute() { *alive_ = false; }

tk::ViewPtr DragBackRoute::dragBackDetector(tk::ViewPtr child) { return tk::mk<DragBackDetector>(this, std::move(child)); }

tk::ViewPtr DragBackRoute::dragBackSlide(tk::BuildContext& ctx, tk::Animation* animation, tk::ViewPtr child) {
  // Standing at 1.0 keeps the child at offset 0. The slide stays in the tree even without a drag,
  // so starting one swaps the animation but not the tree shape.
  static tk::AlwaysStoppedAnimation rest(1.0);
  double s = towardEndOf(ctx);
  return tk::SlideTransition(dragging_ ? animation : &rest, {s, 0}, {0, 0}, std::move(child));
}

tk::AnimationController* DragBackRoute::dragBackController() { return dragBackSelf().controller(); }

tk::Offset DragBackRoute::dragBackFollowVelocity() const { return follower_ ? follower_->velocity : tk::Offset{}; }

double DragBackRoute::dragBackSlopOf(tk::PointerDeviceKind kind) const { return tk::panSlopFor(kind); }

tk::Offset DragBackRoute::dragBackTargetOf(tk::Offset offset) const {
  double w = dragSize_.width, x = offset.dx;
  if (x >= 0) return {std::min(x, w), 0};
  // A rubber band that approaches half a page width but never reaches it.
  double half = 0.5 * w;
  // With w = 400, a pull of x = -100 gives half = 200 and 1 / 1.275 = 0.784, so the page moves to
  // about -43.1. The test on half avoids dividing by a zero width.
  return {half > 0 ? -(1 - 1 / (std::abs(x) * 0.55 / half + 1)) * half : 0, 0};
}

const tk::SpringDescription& DragBackRoute::dragBackFollowSpring(bool) const { return dragFollowSpring(); }

// On a 400-wide page the threshold is 186.6: released at 100 with velocity 300 the projection is
// 205 and pops; with velocity 200 it is 170 and the page returns.
bool DragBackRoute::dragBackPops(tk::Offset offset, tk::Offset velocity) const {
  // The travel projected 350 ms ahead reaches 46.65 % of the page width.
  return offset.dx + 0.35 * velocity.dx >= 0.4665 * dragSize_.width;
}

void DragBackRoute::didFollowDragBack(tk::Offset offset) {
  double w = dragSize_.width;
  if (w == 0) return;
  double t = 1 - offset.dx / w;
  // Neither completed nor dismissed while dragged.
  double clamped = std::clamp(t, 0.000001, 0.999999);
  dragBackController()->setValue(clamped);
  // With w = 400, an offset of 100 gives t = 0.75 and no overdrag; -40 gives t = 1.1, so the
  // controller holds 0.999999 and overdrag takes about 0.1.
  overdrag_.setValue(std::max(0.0, t - clamped));
}

std::optional<rt::Future<void>> DragBackRoute::whenStopped(tk::AnimationController* c) {
  if (!c->isAnimatingNow()) return std::nullopt;
  rt::Completer<void> done;
  // The listener needs its own id to remove itself, but the id exists only once addStatusListener
  // returns, so both share it through this token.
  auto token = std::make_shared<int>(0);
  *token = c->addStatusListener([c, token, done](tk::AnimationStatus s) mutable {
    if (s == tk::AnimationStatus::forward || s == tk::AnimationStatus::reverse) return;
    if (*token) c->removeStatusListener(*token);
    *token = 0;
    if (!done.isCompleted()) done.complete();
  });
  return done.future();
}

std::optional<rt::Future<void>> DragBackRoute::followDragBackTo(const tk::SpringDescription& spring) {
  if (!follower_) return std::nullopt;
  return follower_->moveTo({0, 0}, spring);
}

std::optional<rt::Future<void>> DragBackRoute::settleDragBack(bool pops, tk::Offset velocity) {
  tk::ModalRoute& self = dragBackSelf();
  tk::AnimationController* controller = dragBackController();
  double w = dragSize_.width;
  double v = w > 0 ? velocity.dx / w : 0;
  double speed = dragReleaseSpeedOf(v);
  double target = pops ? 0.0 : 1.0;
  // Popping comes first because it may start the controller's own animation, which the branch
  // below replaces with the release spring. A route no longer current is not popped again.
  if (pops && self.isCurrent()) self.navigator()->pop();
  if (pops && overdrag_.value() <= 0) {
    if (!controller->isAnimatingNow()) return std::nullopt;
    double from = controller->value();
    // The controller falls toward 0 as the page leaves, so speed toward the end edge enters
    // negated.
    auto spring = std::make_shared<tk::SpringSimulation>(dragReleaseSpring(), from, 0.0, -speed, kSettleTolerance, true);
    controller->animateBackWith(std::make_shared<ArrivingSimulation>(spring, from, 0.0));
    return whenStopped(controller);
  }
  // From here the follower drives the controller through didFollowDragBack, and no running
  // animation may compete with it. This path serves the return to rest and the pop of a page
  // pulled past rest, a position the controller alone cannot hold.
  controller->stop();
  rt::Completer<void> done;
  std::weak_ptr<bool> alive = alive_;
  // Speed turns from widths back into lengths: 600 on a 400-wide page is 1.5 widths, raised to
  // 6.375, hence 2550. Only a pop ends on arrival, at x = w; a return to 0 may overshoot.
  follower_->moveTo({(1 - target) * w, 0}, dragReleaseSpring(), tk::Offset{speed * w, 0}, pops)
      .onSettled([this, alive, controller, target, done]() mutable {
        // Dragged frames stop short at 0.000001 or 0.999999, so the exact 0 or 1 is written here.
        // After disposal follower_ is empty and the controller is left alone.
        if (!alive.expired() && follower_) controller->setValue(target);
        done.complete();
      });
  return done.future();
}

bool DragBackRoute::canDragBack() {
  tk::ModalRoute& self = dragBackSelf();
  tk::NavigatorState* nav = self.navigator();
  return nav && self.isCurrent() && self.popGestureEnabled() &&
         self.secondaryAnimation()->status() == tk::AnimationStatus::dismissed && !nav->userGestureInProgress.value();
}

void DragBackRoute::startDragBack(tk::Offset position, tk::Size size, DragAxis axis) {
  tk::ModalRoute& self = dragBackSelf();
  dragging_ = dragHeld_ = true;
  dragStart_ = position;
  dragSize_ = size;
  dragAxis_ = axis;
  dragOffset_ = {};
  if (!follower_) {
    tk::NavigatorState* nav = self.navigator();
    follower_ = std::make_unique<DragFollower>(nav, [this] { if (follower_) didFollowDragBack(follower_->offset); },
                                               nav->mounted() ? &nav->context() : nullptr);
  }
  follower_->reset();
  focusBeforeDrag_ = self.focusScope.hasFocus() ? tk::FocusManager::instance().primaryFocus() : nullptr;
  didStartDragBack();
  self.navigator()->didStartUserGesture();
}

void DragBackRoute::updateDragBack(tk::Offset delta) {
  if (!follower_) return;
  bool fromRest = dragOffset_ == tk::Offset{} && !follower_->isMoving();
  // Raw travel is summed and the target computed afresh from the sum, so resistance is not applied
  // twice and the page retraces its way when the finger turns back.
  dragOffset_ = dragOffset_ + delta;
  follower_->moveTo(dragBackTargetOf(dragOffset_), dragBackFollowSpring(fromRest));
}

// The outcome rests on the finger's travel in dragOffset_, not on the follower's offset, which
// trails it. dragHeld_ falls at once, dragging_ only when the closing motion has ended.
void DragBackRoute::endDragBack(tk::Offset velocity) {
  tk::ModalRoute& self = dragBackSelf();
  tk::NavigatorState* nav = self.navigator();
  if (!nav) return abortDragBack();
  dragHeld_ = false;
  if (follower_) follower_->stop();
  // A route already removed counts as popped; a covered one springs back.
  bool pops = self.isCurrent() ? dragBackPops(dragOffset_, velocity) : !self.isActive();
  auto settled = settleDragBack(pops, velocity);
  if (!settled) return finishDragBack(nav);
  // Route and navigator may both be gone when the motion ends, so neither is touched unless both
  // tokens still live.
  std::weak_ptr<bool> alive = alive_;
  std::weak_ptr<const bool> navLife = nav->lifeToken();
  settled->onSettled([this, alive, nav, navLife] {
    if (!alive.expired() && !navLife.expired()) finishDragBack(nav);
  });
}

void DragBackRoute::finishDragBack(tk::NavigatorState* nav) {
  // An abort during the closing motion has already cleared the flag and scheduled the navigator's
  // notice; a second notice would unbalance the count.
  if (!dragging_) return;
  dragging_ = false;
  overdrag_.setValue(0);
  didEndDragBack();
  nav->didStopUserGesture();
  refocusAfterDragBack();
}

void DragBackRoute::refocusAfterDragBack() {
  tk::FocusNode* node = focusBeforeDrag_;
  focusBeforeDrag_ = nullptr;
  if (!node) return;
  std::weak_ptr<bool> alive = alive_;
  tk::Scheduler::instance().addPostFrameCallback([this, alive, node](tk::Duration) {
    if (alive.expired()) return;
    tk::ModalRoute& self = dragBackSelf();
    if (!self.isCurrent() || self.focusScope.hasFocus()) return;
    // The node must still belong to this route's scope and its view be mounted.
    auto all = self.focusScope.descendants();
    // The node may have been destroyed since the drag began, so it is compared by address and
    // dereferenced only once found among the scope's descendants.
    if (std::find(all.begin(), all.end(), node) == all.end()) return;
    if (node->context && node->context->mounted()) node->requestFocus();
  }, true);
}

void DragBackRoute::abortDragBack() {
  tk::NavigatorState* nav = dragBackSelf().navigator();
  if (!dragging_ || !nav) return;
  if (follower_) follower_->stop();
  dragging_ = dragHeld_ = false;
  overdrag_.setValue(0);
  focusBeforeDrag_ = nullptr;
  didEndDragBack();
  std::weak_ptr<const bool> navLife = nav->lifeToken();
  // The detector calls abortDragBack from its dispose, in the midst of a tree change, so the
  // navigator is told after the frame, if it still lives by then.
  tk::Scheduler::instance().addPostFrameCallback([nav, navLife](tk::Duration) {
    if (!navLife.expired() && nav->mounted()) nav->didStopUserGesture();
  }, true);
}

// Emptying follower_ before disposing it makes callbacks fired by the disposal find no follower,
// so they leave the controller and overdrag_ alone.
void DragBackRoute::disposeDragBack() {
  auto f = std::move(follower_);
  follower_.reset();
  if (f) f->dispose();
  overdrag_.dispose();
}

}  // namespace tessel
