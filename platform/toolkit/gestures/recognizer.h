#pragma once
// The base recognisers: pointer tracking and the single primary pointer with a deadline.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/arena.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/runtime/runtime.h"
#include <QString>
#include <QTransform>
#include <map>
#include <optional>
#include <set>

namespace tk {

// Tracks the pointers it was given on down through the router and competes for them in the arena;
// stops tracking on up, cancel or dispose.
class GestureRecognizer : public GestureArenaMember {
 public:
  ~GestureRecognizer() override;
  // A down event that hit the recogniser's box.
  void addPointer(const PointerEvent& down);
  virtual bool isPointerAllowed(const PointerEvent& down) const;
  std::optional<std::set<PointerDeviceKind>> supportedDevices;
  virtual void dispose();
  QString debugOwner;

 protected:
  virtual void addAllowedPointer(const PointerEvent& down) = 0;
  virtual void handleEvent(const PointerEvent& e) = 0;
  void startTrackingPointer(int pointer, const QTransform& transform);
  void stopTrackingPointer(int pointer);
  void resolve(bool accepted);
  void resolvePointer(int pointer, bool accepted);
  virtual void didStopTrackingLastPointer(int pointer) {}
  std::map<int, int> tracked_;  // pointer -> route token
  std::map<int, QTransform> transforms_;
  std::set<int> inArena_;
};

// One primary pointer; rejected when it moves beyond the slop before winning.
class PrimaryPointerGestureRecognizer : public GestureRecognizer {
 public:
  std::optional<Duration> deadline;
  std::optional<double> preAcceptSlop = 18, postAcceptSlop = 18;
  enum class State { ready, possible, defunct };
  State state() const { return state_; }
  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

 protected:
  void addAllowedPointer(const PointerEvent& down) override;
  void handleEvent(const PointerEvent& e) override;
  virtual void handlePrimaryPointer(const PointerEvent& e) = 0;
  virtual void didExceedDeadline() {}
  void didStopTrackingLastPointer(int pointer) override;
  State state_ = State::ready;
  int primary_ = -1;
  PointerEvent initial_;
  bool accepted_ = false;
  rt::Timer timer_;
};

}  // namespace tk
