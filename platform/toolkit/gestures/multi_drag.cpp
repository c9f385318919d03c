/*
 * Runs an independent drag for each pointer, with its own travel, velocity and Drag client in
 * pointers_. A drag starts once the arena has accepted the pointer and its ready flag is set, in
 * either order; onStart then supplies the client, which gets the saved travel, later updates and
 * finally end or cancel. Subclasses decide in checkAfterMove when to claim or give up.
 */
#include "platform/toolkit/gestures/multi_drag.h"
#include "platform/toolkit/gestures/pointer_router.h"
#include <cmath>
#include <utility>

namespace tk {

bool MultiDragGestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
  // Only a mouse must hold the primary button; other device kinds pass whatever their buttons say.
  return GestureRecognizer::isPointerAllowed(down) && (down.kind != PointerDeviceKind::mouse || (down.buttons & kPrimaryButton));
}

void MultiDragGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  // A repeated down must not overwrite the state of a drag in progress.
  if (pointers_.count(down.pointer)) return;
  startTrackingPointer(down.pointer, down.transform);
  PointerState& s = pointers_[down.pointer];
  s.initial = s.last = down.position;
  s.kind = down.kind;
  s.tracker = VelocityTracker(down.kind);
  s.tracker.addPosition(down.timeStamp, down.position);
  didAddPointer(down.pointer, s);
}

void MultiDragGestureRecognizer::handleEvent(const PointerEvent& e) {
  auto it = pointers_.find(e.pointer);
  if (it == pointers_.end()) return;
  PointerState& s = it->second;
  if (e.type == PointerEventType::move) {
    s.tracker.addPosition(e.timeStamp, e.position);
    Offset d = e.position - s.last;
    s.last = e.position;
    if (s.client) {
      s.client->update({d, d.dy, e.position, e.localPosition});
    } else {
      s.pending += d;
      checkAfterMove(e.pointer, s);
    }
  } else if (e.type == PointerEventType::up || e.type == PointerEventType::cancel) {
    s.tracker.addPosition(e.timeStamp, e.position);
    if (Drag* c = s.client) {
      // Cleared before the call, so that if end() or cancel() leads back here the client isn't
      // finished twice.
      s.client = nullptr;
      if (e.type == PointerEventType::up) {
        Offset v = s.tracker.velocity();
        c->end({v, v.dy, e.position, e.localPosition});
      } else {
        c->cancel();
      }
    } else {
      resolvePointer(e.pointer, false);
    }
    // The rejection above may already have removed the entry, so s must not be used from here on;
    // dropping goes by pointer number.
    dropPointer(e.pointer);
  }
}

void MultiDragGestureRecognizer::acceptGesture(int pointer) {
  inArena_.erase(pointer);
  auto it = pointers_.find(pointer);
  if (it == pointers_.end()) return;
  it->second.accepted = true;
  if (it->second.ready) startDrag(pointer, it->second);
}

void MultiDragGestureRecognizer::startDrag(int pointer, PointerState& s) {
  Drag* c = onStart ? onStart(s.initial) : nullptr;
  // No client means there is nothing to drag, so the pointer is let go although the arena was won.
  if (!c) {
    dropPointer(pointer);
    return;
  }
  s.client = c;
  // Travel made before the start is handed over as one update, and emptied first so that it can't
  // be counted again.
  Offset d = std::exchange(s.pending, Offset{});
  if (d.distance() > 0) c->update({d, d.dy, s.last, s.last});
}

void MultiDragGestureRecognizer::rejectGesture(int pointer) {
  inArena_.erase(pointer);
  auto it = pointers_.find(pointer);
  if (it == pointers_.end()) return;
  if (Drag* c = std::exchange(it->second.client, nullptr)) c->cancel();
  dropPointer(pointer);
}

void MultiDragGestureRecognizer::dropPointer(int pointer) {
  pointers_.erase(pointer);
  stopTrackingPointer(pointer);
}

void MultiDragGestureRecognizer::dispose() {
  // Moved out first, so that callbacks made during cancel() find no entries and can't disturb this
  // loop.
  auto ps = std::move(pointers_);
  pointers_.clear();
  for (auto& [p, s] : ps)
    if (s.client) s.client->cancel();
  GestureRecognizer::dispose();
}

void VerticalMultiDragGestureRecognizer::checkAfterMove(int pointer, PointerState& s) {
  // Only vertical travel counts, so a sideways move leaves the pointer to other recognisers.
  if (std::abs(s.pending.dy) > touchSlopFor(s.kind)) resolvePointer(pointer, true);
}

void ImmediateMultiDragGestureRecognizer::checkAfterMove(int pointer, PointerState& s) {
  if (s.pending.distance() > panSlopFor(s.kind)) resolvePointer(pointer, true);
}

void DelayedMultiDragGestureRecognizer::didAddPointer(int pointer, PointerState& s) {
  s.ready = false;
  s.timer = rt::Timer::once(delay.count() / 1000, [this, pointer] {
    auto it = pointers_.find(pointer);
    // The pointer may have gone before the delay ran out, which is why it is looked up by number
    // and no reference to s is captured.
    if (it == pointers_.end()) return;
    it->second.ready = true;
    // An early win waited for the delay; otherwise claim the pointer now.
    if (it->second.accepted) startDrag(pointer, it->second);
    else resolvePointer(pointer, true);
  });
}

void DelayedMultiDragGestureRecognizer::checkAfterMove(int pointer, PointerState& s) {
  // Once the delay has passed, wandering no longer loses the pointer.
  if (s.ready || (s.last - s.initial).distance() <= touchSlopFor(s.kind)) return;
  // Moved before the delay: someone else (a scroll) may take the pointer.
  resolvePointer(pointer, false);
  // If the arena was already won and is only waiting for the delay, the rejection above finds no
  // arena to answer it, so the pointer is dropped here as well.
  dropPointer(pointer);
}

}  // namespace tk
