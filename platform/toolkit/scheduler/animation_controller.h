#pragma once
// Animation controllers: run a value by duration, curve or simulation on a ticker.
#include "platform/toolkit/foundation/future.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/scheduler/ticker.h"
#include <memory>
#include <optional>

namespace tk {

enum class AnimationBehavior { normal, preserve };
class AnimationController : public Animation {
 public:
  AnimationController(TickerProvider* vsync, Duration duration = ms(200), double lower = 0, double upper = 1,
                      std::optional<double> value = {}, AnimationBehavior behavior = AnimationBehavior::normal);
  // An unbounded controller (for physics).
  static std::unique_ptr<AnimationController> unbounded(TickerProvider* vsync, double value = 0);
  ~AnimationController() override;
  double value() const override { return value_; }
  AnimationStatus status() const override { return status_; }
  void setValue(double v);
  double velocity() const;
  double lowerBound() const { return lower_; }
  double upperBound() const { return upper_; }
  Duration duration;
  std::optional<Duration> reverseDuration;
  Future<bool> forward(std::optional<double> from = {});
  Future<bool> reverse(std::optional<double> from = {});
  Future<bool> animateTo(double target, std::optional<Duration> d = {}, CurvePtr curve = curves::linear);
  Future<bool> animateBack(double target, std::optional<Duration> d = {}, CurvePtr curve = curves::linear);
  Future<bool> repeat(std::optional<double> min = {}, std::optional<double> max = {}, bool reverse = false,
                      std::optional<Duration> period = {});
  Future<bool> fling(double velocity = 1.0, std::optional<SpringDescription> spring = {});
  Future<bool> animateWith(SimulationPtr sim);
  // The same, reporting the run as a reverse one (status reverse, then dismissed at the lower bound).
  Future<bool> animateBackWith(SimulationPtr sim);
  void stop(bool canceled = true);
  void reset() { setValue(lower_); }
  bool isAnimatingNow() const { return ticker_ && ticker_->isActive(); }
  void resync(TickerProvider* vsync);
  void dispose() override;

 private:
  Future<bool> startSimulation(SimulationPtr sim, AnimationStatus directionStatus);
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
