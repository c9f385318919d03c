/*
 * Holds a scrollable's offset and runs the activity that moves it: a drag, a fling, a driven
 * animation or a custom activity. Activity changes go through beginActivity, which sends the start
 * and end notifications, while setPixels asks the physics how much of a move to refuse and reports
 * the rest. Flings and animations share one ticker and one simulation, so only one of them runs at
 * a time. Layout supplies the viewport size and content extents, which may correct the offset.
 */
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/drag.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_notification.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/sliver.h"
#include "platform/toolkit/widgets/viewport.h"
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace tk {

// A null ph falls back to the shared clamping physics, since the methods here dereference physics
// unchecked.
ScrollPosition::ScrollPosition(PhysicsPtr ph, double initial)
    : physics(ph ? std::move(ph) : clampingPhysics()), pixels_(initial), ticker_([this](Duration e) { tick(e); }) {}

ScrollPosition::~ScrollPosition() { ticker_.dispose(); }
bool ScrollPosition::applyViewportDimension(double v) {
  if (hasViewport_ && v == viewport_) return true;
  viewport_ = v;
  hasViewport_ = true;
  // Makes the next applyContentDimensions consult the physics even if the extents stay the same.
  corrected_ = true;
  return false;
}

// Returns false when the offset had to change. The new value is stored directly, without listeners
// or notifications, unlike in correctForNewDimensions.
bool ScrollPosition::applyContentDimensions(double mn, double mx) {
  bool changed = !hasContent_ || std::abs(mn - min_) > 1e-9 || std::abs(mx - max_) > 1e-9 || corrected_;
  if (!changed) return true;
  ScrollMetrics before = metrics();
  bool first = !hasContent_;
  min_ = mn;
  max_ = mx;
  hasContent_ = true;
  corrected_ = false;
  // The first extents have nothing to compare with: the old metrics are the new ones.
  if (first) before = metrics();
  bool scrolling = activity_ != ScrollActivity::idle && activity_ != ScrollActivity::hold;
  double velocity = activity_ == ScrollActivity::ballistic && sim_ ? sim_->dx(double(ticker_.elapsed().count()) / 1e6) : 0;
  double adj = physics->adjustPositionForNewDimensions(before, metrics(), scrolling, velocity);
  if (adj != pixels_) {
    pixels_ = adj;
    return false;
  }
  return true;
}

void ScrollPosition::correctForNewDimensions() {
  double adj = physics->adjustPositionForNewDimensions(metrics(), metrics(), false, 0);
  if (adj != pixels_) setPixels(adj);
}

template <class N>
void ScrollPosition::send(N n) {
  if (!notificationContext || !notificationContext->mounted()) return;
  n.metrics = metrics();
  n.dispatch(*notificationContext);
}

// Returns the refused part of the move. With a maximum of 100, going from 90 to 120 stores 100,
// reports a delta of 10 and an overscroll of 20, and returns 20.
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
    auto listeners = overscrollListeners_;  // a listener may remove itself
    for (auto& [token, l] : listeners) l(over);
    OverscrollNotification o;
    o.overscroll = over;
    send(o);
  }
  return over;
}

int ScrollPosition::addOverscrollListener(std::function<void(double)> l) {
  overscrollListeners_[++nextOverscrollToken_] = std::move(l);
  return nextOverscrollToken_;
}

void ScrollPosition::removeOverscrollListener(int token) { overscrollListeners_.erase(token); }

void ScrollPosition::didUpdate(double delta) {
  notifyListeners();
  ScrollUpdateNotification u;
  u.scrollDelta = delta;
  send(u);
}

void ScrollPosition::beginActivity(ScrollActivity a) {
  // Taken before any state changes, so that start and end are sent only on a real transition: a
  // drag turning into a fling stays one scroll.
  bool wasScrolling = activity_ != ScrollActivity::idle && !(activity_ == ScrollActivity::custom && custom_ && !custom_->isScrolling());
  if (activity_ == ScrollActivity::ballistic || activity_ == ScrollActivity::driven) {
    ticker_.stop(true);
    sim_.reset();
  }
  // Going idle may install a resting custom activity instead. If that is the one already held, it
  // is kept and not disposed.
  std::shared_ptr<CustomScrollActivity> resting = a == ScrollActivity::idle ? restingActivity() : nullptr;
  if (activity_ == ScrollActivity::custom && (a != ScrollActivity::custom || resting)) {
    if (auto ended = std::exchange(custom_, nullptr); ended && ended != resting) ended->dispose();
  }
  if (resting) {
    custom_ = std::move(resting);
    a = ScrollActivity::custom;
  }
  activity_ = a;
  bool scrolling = a != ScrollActivity::idle && !(a == ScrollActivity::custom && custom_ && !custom_->isScrolling());
  if (scrolling && !wasScrolling) send(ScrollStartNotification{});
  if (!scrolling && wasScrolling) send(ScrollEndNotification{});
  // A hold counts as scrolling for the start and end notifications, but not for this notifier.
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
  // The fresh completer is in place before the old one completes. The result is true even when the
  // animation was cut short, for example by jumpTo.
  auto driven = std::exchange(driven_, rt::Completer<bool>());
  if (!driven.isCompleted()) driven.complete(true);
}

void ScrollPosition::hold() { beginActivity(ScrollActivity::hold); }

void ScrollPosition::beginCustomActivity(std::shared_ptr<CustomScrollActivity> a) {
  if (!a) return goIdle();
  if (activity_ == ScrollActivity::custom && custom_ != a) {
    if (auto ended = std::exchange(custom_, nullptr)) ended->dispose();
    activity_ = ScrollActivity::idle;  // the next one starts afresh
  }
  // Passing through idle stops the ticker, drops the simulation and ends the old scroll before the
  // new activity begins.
  if (activity_ == ScrollActivity::ballistic || activity_ == ScrollActivity::driven) beginActivity(ScrollActivity::idle);
  custom_ = std::move(a);
  beginActivity(ScrollActivity::custom);
}
// Sets the offset without asking the physics about boundaries, so v may lie out of range. Start,
// update and end are all sent within this call.
void ScrollPosition::jumpTo(double v) {
  goIdle();
  if (v == pixels_) return;
  double old = pixels_;
  send(ScrollStartNotification{});
  pixels_ = v;
  didUpdate(v - old);
  send(ScrollEndNotification{});
}

rt::Future<bool> ScrollPosition::animateTo(double to, Duration d, CurvePtr curve) {
  if (d.count() <= 0 || std::abs(to - pixels_) < physics->tolerance.distance) {
    jumpTo(to);
    rt::Completer<bool> f;
    f.complete(true);
    return f.future();
  }
  beginActivity(ScrollActivity::driven);
  // Must follow beginActivity, which clears sim_ when a fling or animation was running.
  sim_ = std::make_shared<InterpolationSimulation>(pixels_, to, seconds(d), curve);
  driven_ = rt::Completer<bool>();
  ticker_.start();
  return driven_.future();
}

void ScrollPosition::pointerScroll(double delta) {
  if (delta == 0) return;
  if (custom_ && custom_->applyUserOffset(*this, delta)) return;
  if (!physics->shouldAcceptUserOffset(*this)) return;
  // The step is clamped before setPixels: with a maximum of 100, a delta of 50 from 80 stops at
  // 100. A step that changes nothing returns without disturbing the current activity.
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
  // Zero velocity ends the step, yet still lets the physics settle the offset, such as on a page.
  goBallistic(0);
}

void ScrollPosition::dragStart(const DragStartDetails& d) {
  beginActivity(ScrollActivity::drag);
  ScrollStartNotification s;
  s.dragDetails = d;
  (void)s;
}

void ScrollPosition::dragUpdate(const DragUpdateDetails& d, double primaryDelta) {
  // Content follows the pointer: on an axis that is not reversed, a primaryDelta of +10 lowers the
  // offset by 10.
  double delta = axisIsReversed(axisDirection) ? primaryDelta : -primaryDelta;
  if (activity_ == ScrollActivity::custom && custom_) {
    // A custom activity gets the delta first; if it declines, the ordinary physics below apply it
    // while the custom activity stays current.
    if (delta != 0 && custom_->applyUserOffset(*this, delta)) return;
  } else if (activity_ != ScrollActivity::drag) {
    beginActivity(ScrollActivity::drag);
  }
  if (!physics->shouldAcceptUserOffset(*this)) return;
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
  double v = axisIsReversed(axisDirection) ? primaryVelocity : -primaryVelocity;
  if (activity_ == ScrollActivity::custom && custom_ && custom_->applyDragEnd(*this, v)) {
    // An activity that handled the end may have started a fling of its own.
    if (activity_ == ScrollActivity::custom) goIdle();
    return;
  }
  goBallistic(v);
}

void ScrollPosition::dragCancel() { goBallistic(0); }
void ScrollPosition::goBallistic(double v) {
  // Created before the activity changes, since a null result means going idle instead.
  SimulationPtr sim = physics->createBallisticSimulation(*this, v);
  if (!sim) {
    goIdle();
    return;
  }
  beginActivity(ScrollActivity::ballistic);
  sim_ = sim;
  ticker_.start();
}

void ScrollPosition::tick(Duration e) {
  if (!sim_) return;
  double t = seconds(e);
  double over = setPixels(sim_->x(t));
  // sim_ is tested again because a listener called from setPixels may have gone idle and reset it.
  // Refused pixels end the fling at the edge.
  if (sim_ && (sim_->isDone(t) || over != 0)) goIdle();
}

rt::Future<bool> ScrollPosition::ensureVisible(RenderObject* target, double alignment, Duration d, CurvePtr curve, bool onlyIfNeeded) {
  auto* vp = dynamic_cast<RenderViewport*>(viewport);
  rt::Completer<bool> done;
  if (!vp || !target) {
    done.complete(false);
    return done.future();
  }
  double to = vp->getOffsetToReveal(target, alignment);
  if (onlyIfNeeded) {
    double toStart = vp->getOffsetToReveal(target, 0), toEnd = vp->getOffsetToReveal(target, 1);
    // If toStart is 1000 and toEnd is 700, an offset of 800 already shows the target. From 500 the
    // nearer goal is 700, from 1200 it is 1000; alignment plays no part here.
    if (pixels_ <= toStart && pixels_ >= toEnd) {
      done.complete(true);
      return done.future();
    }
    to = pixels_ > toStart ? toStart : toEnd;
  }
  to = std::clamp(to, min_, max_);
  if (d.count() <= 0) {
    jumpTo(to);
    done.complete(true);
    return done.future();
  }
  return animateTo(to, d, curve);
}

}  // namespace tk
