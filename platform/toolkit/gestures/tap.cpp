/*
 * Turns tracked presses into tap and double-tap callbacks. A tap needs both a release and an arena
 * win, in either order, and whichever comes second makes checkUp finish it; the down callback is
 * sent at the deadline or just before the up. The double tap remembers its first release between
 * two presses and watches the events without needing to win the arena.
 */
#include "platform/toolkit/gestures/tap.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/gestures/recognizer.h"

namespace tk {

bool TapGestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
  if (!GestureRecognizer::isPointerAllowed(down)) return false;
  // A press whose button has no callback here stays out of the arena and leaves the contest to
  // others. The primary button is looked at first when both are held.
  if (down.buttons & kPrimaryButton) return onTap || onTapDown || onTapUp || onTapCancel;
  if (down.buttons & kSecondaryButton) return onSecondaryTap || onSecondaryTapDown || onSecondaryTapUp;
  return false;
}

void TapGestureRecognizer::handlePrimaryPointer(const PointerEvent& e) {
  if (e.type == PointerEventType::down) {
    button_ = e.buttons & kPrimaryButton ? kPrimaryButton : kSecondaryButton;
  } else if (e.type == PointerEventType::up) {
    up_ = e;
    checkUp();
  } else if (e.type == PointerEventType::cancel) {
    resolve(false);
    // If the resolve above has already led to rejectGesture, `sentDown_` is cleared by now and the
    // cancel is not sent twice.
    if (sentDown_) {
      if (button_ == kPrimaryButton && onTapCancel) onTapCancel();
      if (button_ == kSecondaryButton && onSecondaryTapCancel) onSecondaryTapCancel();
    }
    reset();
  }
}

void TapGestureRecognizer::didExceedDeadline() { checkDown(); }
void TapGestureRecognizer::checkDown() {
  // Both the deadline and checkUp lead here; the flag keeps it to one down per tap.
  if (sentDown_) return;
  sentDown_ = true;
  TapDownDetails d{initial_.position, initial_.localPosition, initial_.kind};
  if (button_ == kPrimaryButton && onTapDown) onTapDown(d);
  if (button_ == kSecondaryButton && onSecondaryTapDown) onSecondaryTapDown(d);
}

void TapGestureRecognizer::checkUp() {
  // Released at 60 ms and won at 80 ms: the release stops here, then acceptGesture calls again and
  // sends down, up and tap in a row.
  if (!wonArena_ || !up_) return;
  checkDown();
  TapUpDetails u{up_->position, up_->localPosition, up_->kind};
  // State is cleared before the callbacks run, so they find the recogniser ready for a new tap;
  // the button and details they need are copied first.
  int b = button_;
  reset();
  if (b == kPrimaryButton) {
    if (onTapUp) onTapUp(u);
    if (onTap) onTap();
  } else {
    if (onSecondaryTapUp) onSecondaryTapUp(u);
    if (onSecondaryTap) onSecondaryTap();
  }
}

void TapGestureRecognizer::acceptGesture(int pointer) {
  PrimaryPointerGestureRecognizer::acceptGesture(pointer);
  if (pointer == primary_ || (up_ && up_->pointer == pointer)) {
    wonArena_ = true;
    checkUp();
  }
}

void TapGestureRecognizer::rejectGesture(int pointer) {
  bool wasPrimary = pointer == primary_ || (up_ && up_->pointer == pointer);
  PrimaryPointerGestureRecognizer::rejectGesture(pointer);
  if (wasPrimary) {
    if (sentDown_) {
      if (button_ == kPrimaryButton && onTapCancel) onTapCancel();
      if (button_ == kSecondaryButton && onSecondaryTapCancel) onSecondaryTapCancel();
    }
    reset();
  }
}

void TapGestureRecognizer::didStopTrackingLastPointer(int pointer) {
  // The up may arrive before the arena is decided: keep what is needed to finish later.
  timer_.cancel();
  state_ = State::ready;
  // With a release waiting, `primary_` is kept so that a late accept or reject still matches its
  // pointer.
  if (!up_) primary_ = -1;
}

void TapGestureRecognizer::reset() {
  sentDown_ = false;
  wonArena_ = false;
  up_.reset();
  primary_ = -1;
  state_ = State::ready;
  timer_.cancel();
}

void DoubleTapGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  if (!(down.buttons & kPrimaryButton)) return;
  if (firstUp_) {
    // Both limits count from the first release: a press 250 ms later and 40 pixels away is the
    // second tap, one after 350 ms starts over as a first.
    bool inTime = down.timeStamp - firstUp_->timeStamp <= ms(300);
    bool near = (down.position - firstUp_->position).distance() <= 100;
    if (!inTime || !near) firstUp_.reset();
  }
  down_ = down;
  startTrackingPointer(down.pointer, down.transform);
  if (firstUp_ && onDoubleTapDown) onDoubleTapDown({down.position, down.localPosition, down.kind});
}

void DoubleTapGestureRecognizer::handleEvent(const PointerEvent& e) {
  // Four times the slop: 72 pixels for touch, 4 for a mouse.
  if (e.type == PointerEventType::move && down_ && (e.position - down_->position).distance() > touchSlopFor(e.kind) * 4) {
    firstUp_.reset();
    resolvePointer(e.pointer, false);
    stopTrackingPointer(e.pointer);
  } else if (e.type == PointerEventType::up) {
    if (firstUp_) {
      firstUp_.reset();
      // The arena entry is given up here as well; the double tap is reported directly, after its
      // state is cleared.
      resolvePointer(e.pointer, false);
      stopTrackingPointer(e.pointer);
      if (onDoubleTap) onDoubleTap();
      return;
    }
    firstUp_ = e;
    // Step aside so that a plain tap can win this sequence.
    resolvePointer(e.pointer, false);
    stopTrackingPointer(e.pointer);
  } else if (e.type == PointerEventType::cancel) {
    firstUp_.reset();
    stopTrackingPointer(e.pointer);
  }
}

// Losing the arena only drops the entry. The route stays, so the release is still seen and can
// count as a first or second tap.
void DoubleTapGestureRecognizer::rejectGesture(int pointer) { inArena_.erase(pointer); }

}  // namespace tk
