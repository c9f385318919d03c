#pragma once
// Busy indicators: the spinning arc and the relay of hopping shapes, and the indeterminate
// loading bar under an app bar. With reduced motion nothing moves; a brightness pulse stands in.
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/theme/color_scheme.h"

#include <optional>

namespace tk {
class AnimationController;
}

namespace tessel {

// The kit's activity indicator. Every indicator of one kind turns in step, whenever it was made.
class ActivityIndicator : public tk::StatefulView {
 public:
  ActivityIndicator() = default;
  std::unique_ptr<tk::StateBase> createState() const override;
  std::optional<double> size;  // the arc's side; default the ambient icon size, else 24
  std::optional<Color> color;  // default the scheme's primary
  bool relay = false;          // the large form of three hopping shapes

  static constexpr int kRelayLoopMs = 1200;
  static constexpr int kArcLoopMs = 3200;
  // The shared phase (0..1) of a loop of `loopMs` now.
  static double phaseOf(int loopMs);
};

// Grows from 0 to 1 over the first 240 ms after it is made, read off a repeating parent loop,
// then stays at 1. Shares the parent's listeners; the parent outlives it.
class RiseAnimation : public tk::Animation {
 public:
  RiseAnimation(tk::Animation* parent, int loopMs);
  ~RiseAnimation() override;
  double value() const override;
  tk::AnimationStatus status() const override { return done_ ? tk::AnimationStatus::completed : tk::AnimationStatus::forward; }

 private:
  tk::Animation* parent_;
  int loopMs_;
  double start_;
  mutable bool done_ = false;
  int token_ = 0;
};

// Arc geometry for a square of side `s`: the stroke width and the radius (0 or less: nothing drawn).
struct ArcGeometry {
  double stroke, radius;
};
ArcGeometry arcGeometryOf(double side);

// The bar that grows in under an app bar while its page loads, 3 high, full width.
class LoadingBar : public tk::StatefulView {
 public:
  explicit LoadingBar(bool active) : active(active) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  bool active;
};

// A pill-shaped progress bar: determinate with a value, indeterminate without.
class LinearProgressIndicator : public tk::StatefulView {
 public:
  LinearProgressIndicator() = default;
  std::unique_ptr<tk::StateBase> createState() const override;
  std::optional<double> value;
  std::optional<Color> trackColor;  // default the scheme's secondaryContainer
  double minHeight = 4;
};

}  // namespace tessel
