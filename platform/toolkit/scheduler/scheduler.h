#pragma once
// The frame scheduler: frame, persistent and post-frame callbacks on the runtime clock.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/geometry.h"
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace tk {

// Where the scheduler is within a frame.
enum class SchedulerPhase { idle, transientCallbacks, midFrameMicrotasks, persistentCallbacks, postFrameCallbacks };

// The process-wide frame scheduler: runs transient callbacks (tickers) with the frame time stamp,
// then microtasks, persistent callbacks (the pipeline) and post-frame callbacks. Frames are asked
// for through onScheduleFrame (the host) or pumped by tests.
class Scheduler {
 public:
  static Scheduler& instance();
  // The host asks its window for an update; tests pump frames themselves.
  std::function<void()> onScheduleFrame;
  // Asks for a frame (once until it runs).
  void scheduleFrame();
  bool hasScheduledFrame() const { return scheduled_; }
  // Transient callbacks (tickers) receive the frame time stamp.
  int scheduleFrameCallback(std::function<void(Duration)> cb);
  // Drops a transient callback before its frame.
  void cancelFrameCallback(int id);
  int transientCallbackCount() const { return int(transient_.size()); }
  // Runs in every frame after the transient callbacks and microtasks (the binding's pipeline).
  void addPersistentFrameCallback(std::function<void(Duration)> cb);
  // After the current or next frame; `scheduleFrame` asks for one.
  void addPostFrameCallback(std::function<void(Duration)> cb, bool scheduleNewFrame = false);
  // Completes (true) after the post-frame callbacks of the current or next frame.
  rt::Future<bool> endOfFrame();
  // The phase, the current frame's time stamp, the runtime clock's now and the frame interval.
  SchedulerPhase phase() const { return phase_; }
  Duration currentFrameTimeStamp() const { return frameTime_; }
  Duration now() const;
  Duration frameInterval() const { return frameInterval_; }
  // Sets the frame interval from the display's refresh rate.
  void setRefreshRate(double hz) { frameInterval_ = Duration(int64_t(1e6 / std::max(1.0, hz))); }
  // One frame: transient callbacks, microtasks, persistent callbacks (build, layout, paint), post-frame.
  void handleBeginFrame(std::optional<Duration> rawTimeStamp = {});
  void handleDrawFrame();
  void drawFrame(std::optional<Duration> ts = {}) { handleBeginFrame(ts); handleDrawFrame(); }
  // Durations shrink to almost nothing while animations are disabled.
  bool animationsDisabled = false;
  // Slows every ticker by this factor.
  double timeDilation = 1.0;
  int framesDrawn() const { return frames_; }
  // Drops all callbacks and state (between tests).
  void resetForTests();

 private:
  bool scheduled_ = false;
  SchedulerPhase phase_ = SchedulerPhase::idle;
  Duration frameTime_{0};
  Duration frameInterval_{16667};
  std::map<int, std::function<void(Duration)>> transient_;
  int nextId_ = 1;
  std::vector<std::function<void(Duration)>> persistent_;
  std::vector<std::function<void(Duration)>> postFrame_;
  int frames_ = 0;
};

}  // namespace tk
