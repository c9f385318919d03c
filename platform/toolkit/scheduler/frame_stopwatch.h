#pragma once
// The frame clock and a stopwatch on it, read while a frame runs: a paint pass asks how long it has
// worked so far and leaves the rest to a later frame once its budget is spent.
#include "platform/toolkit/foundation/geometry.h"
#include <functional>

namespace tk {

// Microseconds, monotonic. Production reads the steady clock; the tester installs its virtual
// time, so what a paint measures in a test is what the test made it measure.
class FrameClock {
 public:
  using Source = std::function<Duration()>;
  static Duration now();
  // Replaces the source ({} restores the steady clock); answers the previous one.
  static Source install(Source s);
};

// Starts when made; every reading asks the frame clock again, so it can be read at any point of
// a paint. A value type: copies keep the same start.
class FrameStopwatch {
 public:
  FrameStopwatch() : start_(FrameClock::now()) {}
  void restart() { start_ = FrameClock::now(); }
  Duration elapsed() const { return FrameClock::now() - start_; }
  // True once the stopwatch reads `budget` or more.
  bool reached(Duration budget) const { return elapsed() >= budget; }

 private:
  Duration start_;
};

}  // namespace tk
