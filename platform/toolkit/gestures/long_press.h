#pragma once
// The long-press recogniser.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/recognizer.h"

namespace tk {

struct PointerEvent;

// Where a long press started or ended.
struct LongPressStartDetails {
  Offset globalPosition, localPosition;
};

using LongPressEndDetails = LongPressStartDetails;

// Wins when the primary pointer stays within the slop until the deadline (500 ms by default);
// then reports the start, moves and the end.
class LongPressGestureRecognizer : public PrimaryPointerGestureRecognizer {
 public:
  explicit LongPressGestureRecognizer(Duration d = ms(500)) { deadline = d; postAcceptSlop.reset(); }
  Fn<void(const LongPressStartDetails&)> onLongPressStart;
  Fn<void()> onLongPress;
  Fn<void(const LongPressStartDetails&)> onLongPressMoveUpdate;
  Fn<void(const LongPressEndDetails&)> onLongPressEnd;
  Fn<void()> onLongPressUp;
  Fn<void()> onLongPressCancel;
  void acceptGesture(int pointer) override;

 protected:
  void handlePrimaryPointer(const PointerEvent& e) override;
  void didExceedDeadline() override;

 private:
  bool long_ = false;
};

}  // namespace tk
