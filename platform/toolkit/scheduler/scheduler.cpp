/*
 * Queues callbacks and runs them in the fixed phases of a frame. A request sets a flag and calls
 * onScheduleFrame once; the frame then runs as handleBeginFrame followed by handleDrawFrame, which
 * share the time stamp stored by the first. Transient and post-frame callbacks run once,
 * persistent ones in each frame.
 */
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/runtime/runtime.h"
#include <functional>
#include <optional>
#include <utility>

namespace tk {

Scheduler& Scheduler::instance() {
  static Scheduler s;
  return s;
}

Duration Scheduler::now() const { return Duration(rt::Clock::now() * 1000); }
void Scheduler::scheduleFrame() {
  if (scheduled_) return;
  scheduled_ = true;
  if (onScheduleFrame) onScheduleFrame();
}

int Scheduler::scheduleFrameCallback(std::function<void(Duration)> cb) {
  scheduleFrame();
  int id = nextId_++;
  transient_[id] = std::move(cb);
  return id;
}

void Scheduler::cancelFrameCallback(int id) { transient_.erase(id); }
void Scheduler::addPersistentFrameCallback(std::function<void(Duration)> cb) { persistent_.push_back(std::move(cb)); }
void Scheduler::addPostFrameCallback(std::function<void(Duration)> cb, bool scheduleNewFrame) {
  postFrame_.push_back(std::move(cb));
  if (scheduleNewFrame) scheduleFrame();
}

rt::Future<bool> Scheduler::endOfFrame() {
  rt::Completer<bool> f;
  if (phase_ == SchedulerPhase::idle) scheduleFrame();
  addPostFrameCallback([f](Duration) mutable { f.complete(true); });
  return f.future();
}

void Scheduler::handleBeginFrame(std::optional<Duration> raw) {
  frameTime_ = raw ? *raw : now();
  // Cleared before any callback runs, so a ticker that asks for its next tick gets a new frame.
  scheduled_ = false;
  phase_ = SchedulerPhase::transientCallbacks;
  // Taken out of the map first: a callback registered during this loop waits for the next frame
  // and cannot run in this one.
  auto callbacks = std::move(transient_);
  transient_.clear();
  for (auto& [id, cb] : callbacks) guarded("scheduler", "during a transient frame callback", [&] { cb(frameTime_); });
  phase_ = SchedulerPhase::midFrameMicrotasks;
  rt::drainMicrotasks();
}

void Scheduler::handleDrawFrame() {
  phase_ = SchedulerPhase::persistentCallbacks;
  for (size_t i = 0; i < persistent_.size(); ++i) {
    // Copied, since the callback may add another one and make the vector reallocate under it.
    auto cb = persistent_[i];
    guarded("scheduler", "during a persistent frame callback", [&] { cb(frameTime_); });
  }
  phase_ = SchedulerPhase::postFrameCallbacks;
  auto post = std::move(postFrame_);
  postFrame_.clear();
  for (auto& cb : post) guarded("scheduler", "during a post-frame callback", [&] { cb(frameTime_); });
  phase_ = SchedulerPhase::idle;
  ++frames_;
}

void Scheduler::resetForTests() {
  transient_.clear();
  postFrame_.clear();
  scheduled_ = false;
  phase_ = SchedulerPhase::idle;
  animationsDisabled = false;
  timeDilation = 1.0;
  onScheduleFrame = nullptr;
}

}  // namespace tk
