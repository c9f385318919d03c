/*
 * Turns one-shot frame callbacks into a steady tick: each tick books the next one while the ticker
 * is active and not muted. start_ is the origin of the elapsed time, callbackId_ is 0 when no
 * callback is pending, and done_ completes when the run stops.
 */
#include "platform/toolkit/scheduler/ticker.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include <QString>
#include <cstdint>
#include <functional>
#include <utility>

namespace tk {

Ticker::Ticker(std::function<void(Duration)> onTick, QString label) : onTick_(std::move(onTick)), label_(std::move(label)) {}
Ticker::~Ticker() { dispose(); }
rt::Future<bool> Ticker::start() {
  Q_ASSERT_X(!disposed_, "Ticker::start", "ticker used after dispose");
  if (active_) stop(true);
  active_ = true;
  done_ = rt::Completer<bool>();
  start_.reset();
  // Inside a frame the time stamp is already known and becomes the origin; otherwise the first
  // tick sets it and reports 0.
  if (Scheduler::instance().phase() != SchedulerPhase::idle &&
      Scheduler::instance().phase() != SchedulerPhase::postFrameCallbacks)
    start_ = Scheduler::instance().currentFrameTimeStamp();
  if (!muted_) scheduleTick();
  return done_.future();
}

void Ticker::stop(bool canceled) {
  if (!active_) return;
  active_ = false;
  start_.reset();
  if (callbackId_) Scheduler::instance().cancelFrameCallback(callbackId_);
  callbackId_ = 0;
  auto done = done_;
  if (!done.isCompleted()) done.complete(!canceled);
}

void Ticker::setMuted(bool m) {
  if (m == muted_) return;
  muted_ = m;
  if (m) {
    if (callbackId_) Scheduler::instance().cancelFrameCallback(callbackId_);
    callbackId_ = 0;
  } else if (active_) {
    scheduleTick();
  }
}

Duration Ticker::elapsed() const {
  if (!start_) return Duration(0);
  return Scheduler::instance().currentFrameTimeStamp() - *start_;
}

void Ticker::scheduleTick() {
  if (callbackId_) return;
  callbackId_ = Scheduler::instance().scheduleFrameCallback([this](Duration ts) { tick(ts); });
}

void Ticker::tick(Duration ts) {
  // The callback has been used up; without the reset scheduleTick would return early and ticking
  // would end.
  callbackId_ = 0;
  if (!start_) start_ = ts;
  Duration e = ts - *start_;
  // With a dilation of 2, 100 ms of frame time are reported as 50 ms.
  if (Scheduler::instance().timeDilation != 1.0) e = Duration(int64_t(double(e.count()) / Scheduler::instance().timeDilation));
  onTick_(e);
  if (active_ && !muted_) scheduleTick();
}

void Ticker::absorbTicker(Ticker& other) {
  if (other.active_) {
    // Start and completer move together, so the time runs on and the future given out by the other
    // ticker ends with this one.
    start_ = other.start_;
    active_ = true;
    done_ = other.done_;
    other.active_ = false;
    if (other.callbackId_) Scheduler::instance().cancelFrameCallback(other.callbackId_);
    other.callbackId_ = 0;
    if (!muted_) scheduleTick();
  }
}

void Ticker::dispose() {
  if (disposed_) return;
  stop(true);
  disposed_ = true;
}

}  // namespace tk
