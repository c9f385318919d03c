#pragma once
// Estimates a pointer's velocity from its recent positions.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include <utility>
#include <vector>

namespace tk {

// Collects a pointer's positions over time to estimate its velocity at the end of a drag.
class VelocityTracker {
 public:
  explicit VelocityTracker(PointerDeviceKind k = PointerDeviceKind::touch) : kind_(k) {}
  void addPosition(Duration t, Offset p);
  // Pixels per second, from a least-squares fit over the last 100 ms.
  Offset velocity() const;

 private:
  PointerDeviceKind kind_;
  std::vector<std::pair<Duration, Offset>> samples_;
};

}  // namespace tk
