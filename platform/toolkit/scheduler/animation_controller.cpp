/*
 * Runs a controller's value by sampling a simulation on each tick. Timed moves, repeats, flings
 * and caller-supplied simulations all go through startSimulation(), which cancels the old run and
 * starts the ticker; tick() then stores the value and ends the run when the simulation is done.
 * Moves with no distance or time skip the ticker and finish at once. Status changes are sent by
 * checkStatus(), which compares with the last one reported.
 */
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/scheduler/ticker.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace tk {
namespace {
class RepeatingSimulation : public Simulation {
 public:
  RepeatingSimulation(double initial, double mn, double mx, bool reverse, double period)
      : min_(mn), max_(mx), reverse_(reverse), period_(period) {
    // Shifts time so that the loop begins at the current value and not at the minimum. From 0.25
    // in 0..1 with a period of 2 s the offset is 0.5 s, so x(0) is 0.25 and x(1) is 0.75. An empty
    // range would divide by zero and gets no offset.
    offset_ = (mx > mn) ? (initial - mn) / (mx - mn) * period : 0;
  }
  double x(double t) const override {
    double tt = t + offset_;
    double u = std::fmod(tt / period_, 1.0);
    // With reverse set, every second period runs from max to min. In the same example x(2) has tt
    // / period = 1.25, an odd period with u = 0.25, which gives 0.75 on the way down.
    bool back = reverse_ && (int(std::floor(tt / period_)) % 2 == 1);
    return back ? lerpDouble(max_, min_, u) : lerpDouble(min_, max_, u);
  }
  double dx(double) const override { return (max_ - min_) / period_; }
  bool isDone(double) const override { return false; }

 private:
  double min_, max_;
  bool reverse_;
  double period_, offset_ = 0;
};
}  // namespace

AnimationController::AnimationController(TickerProvider* vsync, Duration d, double lower, double upper,
                                         std::optional<double> v, AnimationBehavior behavior)
    : duration(d), value_(std::clamp(v.value_or(lower), lower, upper)), lower_(lower), upper_(upper), behavior_(behavior) {
  resync(vsync);
  // Any start value other than the upper bound counts as dismissed, also one between the bounds.
  // Equal bounds count as dismissed too.
  status_ = value_ == upper_ && upper_ != lower_ ? AnimationStatus::completed : AnimationStatus::dismissed;
  lastReported_ = status_;
}

std::unique_ptr<AnimationController> AnimationController::unbounded(TickerProvider* vsync, double value) {
  auto c = std::make_unique<AnimationController>(vsync, ms(200), -kInfinity, kInfinity, value, AnimationBehavior::preserve);
  return c;
}

AnimationController::~AnimationController() {
  if (ticker_) ticker_->dispose();
}

void AnimationController::resync(TickerProvider* vsync) {
  auto make = [this](Duration e) { tick(e); };
  std::unique_ptr<Ticker> t = vsync ? vsync->createTicker(make) : std::make_unique<Ticker>(make);
  if (ticker_) {
    // The new ticker takes over the running state before the old one is disposed, so a run can
    // carry on under another provider.
    t->absorbTicker(*ticker_);
    ticker_->dispose();
  }
  ticker_ = std::move(t);
}

void AnimationController::setValue(double v) {
  // Stops first, or the next tick would overwrite the value set here.
  stop();
  value_ = std::clamp(v, lower_, upper_);
  if (value_ == lower_) status_ = AnimationStatus::dismissed;
  else if (value_ == upper_) status_ = AnimationStatus::completed;
  else status_ = forwardDirection_ ? AnimationStatus::forward : AnimationStatus::reverse;
  notifyListeners();
  checkStatus();
}

double AnimationController::velocity() const {
  if (!isAnimatingNow() || !sim_) return 0;
  return sim_->dx(seconds(lastElapsed_));
}

rt::Future<bool> AnimationController::forward(std::optional<double> from) {
  // Set before setValue(), which uses it to choose forward or reverse for a value between the
  // bounds.
  forwardDirection_ = true;
  if (from) setValue(*from);
  return animateTo(upper_);
}

rt::Future<bool> AnimationController::reverse(std::optional<double> from) {
  forwardDirection_ = false;
  if (from) setValue(*from);
  return animateBack(lower_);
}

static rt::Future<bool> completedFuture() {
  rt::Completer<bool> f;
  f.complete(true);
  return f.future();
}

rt::Future<bool> AnimationController::animateTo(double target, std::optional<Duration> d, CurvePtr curve) {
  forwardDirection_ = true;
  double range = std::isfinite(upper_ - lower_) ? upper_ - lower_ : 1.0;
  // Scales the duration by the share of the range left to cover, which keeps the speed even: with
  // 200 ms for 0..1, going from 0.75 to 1 takes 50 ms. An unbounded controller counts its range as
  // 1, so a distance of 3 takes 600 ms. An explicit duration is used unscaled.
  Duration full = d ? *d : Duration(int64_t(double(duration.count()) * std::abs(target - value_) / range));
  double secs = seconds(full);
  // One twentieth of the time, so 200 ms becomes 10 ms. Controllers with preserve, such as
  // unbounded ones, keep their full length.
  if (Scheduler::instance().animationsDisabled && behavior_ == AnimationBehavior::normal) secs *= 0.05;
  if (secs <= 0 || target == value_) {
    stop();
    value_ = std::clamp(target, lower_, upper_);
    // Arriving anywhere but the lower bound counts as completed, so a move to 0.5 does as well.
    // animateBack() mirrors this and reports dismissed anywhere but the upper bound.
    status_ = value_ == lower_ ? AnimationStatus::dismissed : AnimationStatus::completed;
    notifyListeners();
    checkStatus();
    return completedFuture();
  }
  return startSimulation(std::make_shared<InterpolationSimulation>(value_, target, secs, curve), AnimationStatus::forward);
}

rt::Future<bool> AnimationController::animateBack(double target, std::optional<Duration> d, CurvePtr curve) {
  forwardDirection_ = false;
  double range = std::isfinite(upper_ - lower_) ? upper_ - lower_ : 1.0;
  Duration base = reverseDuration.value_or(duration);
  Duration full = d ? *d : Duration(int64_t(double(base.count()) * std::abs(target - value_) / range));
  double secs = seconds(full);
  if (Scheduler::instance().animationsDisabled && behavior_ == AnimationBehavior::normal) secs *= 0.05;
  if (secs <= 0 || target == value_) {
    stop();
    value_ = std::clamp(target, lower_, upper_);
    status_ = value_ == upper_ ? AnimationStatus::completed : AnimationStatus::dismissed;
    notifyListeners();
    checkStatus();
    return completedFuture();
  }
  return startSimulation(std::make_shared<InterpolationSimulation>(value_, target, secs, curve), AnimationStatus::reverse);
}

rt::Future<bool> AnimationController::repeat(std::optional<double> mn, std::optional<double> mx, bool rev,
                                         std::optional<Duration> period) {
  double a = mn.value_or(lower_), b = mx.value_or(upper_);
  double p = seconds(period.value_or(duration));
  // The floor of one millisecond keeps a zero period from dividing by zero.
  return startSimulation(std::make_shared<RepeatingSimulation>(value_, a, b, rev, std::max(1e-3, p)), AnimationStatus::forward);
}

rt::Future<bool> AnimationController::fling(double velocity, std::optional<SpringDescription> spring) {
  SpringDescription s = spring.value_or(SpringDescription::withDampingRatio(1, 500, 1));
  forwardDirection_ = velocity >= 0;
  // Aims slightly past the bound so that the spring crosses it instead of creeping toward it; the
  // clamp in tick() holds the value at the bound itself.
  double target = velocity < 0 ? lower_ - 1e-3 : upper_ + 1e-3;
  Tolerance tol;
  auto sim = std::make_shared<SpringSimulation>(s, value_, target, velocity, tol, true);
  return startSimulation(sim, forwardDirection_ ? AnimationStatus::forward : AnimationStatus::reverse);
}

rt::Future<bool> AnimationController::animateWith(SimulationPtr sim) {
  forwardDirection_ = true;
  return startSimulation(std::move(sim), AnimationStatus::forward);
}

rt::Future<bool> AnimationController::animateBackWith(SimulationPtr sim) {
  forwardDirection_ = false;
  return startSimulation(std::move(sim), AnimationStatus::reverse);
}

rt::Future<bool> AnimationController::startSimulation(SimulationPtr sim, AnimationStatus dir) {
  // Has to come before the new simulation is stored, since stop() clears sim_. It also completes
  // the earlier run's future with false.
  stop();
  sim_ = std::move(sim);
  lastElapsed_ = Duration(0);
  value_ = std::clamp(sim_->x(0), lower_, upper_);
  status_ = dir;
  auto f = ticker_->start();
  // Only the status is announced here; value listeners first hear of the run on its first tick.
  checkStatus();
  return f;
}

void AnimationController::tick(Duration elapsed) {
  if (!sim_) return;
  lastElapsed_ = elapsed;
  double t = seconds(elapsed);
  value_ = std::clamp(sim_->x(t), lower_, upper_);
  if (sim_->isDone(t)) {
    status_ = forwardDirection_ ? AnimationStatus::completed : AnimationStatus::dismissed;
    // The run is closed before anyone is notified, so a listener may start the next run from its
    // callback without that run being stopped here.
    sim_.reset();
    ticker_->stop(false);
  }
  notifyListeners();
  checkStatus();
}

void AnimationController::stop(bool canceled) {
  sim_.reset();
  if (ticker_) ticker_->stop(canceled);
}

void AnimationController::checkStatus() {
  if (status_ != lastReported_) {
    // Recorded before notifying, so a listener that changes the status again causes a fresh
    // comparison and not a repeat of this one.
    lastReported_ = status_;
    notifyStatusListeners(status_);
  }
}

void AnimationController::dispose() {
  if (ticker_) ticker_->dispose();
  ChangeNotifier::dispose();
}

}  // namespace tk
