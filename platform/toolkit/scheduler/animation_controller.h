#pragma once
// Animation controllers: run a value by duration, curve or simulation on a ticker.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/scheduler/ticker.h"
#include <memory>
#include <optional>

namespace tk {

// Whether a controller shortens its runs while animations are disabled (normal) or not (preserve).
enum class AnimationBehavior { normal, preserve };

// Drives a value between its bounds on a ticker from its provider (or the scheduler directly):
// by duration and curve, by simulation, repeating or flung. Each run's future completes true when it
// ends, false when it is stopped or replaced. Owns its ticker; dispose before the provider goes.
class AnimationController : public Animation {
 public:
  // Without a provider the ticker is the scheduler's, unmuted.
  AnimationController(TickerProvider* vsync, Duration duration = ms(200), double lower = 0, double upper = 1,
                      std::optional<double> value = {}, AnimationBehavior behavior = AnimationBehavior::normal);
  // An unbounded controller (for physics).
  static std::unique_ptr<AnimationController> unbounded(TickerProvider* vsync, double value = 0);
  ~AnimationController() override;
  double value() const override { return value_; }
  AnimationStatus status() const override { return status_; }
  // Stops a run and jumps to `v` (clamped), notifying.
  void setValue(double v);
  // Units per second of the current run; 0 at rest.
  double velocity() const;
  double lowerBound() const { return lower_; }
  double upperBound() const { return upper_; }
  // The time for a run across the whole range; reverseDuration for runs back, when set.
  Duration duration;
  std::optional<Duration> reverseDuration;
  // Runs to the upper bound, or back to the lower one, from the current value (or `from`).
  rt::Future<bool> forward(std::optional<double> from = {});
  rt::Future<bool> reverse(std::optional<double> from = {});
  // Runs to `target` by the curve, for `d` or the share of the duration the distance needs.
  rt::Future<bool> animateTo(double target, std::optional<Duration> d = {}, CurvePtr curve = curves::linear);
  rt::Future<bool> animateBack(double target, std::optional<Duration> d = {}, CurvePtr curve = curves::linear);
  // Runs between `min` and `max` until stopped, reversing at the ends when asked.
  rt::Future<bool> repeat(std::optional<double> min = {}, std::optional<double> max = {}, bool reverse = false,
                      std::optional<Duration> period = {});
  // Springs to a bound with the velocity (sign picks the bound).
  rt::Future<bool> fling(double velocity = 1.0, std::optional<SpringDescription> spring = {});
  // Follows a simulation until it is done.
  rt::Future<bool> animateWith(SimulationPtr sim);
  // The same, reporting the run as a reverse one (status reverse, then dismissed at the lower bound).
  rt::Future<bool> animateBackWith(SimulationPtr sim);
  // Stops the run; its future completes with !canceled.
  void stop(bool canceled = true);
  void reset() { setValue(lower_); }
  bool isAnimatingNow() const { return ticker_ && ticker_->isActive(); }
  // Moves the run to a ticker of another provider, keeping its start.
  void resync(TickerProvider* vsync);
  void dispose() override;

 private:
  rt::Future<bool> startSimulation(SimulationPtr sim, AnimationStatus directionStatus);
  void tick(Duration elapsed);
  void checkStatus();
  std::unique_ptr<Ticker> ticker_;
  double value_, lower_, upper_;
  AnimationStatus status_ = AnimationStatus::dismissed;
  AnimationStatus lastReported_ = AnimationStatus::dismissed;
  bool forwardDirection_ = true;
  SimulationPtr sim_;
  Duration lastElapsed_{0};
  AnimationBehavior behavior_;
};

}  // namespace tk
