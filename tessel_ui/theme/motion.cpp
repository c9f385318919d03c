/*
 * Supplies easing for animations: one shared Bezier curve, a spring bent to land on its target,
 * and a curved animation bundled with the controller that drives it.
 */
#include "tessel_ui/theme/motion.h"

#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/simulation.h"
#include <cmath>

namespace tessel {

namespace {
struct OwnedCurve {
  OwnedCurve(std::shared_ptr<tk::AnimationController> c, tk::CurvePtr curve, tk::CurvePtr reverse)
      : controller(std::move(c)), curve(controller.get(), std::move(curve), std::move(reverse)) {}
  std::shared_ptr<tk::AnimationController> controller;  // declared first: outlives the curve
  tk::CurvedAnimation curve;
};
}  // namespace

const tk::CurvePtr& standardEasing() {
  static const tk::CurvePtr curve = tk::curves::cubic(0.2, 0, 0, 1);
  return curve;
}

std::shared_ptr<tk::Animation> curveOwning(std::shared_ptr<tk::AnimationController> controller, tk::CurvePtr curve,
                                           tk::CurvePtr reverseCurve) {
  auto owned = std::make_shared<OwnedCurve>(std::move(controller), std::move(curve), std::move(reverseCurve));
  // The aliasing constructor points at the curve but shares ownership of the whole OwnedCurve, so
  // holding the result also holds the controller.
  return std::shared_ptr<tk::Animation>(owned, &owned->curve);
}

SpringCurve::SpringCurve(tk::SpringDescription spring, double durationSeconds)
    : sim_(spring, 0.0, 1.0, 0.0), duration_(durationSeconds) {}

double SpringCurve::at(double t) const {
  // The miss at the end is computed on first use and then kept. If the spring stands at 0.98 after
  // the full duration, the residual is 0.02: t = 0.5 adds 0.01 and t = 1 gives 1.
  if (!hasResidual_) {
    residual_ = 1.0 - sim_.x(duration_);
    hasResidual_ = true;
  }
  return sim_.x(duration_ * t) + residual_ * t;
}

double SpringCurve::transformInternal(double t) const { return at(t); }

std::chrono::microseconds frameIntervalForRate(double refreshRate) {
  // The negated test also catches NaN. A rate of 60 gives 16666 microseconds, rounded down.
  if (!(refreshRate > 0)) return std::chrono::microseconds(0);
  return std::chrono::microseconds(static_cast<long long>(std::floor(1000000.0 / refreshRate)));
}

}  // namespace tessel
