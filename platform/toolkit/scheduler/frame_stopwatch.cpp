/*
 * Reads time from an installed source, or from the steady clock while that source is empty.
 */
#include "platform/toolkit/scheduler/frame_stopwatch.h"
#include <chrono>
#include <utility>

namespace tk {
namespace {
Duration steadyNow() {
  return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
}
// Created on first use, whichever static initializer asks first.
FrameClock::Source& source() {
  static FrameClock::Source s;
  return s;
}
}  // namespace

Duration FrameClock::now() { return source() ? source()() : steadyNow(); }

FrameClock::Source FrameClock::install(Source s) { return std::exchange(source(), std::move(s)); }

}  // namespace tk
