/*
 * Connects recognisers to the router and the arena. A down event that passes isPointerAllowed
 * starts tracking, which adds a route and an arena entry; later events arrive through the route in
 * local coordinates, and the arena answers through acceptGesture or rejectGesture. Route and arena
 * entry end separately, so a pointer can be up while its contest is still open. The
 * primary-pointer class follows one pointer and ignores the moves of others.
 */
#include "platform/toolkit/gestures/recognizer.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/gestures/pointer_router.h"
#include "platform/runtime/runtime.h"
#include <QTransform>

namespace tk {

// Inside a destructor the call reaches this class's dispose, not a subclass override.
GestureRecognizer::~GestureRecognizer() { dispose(); }
void GestureRecognizer::dispose() {
  for (auto& [p, token] : tracked_) GestureBinding::instance().router.removeRoute(p, token);
  tracked_.clear();
  GestureBinding::instance().arena.removeMember(this);
  inArena_.clear();
}

void GestureRecognizer::addPointer(const PointerEvent& down) {
  if (isPointerAllowed(down)) addAllowedPointer(down);
}

bool GestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
  return !supportedDevices || supportedDevices->count(down.kind) > 0;
}

void GestureRecognizer::startTrackingPointer(int pointer, const QTransform& t) {
  if (tracked_.count(pointer)) return;
  // The route captures `this`, which is why dispose has to remove it before the recogniser goes
  // away.
  tracked_[pointer] = GestureBinding::instance().router.addRoute(pointer, [this](const PointerEvent& e) {
    handleEvent(e.transformed(transforms_[e.pointer]));
  });
  transforms_[pointer] = t;
  GestureBinding::instance().arena.add(pointer, this);
  inArena_.insert(pointer);
}

// Leaves `inArena_` alone: the recogniser still competes for this pointer and can win after its
// release.
void GestureRecognizer::stopTrackingPointer(int pointer) {
  auto it = tracked_.find(pointer);
  if (it == tracked_.end()) return;
  GestureBinding::instance().router.removeRoute(pointer, it->second);
  tracked_.erase(it);
  transforms_.erase(pointer);
  if (tracked_.empty()) didStopTrackingLastPointer(pointer);
}

void GestureRecognizer::resolve(bool accepted) {
  // Works on a copy, since acceptGesture and rejectGesture erase from `inArena_` and could
  // otherwise break the loop.
  auto ps = inArena_;
  inArena_.clear();
  for (int p : ps) GestureBinding::instance().arena.resolve(p, this, accepted);
}

void GestureRecognizer::resolvePointer(int pointer, bool accepted) {
  // Erasing first means that a pointer is resolved at most once; a repeated call returns here.
  if (!inArena_.erase(pointer)) return;
  GestureBinding::instance().arena.resolve(pointer, this, accepted);
}

void PrimaryPointerGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  startTrackingPointer(down.pointer, down.transform);
  // A further pointer is tracked, but does not replace the primary one.
  if (state_ == State::ready) {
    state_ = State::possible;
    primary_ = down.pointer;
    initial_ = down;
    accepted_ = false;
    // The timer only wakes the check; a release already queued behind it is handled first and
    // decides by its own time.
    if (deadline)
      timer_ = rt::Timer::once(deadline->count() / 1000, [this] {
        timer_ = rt::Timer::once(0, [this] { didExceedDeadline(); });
      });
  }
}

void PrimaryPointerGestureRecognizer::handleEvent(const PointerEvent& e) {
  if (state_ == State::possible && e.pointer == primary_) {
    double moved = (e.position - initial_.position).distance();
    bool pre = !accepted_ && preAcceptSlop && moved > *preAcceptSlop;
    bool post = accepted_ && postAcceptSlop && moved > *postAcceptSlop;
    if (e.type == PointerEventType::move && (pre || post)) {
      resolve(false);
      stopTrackingPointer(primary_);
    } else {
      // Goes by event time, so a release stamped 120 ms after the press counts as past a 100 ms
      // deadline even if the timer has not run.
      if (!accepted_ && deadline && e.type != PointerEventType::cancel && e.timeStamp - initial_.timeStamp >= *deadline)
        didExceedDeadline();
      // The deadline handler may have changed the state, so it is checked again.
      if (state_ == State::possible) handlePrimaryPointer(e);
    }
  }
  if (e.type == PointerEventType::up || e.type == PointerEventType::cancel) stopTrackingPointer(e.pointer);
}

void PrimaryPointerGestureRecognizer::acceptGesture(int pointer) {
  inArena_.erase(pointer);
  if (pointer == primary_) accepted_ = true;
}

void PrimaryPointerGestureRecognizer::rejectGesture(int pointer) {
  inArena_.erase(pointer);
  if (pointer == primary_ && state_ == State::possible) {
    // Stays defunct until the last tracked pointer is gone; presses before that cannot become
    // primary.
    state_ = State::defunct;
    timer_.cancel();
  }
}

void PrimaryPointerGestureRecognizer::didStopTrackingLastPointer(int) {
  timer_.cancel();
  state_ = State::ready;
  primary_ = -1;
}

}  // namespace tk
