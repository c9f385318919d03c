#pragma once
// Drag recognisers: horizontal, vertical, pan and immediate pan, with slops and fling velocities.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/gestures/recognizer.h"
#include "platform/toolkit/gestures/velocity_tracker.h"
#include <QTransform>
#include <map>
#include <optional>

namespace tk {

// What drag callbacks receive; positions are global and local to the recogniser's box.
struct DragStartDetails {
  Offset globalPosition, localPosition;
  PointerDeviceKind kind = PointerDeviceKind::mouse;
  Duration sourceTimeStamp{0};
};

struct DragUpdateDetails {
  Offset delta;
  std::optional<double> primaryDelta;
  Offset globalPosition, localPosition;
};

struct DragEndDetails {
  Offset velocity;
  std::optional<double> primaryVelocity;
  Offset globalPosition, localPosition;
};

// Where a recognised drag begins: at the pointer's first contact, so that the travel inside the
// slop moves too (start), or where the pointer passed the slop, that travel left out (slop).
enum class DragStartBehavior { start, slop };

// Recognises a drag along its direction once the pointer moves past the slop for its device
// kind; reports start, update and end with the fling velocity, or cancel when it loses.
class DragGestureRecognizer : public GestureRecognizer {
 public:
  enum class Direction { horizontal, vertical, pan };
  explicit DragGestureRecognizer(Direction d) : direction(d) {}
  Direction direction;
  Fn<void(const DragStartDetails&)> onDown;
  Fn<void(const DragStartDetails&)> onStart;
  Fn<void(const DragUpdateDetails&)> onUpdate;
  Fn<void(const DragEndDetails&)> onEnd;
  Fn<void()> onCancel;
  // Only wins the arena once the pointer moved past the slop, even when alone.
  bool onlyAcceptDragOnThreshold = false;
  // Overridable distance test.
  virtual bool hasSufficientGlobalDistanceToAccept(PointerDeviceKind kind, double distance) const;
  double minFlingVelocity = 50, maxFlingVelocity = 8000;
  int buttons = kPrimaryButton;
  DragStartBehavior dragStartBehavior = DragStartBehavior::start;
  bool isPointerAllowed(const PointerEvent& down) const override;
  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

 protected:
  void addAllowedPointer(const PointerEvent& down) override;
  void handleEvent(const PointerEvent& e) override;
  void didStopTrackingLastPointer(int pointer) override;

 private:
  double primaryOf(Offset o) const { return direction == Direction::horizontal ? o.dx : o.dy; }
  Offset restrict(Offset o) const {
    if (direction == Direction::horizontal) return {o.dx, 0};
    if (direction == Direction::vertical) return {0, o.dy};
    return o;
  }
  void startDrag();
  enum class State { ready, possible, accepted } state_ = State::ready;
  // Won the arena before the pointer passed the threshold (onlyAcceptDragOnThreshold): the drag
  // starts once it does.
  bool wonBeforeThreshold_ = false;
  Offset initialGlobal_, initialLocal_, lastGlobal_, pendingDelta_;
  PointerDeviceKind kind_ = PointerDeviceKind::mouse;
  std::map<int, VelocityTracker> trackers_;
  Duration lastTime_{0};
  QTransform lastTransform_;
};

// Drags restricted to one axis, or free (pan).
class HorizontalDragGestureRecognizer : public DragGestureRecognizer {
 public:
  HorizontalDragGestureRecognizer() : DragGestureRecognizer(Direction::horizontal) {}
};

class VerticalDragGestureRecognizer : public DragGestureRecognizer {
 public:
  VerticalDragGestureRecognizer() : DragGestureRecognizer(Direction::vertical) {}
};

class PanGestureRecognizer : public DragGestureRecognizer {
 public:
  PanGestureRecognizer() : DragGestureRecognizer(Direction::pan) {}
};

// Wins at once on down.
class ImmediatePanGestureRecognizer : public PanGestureRecognizer {
 public:
  bool hasSufficientGlobalDistanceToAccept(PointerDeviceKind, double) const override { return true; }
};

}  // namespace tk
