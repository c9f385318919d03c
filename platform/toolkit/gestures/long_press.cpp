/*
 * Begins a long press when the deadline passes with the gesture still possible, then reports moves
 * and the end. didExceedDeadline claims the arena and sets long_, which handlePrimaryPointer reads
 * to tell a running press from one that never began.
 */
#include "platform/toolkit/gestures/long_press.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/gestures/recognizer.h"

namespace tk {

void LongPressGestureRecognizer::didExceedDeadline() {
  if (state_ != State::possible) return;
  resolve(true);
  long_ = true;
  if (onLongPressStart) onLongPressStart({initial_.position, initial_.localPosition});
  if (onLongPress) onLongPress();
}

void LongPressGestureRecognizer::acceptGesture(int pointer) {
  PrimaryPointerGestureRecognizer::acceptGesture(pointer);
}

void LongPressGestureRecognizer::handlePrimaryPointer(const PointerEvent& e) {
  if (e.type == PointerEventType::up) {
    if (long_) {
      if (onLongPressEnd) onLongPressEnd({e.position, e.localPosition});
      if (onLongPressUp) onLongPressUp();
    } else {
      // Lifted too early: giving up lets another contestant, such as a tap, have the pointer.
      resolve(false);
    }
    long_ = false;
  } else if (e.type == PointerEventType::move && long_) {
    if (onLongPressMoveUpdate) onLongPressMoveUpdate({e.position, e.localPosition});
  } else if (e.type == PointerEventType::cancel) {
    if (long_ && onLongPressCancel) onLongPressCancel();
    long_ = false;
    resolve(false);
  }
}

}  // namespace tk
