#pragma once
// The kit's spring-shaped easing curve and the display's frame interval.
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/scheduler/simulation.h"

#include <chrono>
#include <memory>

namespace tk {
class Animation;
class AnimationController;
}  // namespace tk

namespace tessel {

// The kit's standard easing: the cubic Bezier through (0.2, 0) and (0, 1).
const tk::CurvePtr& standardEasing();

// The kit's "droplet" spring: damping ratio 0.8.
inline const tk::SpringDescription dropletSpring{1, 165, 20.55237212586421};

// An easing curve that follows a spring from 0 to 1 over `duration` seconds and is pulled to
// end exactly at 1, overshoot included.
class SpringCurve : public tk::Curve {
 public:
  SpringCurve(tk::SpringDescription spring, double durationSeconds);
  double transformInternal(double t) const override;
  // Unclamped: the transform itself, also for t outside (0, 1).
  double at(double t) const;
  double duration() const { return duration_; }

 private:
  tk::SpringSimulation sim_;
  double duration_;
  mutable double residual_ = 0;
  mutable bool hasResidual_ = false;
};

// The time between two frames at a refresh rate; zero when the rate is unknown.
std::chrono::microseconds frameIntervalForRate(double refreshRate);

// `controller` eased by `curve` (and `reverseCurve` on the way back), keeping the controller alive
// as long as the result: views that hold the curve may be destroyed after the state owning both.
std::shared_ptr<tk::Animation> curveOwning(std::shared_ptr<tk::AnimationController> controller, tk::CurvePtr curve,
                                           tk::CurvePtr reverseCurve = {});

}  // namespace tessel
