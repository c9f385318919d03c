#pragma once
// Multi-drag recognisers: each pointer drags on its own, handing its movement to a `Drag`.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/drag.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/gestures/recognizer.h"
#include "platform/toolkit/gestures/velocity_tracker.h"
#include "platform/runtime/runtime.h"
#include <functional>
#include <map>

namespace tk {

// Takes one pointer's movement once its drag has started.
class Drag {
 public:
  virtual ~Drag() = default;
  virtual void update(const DragUpdateDetails&) {}
  virtual void end(const DragEndDetails&) {}
  virtual void cancel() {}
};

// Competes for every pointer separately; when one wins, `onStart` is asked for the drag that takes
// its movement (none: the pointer is dropped). The drag is owned by whoever `onStart` returned it from
// and must outlive the pointer or be cancelled through `dispose`.
class MultiDragGestureRecognizer : public GestureRecognizer {
 public:
  std::function<Drag*(Offset globalPosition)> onStart;
  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;
  void dispose() override;
  bool isPointerAllowed(const PointerEvent& down) const override;

 protected:
  // One tracked pointer; `ready` holds back the start after the arena accepted (a pending delay).
  struct PointerState {
    Offset initial, last, pending;
    PointerDeviceKind kind = PointerDeviceKind::touch;
    VelocityTracker tracker;
    Drag* client = nullptr;
    bool accepted = false, ready = true;
    rt::Timer timer;
  };
  void addAllowedPointer(const PointerEvent& down) override;
  void handleEvent(const PointerEvent& e) override;
  // Decides after each move before the pointer won: accept, reject or wait.
  virtual void checkAfterMove(int pointer, PointerState& s) = 0;
  virtual void didAddPointer(int pointer, PointerState& s) {}
  void startDrag(int pointer, PointerState& s);
  void dropPointer(int pointer);
  std::map<int, PointerState> pointers_;
};

// Starts a pointer's drag once it moved past the slop vertically (or when it is alone in the arena).
class VerticalMultiDragGestureRecognizer : public MultiDragGestureRecognizer {
 protected:
  void checkAfterMove(int pointer, PointerState& s) override;
};

// Starts a pointer's drag once it moved past the slop in any direction.
class ImmediateMultiDragGestureRecognizer : public MultiDragGestureRecognizer {
 protected:
  void checkAfterMove(int pointer, PointerState& s) override;
};

// Starts a pointer's drag when it was held within the slop for `delay` (500 ms by default, the
// long-press time); moving further before that gives the pointer up.
class DelayedMultiDragGestureRecognizer : public MultiDragGestureRecognizer {
 public:
  explicit DelayedMultiDragGestureRecognizer(Duration d = ms(500)) : delay(d) {}
  Duration delay;

 protected:
  void didAddPointer(int pointer, PointerState& s) override;
  void checkAfterMove(int pointer, PointerState& s) override;
};

}  // namespace tk
