#pragma once
// The geometry of the container transform: where the moving container stands while a card opens
// into its page, closes back, is dragged by the finger or shrinks back after a drag, and the
// springs and thresholds of that motion. Pure functions over sizes and values.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/simulation.h"
#include <functional>
#include <optional>
#include <utility>

namespace tessel {

// The container in one frame: its rectangle, corner radius and shadow.
struct ZoomFrame {
  tk::Rect rect;
  tk::BorderRadius radius;
  double sigma = 0;
  double offsetY = 0;
  // This frame plus (b - a) x t on every value.
  ZoomFrame movedBy(const ZoomFrame& a, const ZoomFrame& b, double t) const;
  bool operator==(const ZoomFrame&) const = default;
};

// The two ends of the motion: the card and the page.
struct ZoomEnds {
  tk::Rect closed, open;
  tk::BorderRadius closedRadius, openRadius;
};

// Straight interpolation of the ends at `t` (rect not clamped, radius clamped).
ZoomFrame closingFrame(const ZoomEnds& e, double t);
// The page scaled uniformly from the card's width to its own, its visible height cut from the
// card's height (at full scale) to the page's.
ZoomFrame openingFrame(const ZoomEnds& e, double t);
// The page of `size` at `scale` around `centre`, square-cornered.
ZoomFrame draggedFrame(tk::Size size, double scale, tk::Offset centre);
// A dismiss after a drag: the dismiss simulation's scale and place, the cut height and radius of the
// opening at `t`.
ZoomFrame dismissFrame(const ZoomEnds& e, tk::Size size, double scale, tk::Offset place, double t);

// Opacities of the open page and of the card at route value `t`.
double openOpacityOf(double t, bool completed);
double closedOpacityOf(double t, bool completed);

// How far a drag of `along` logical pixels has gone toward closing, for a page `extent` long.
inline double containerDragProgress(double along, double extent) { return extent > 0 ? along / (0.6 * extent) : 0; }
// The dragged page shrinks about where the finger went down and follows it: (scale, centre).
std::pair<double, tk::Offset> containerDraggedTransform(tk::Size size, tk::Offset follow, tk::Offset dragStart, double progress,
                                                        bool rightToLeft);
// Resistance: beyond 60 % of the extent along the axis and from the first pixel across it.
tk::Offset containerDragTarget(tk::Offset offset, bool vertical, tk::Size size);
// A release pops when the travel plus 0.1 s of velocity along the axis reaches 150 px.
bool containerDragPops(double along, double alongVelocity);

// The springs of the container transform.
const tk::SpringDescription& containerOpenSpring();
const tk::SpringDescription& containerCloseSpring();
const tk::SpringDescription& containerMorphSpring();
const tk::SpringDescription& containerReturnSpring();
const tk::SpringDescription& containerFirstFollowSpring();
const tk::SpringDescription& containerChasePlaceSpring();
const tk::SpringDescription& containerChaseScaleSpring();
// 0.016 x the open spring's stiffness, per second.
double containerOpenSpeed();

// The route value after a drag released into a pop, springing to 0 while the card's place and
// scale chase where the card stands for each value. `target` maps a route value to (scale, centre).
class DragDismiss : public tk::Simulation {
 public:
  DragDismiss(tk::Offset place, tk::Offset placeVelocity, std::shared_ptr<tk::SpringSimulation> spring, double scale,
              std::function<std::pair<double, tk::Offset>(double)> target, double scaleVelocity);
  double x(double t) const override;
  double dx(double t) const override;
  bool isDone(double t) const override;
  double scale() const { return scale_; }
  tk::Offset place() const { return place_; }

 private:
  void advance(double t) const;
  std::shared_ptr<tk::SpringSimulation> spring_;
  std::function<std::pair<double, tk::Offset>(double)> target_;
  mutable double scale_, scaleVelocity_;
  mutable tk::Offset place_, placeVelocity_;
  mutable double advanced_ = 0;
};

}  // namespace tessel
