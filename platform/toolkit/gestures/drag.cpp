/*
 * Turns the moves of one or more pointers into a single drag. Until it starts, travel adds up in
 * pendingDelta_; once that passes the slop, resolve(true) leads through the arena to acceptGesture
 * and startDrag, and from then on moves go straight to onUpdate. When the last pointer leaves, a
 * started drag ends with a velocity and an undecided one is cancelled.
 */
#include "platform/toolkit/gestures/drag.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/gestures/recognizer.h"
#include "platform/toolkit/gestures/velocity_tracker.h"
#include <cmath>
#include <optional>

namespace tk {

bool DragGestureRecognizer::hasSufficientGlobalDistanceToAccept(PointerDeviceKind kind, double distance) const {
  double slop = direction == Direction::pan ? panSlopFor(kind) : touchSlopFor(kind);
  return std::abs(distance) > slop;
}

bool DragGestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
  return GestureRecognizer::isPointerAllowed(down) && (down.buttons & buttons);
}

void DragGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  startTrackingPointer(down.pointer, down.transform);
  trackers_[down.pointer] = VelocityTracker(down.kind);
  trackers_[down.pointer].addPosition(down.timeStamp, down.position);
  if (state_ == State::ready) {
    state_ = State::possible;
    initialGlobal_ = lastGlobal_ = down.position;
    initialLocal_ = down.localPosition;
    pendingDelta_ = {};
    kind_ = down.kind;
    lastTransform_ = down.transform;
    if (onDown) onDown({down.position, down.localPosition, down.kind, down.timeStamp});
  } else if (state_ == State::accepted) {
    // The drag has already been won, so an extra finger claims its own arena at once instead of
    // passing the slop again.
    resolvePointer(down.pointer, true);
  }
}

void DragGestureRecognizer::handleEvent(const PointerEvent& e) {
  if (e.type == PointerEventType::move) {
    trackers_[e.pointer].addPosition(e.timeStamp, e.position);
    Offset d = e.position - lastGlobal_;
    lastGlobal_ = e.position;
    lastTime_ = e.timeStamp;
    if (state_ == State::accepted) {
      Offset r = restrict(d);
      std::optional<double> primary;
      if (direction != Direction::pan) primary = primaryOf(d);
      if (onUpdate) onUpdate({r, primary, e.position, e.localPosition});
    } else {
      // The sum is signed: on a single axis, 10 forward and 6 back leave 4, so jitter around one
      // spot doesn't start a drag.
      pendingDelta_ += d;
      double dist = direction == Direction::pan ? pendingDelta_.distance() : primaryOf(pendingDelta_);
      if (hasSufficientGlobalDistanceToAccept(e.kind, dist)) {
        // The arena was settled earlier and has no further verdict to give, so the drag has to be
        // started directly.
        if (wonBeforeThreshold_) startDrag();
        else resolve(true);
      }
    }
  } else if (e.type == PointerEventType::up || e.type == PointerEventType::cancel) {
    if (e.type == PointerEventType::up) trackers_[e.pointer].addPosition(e.timeStamp, e.position);
    stopTrackingPointer(e.pointer);
  }
}

void DragGestureRecognizer::acceptGesture(int pointer) {
  inArena_.erase(pointer);
  // Wins for extra pointers arrive here too and must not send onStart twice.
  if (state_ == State::accepted) return;
  if (onlyAcceptDragOnThreshold && state_ == State::possible) {
    double dist = direction == Direction::pan ? pendingDelta_.distance() : primaryOf(pendingDelta_);
    if (!hasSufficientGlobalDistanceToAccept(kind_, dist)) {
      // Won by default but not dragged far enough: the drag starts when the threshold is passed.
      wonBeforeThreshold_ = true;
      // The state stays possible, so lifting the pointer now ends in onCancel and not in onEnd.
      return;
    }
  }
  startDrag();
}

void DragGestureRecognizer::startDrag() {
  wonBeforeThreshold_ = false;
  state_ = State::accepted;
  Offset delta = pendingDelta_;
  pendingDelta_ = {};
  if (dragStartBehavior == DragStartBehavior::slop) {
    if (onStart) onStart({lastGlobal_, Offset::fromQt(lastTransform_.map(lastGlobal_.qt())), kind_, lastTime_});
    return;
  }
  // Starts at the first contact and then delivers the travel so far as one update. A horizontal
  // drag from (100, 100) that is accepted at (120, 103) sends onStart at (100, 100), then a delta
  // of (20, 0), so the content catches up with the pointer.
  if (onStart) onStart({initialGlobal_, initialLocal_, kind_, lastTime_});
  if (delta.distance() > 0 && onUpdate) {
    std::optional<double> primary;
    if (direction != Direction::pan) primary = primaryOf(delta);
    onUpdate({restrict(delta), primary, lastGlobal_, Offset::fromQt(lastTransform_.map(lastGlobal_.qt()))});
  }
}

void DragGestureRecognizer::rejectGesture(int pointer) {
  inArena_.erase(pointer);
  stopTrackingPointer(pointer);
}

void DragGestureRecognizer::didStopTrackingLastPointer(int pointer) {
  if (state_ == State::possible) {
    resolve(false);
    if (onCancel) onCancel();
  } else if (state_ == State::accepted) {
    Offset v = trackers_[pointer].velocity();
    v = restrict(v);
    double speed = v.distance();
    // With the default limits, 30 px/s becomes zero, while 10000 is scaled by 0.8 to 8000 with its
    // direction kept.
    if (speed < minFlingVelocity) v = {};
    else if (speed > maxFlingVelocity) v = v * (maxFlingVelocity / speed);
    std::optional<double> pv;
    if (direction != Direction::pan) pv = primaryOf(v);
    if (onEnd) onEnd({v, pv, lastGlobal_, {}});
  }
  trackers_.clear();
  state_ = State::ready;
  wonBeforeThreshold_ = false;
}

}  // namespace tk
