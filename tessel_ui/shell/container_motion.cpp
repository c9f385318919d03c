/*
 * Computes how a container grows from its closed bounds into an open page and back, and how it
 * follows a drag and is dismissed from it. The frame functions keep no state: they turn a
 * progress, or a scale and place, into a rectangle and shadow values, with progress 0 at the
 * closed end and 1 at the open end. The dismissal does keep state: a spring drives the progress
 * while scale and place chase a target derived from it, stepped forward as the animation is
 * sampled.
 */
#include "tessel_ui/shell/container_motion.h"

#include "tessel_ui/shell/route_springs.h"

#include <algorithm>
#include <cmath>

namespace tessel {

namespace {
double lerp(double a, double b, double t) { return a + (b - a) * t; }
tk::Radius lerp(tk::Radius a, tk::Radius b, double t) { return {lerp(a.x, b.x, t), lerp(a.y, b.y, t)}; }
tk::BorderRadius lerp(const tk::BorderRadius& a, const tk::BorderRadius& b, double t) {
  return {lerp(a.topLeft, b.topLeft, t), lerp(a.topRight, b.topRight, t), lerp(a.bottomRight, b.bottomRight, t),
          lerp(a.bottomLeft, b.bottomLeft, t)};
}
tk::BorderRadius scaled(const tk::BorderRadius& r, double f) {
  auto s = [f](tk::Radius x) { return tk::Radius{x.x * f, x.y * f}; };
  return {s(r.topLeft), s(r.topRight), s(r.bottomRight), s(r.bottomLeft)};
}
tk::Rect around(tk::Offset c, double w, double h) { return {c.dx - w / 2, c.dy - h / 2, c.dx + w / 2, c.dy + h / 2}; }
}  // namespace

// Adds the change from a to b, scaled by t, so this frame keeps its own lead or lag: left 10, with
// 0 in a, 20 in b and t = 0.5, becomes 20.
ZoomFrame ZoomFrame::movedBy(const ZoomFrame& a, const ZoomFrame& b, double t) const {
  auto d = [t](double x, double y) { return (y - x) * t; };
  ZoomFrame f = *this;
  f.rect = {rect.left + d(a.rect.left, b.rect.left), rect.top + d(a.rect.top, b.rect.top),
            rect.right + d(a.rect.right, b.rect.right), rect.bottom + d(a.rect.bottom, b.rect.bottom)};
  auto moved = [&](tk::Radius r, tk::Radius ra, tk::Radius rb) { return tk::Radius{r.x + d(ra.x, rb.x), r.y + d(ra.y, rb.y)}; };
  f.radius = {moved(radius.topLeft, a.radius.topLeft, b.radius.topLeft), moved(radius.topRight, a.radius.topRight, b.radius.topRight),
              moved(radius.bottomRight, a.radius.bottomRight, b.radius.bottomRight),
              moved(radius.bottomLeft, a.radius.bottomLeft, b.radius.bottomLeft)};
  f.sigma = sigma + d(a.sigma, b.sigma);
  f.offsetY = offsetY + d(a.offsetY, b.offsetY);
  return f;
}

ZoomFrame closingFrame(const ZoomEnds& e, double t) {
  ZoomFrame f;
  f.rect = tk::Rect::lerp(e.closed, e.open, t);
  // Only the radii clamp the progress; the edges and shadow values may run past either end when t
  // does.
  f.radius = lerp(e.closedRadius, e.openRadius, std::clamp(t, 0.0, 1.0));
  f.sigma = lerp(3, 40, t);
  f.offsetY = lerp(-3, 10, t);
  return f;
}

// Treats the container as a page of the open width, scaled as a whole. Closed 100 x 50 and open
// 400 x 800 give s0 = 0.25; at t = 0.5 the scale is 0.625 and the unscaled height 500, so the
// frame is 250 x 312.5.
ZoomFrame openingFrame(const ZoomEnds& e, double t) {
  // s0 is a divisor below, so an empty width falls back to plain interpolation.
  if (e.closed.width() <= 0 || e.open.width() <= 0) return closingFrame(e, t);
  double s0 = e.closed.width() / e.open.width();
  double scale = lerp(s0, 1, t);
  tk::Offset centre = tk::Offset::lerp(e.closed.center(), e.open.center(), t);
  double h = lerp(e.closed.height() / s0, e.open.height(), t);
  ZoomFrame f;
  f.rect = around(centre, e.open.width() * scale, h * scale);
  // Closed values are divided by s0 so that the final scaling restores them at t = 0; sigma, for
  // one, gives 3 / 0.25 * 0.25 = 3.
  f.radius = scaled(lerp(scaled(e.closedRadius, 1 / s0), e.openRadius, t), scale);
  f.sigma = lerp(3 / s0, 40, t) * scale;
  f.offsetY = lerp(-3 / s0, 10, t) * scale;
  return f;
}

// At scale 1 the shadow values equal those at the open end of the other frames. The radius keeps
// its default.
ZoomFrame draggedFrame(tk::Size size, double scale, tk::Offset centre) {
  ZoomFrame f;
  f.rect = around(centre, size.width * scale, size.height * scale);
  f.sigma = 40 * scale;
  f.offsetY = 10 * scale;
  return f;
}

// Scale and place come from the caller, so t shapes only height, radii and shadow. At t = 0 the
// frame has the closed size only if scale has reached s0.
ZoomFrame dismissFrame(const ZoomEnds& e, tk::Size size, double scale, tk::Offset place, double t) {
  double s0 = e.closed.width() > 0 && size.width > 0 ? e.closed.width() / size.width : 1;
  double h = lerp(e.closed.height() / s0, size.height, t);
  ZoomFrame f;
  f.rect = around(place, size.width * scale, h * scale);
  f.radius = scaled(lerp(scaled(e.closedRadius, 1 / s0), e.openRadius, t), scale);
  f.sigma = lerp(3 / s0, 40, t) * scale;
  f.offsetY = lerp(-3 / s0, 10, t) * scale;
  return f;
}

// The two fades overlap: open content is opaque from t = 0.65 and closed content starts fading at
// 0.35, so at 0.5 both are about 0.77.
double openOpacityOf(double t, bool completed) { return completed ? 1 : std::clamp(t / 0.65, 0.0, 1.0); }
double closedOpacityOf(double t, bool completed) { return completed ? 0 : std::clamp((1 - t) / 0.65, 0.0, 1.0); }

std::pair<double, tk::Offset> containerDraggedTransform(tk::Size size, tk::Offset follow, tk::Offset dragStart, double progress,
                                                        bool rtl) {
  double scale = 1 - 0.4 * progress;
  tk::Offset screen{rtl ? -follow.dx : follow.dx, follow.dy};
  tk::Offset c{size.width / 2, size.height / 2};
  // Keeps the grabbed point under the drag, whatever the scale. With width 400, a start at x = 100
  // and scale 0.8, the centre is 180 plus the shift, which puts that point at 180 - 100 * 0.8 =
  // 100 plus the shift.
  tk::Offset centre = c + screen + (dragStart - c) * (1 - scale);
  return {scale, centre};
}

tk::Offset containerDragTarget(tk::Offset offset, bool vertical, tk::Size size) {
  double extent = vertical ? size.height : size.width, w = size.width;
  double a = vertical ? offset.dy : offset.dx, c = vertical ? offset.dx : offset.dy;
  double l = 0.6 * extent;
  // Resistance that starts at a slope of 0.55 and approaches w without reaching it: w = 400 and d
  // = 100 give about 48. The width sets it for both axes.
  auto band = [w](double d) { return w > 0 ? (1 - 1 / (d * 0.55 / w + 1)) * w : 0; };
  // Movement along the drag axis is free from 0 to 60 % of the extent and resisted beyond;
  // movement across it is resisted from the start.
  if (a > l) a = l + band(a - l);
  else if (a < 0) a = -band(std::abs(a));
  c = (c > 0 ? 1 : c < 0 ? -1 : 0) * band(std::abs(c));
  return vertical ? tk::Offset{c, a} : tk::Offset{a, c};
}

// A drag of 100 with velocity 500 counts as 150 and pops; 200 with velocity -600 counts as 140 and
// does not.
bool containerDragPops(double along, double alongVelocity) { return along + 0.1 * alongVelocity >= 150; }

// Each function builds its spring on first use and returns the same object from then on.
#define KIT_SPRING(name, d, b)                        \
  const tk::SpringDescription& name() {               \
    static const tk::SpringDescription s = kitSpring(d, b); \
    return s;                                         \
  }
KIT_SPRING(containerOpenSpring, 0.34, 0)
KIT_SPRING(containerCloseSpring, 0.34, 0.08)
KIT_SPRING(containerMorphSpring, 0.4, 0)
KIT_SPRING(containerReturnSpring, 0.25, 0)
KIT_SPRING(containerFirstFollowSpring, 0.2, 0)
KIT_SPRING(containerChasePlaceSpring, 0.45, 0.18)
KIT_SPRING(containerChaseScaleSpring, 0.42, 0.2)
#undef KIT_SPRING

double containerOpenSpeed() { return 0.016 * containerOpenSpring().stiffness; }

DragDismiss::DragDismiss(tk::Offset place, tk::Offset placeVelocity, std::shared_ptr<tk::SpringSimulation> spring, double scale,
                         std::function<std::pair<double, tk::Offset>(double)> target, double scaleVelocity)
    : spring_(std::move(spring)), target_(std::move(target)), scale_(scale), scaleVelocity_(scaleVelocity), place_(place),
      placeVelocity_(placeVelocity) {
  tolerance = tk::Tolerance{0.001, 0.001, 0.001};
}

// State only moves forward: a t at or before advanced_ changes nothing, so samples must come in
// increasing time. Short steps keep the result nearly independent of how often it is sampled.
void DragDismiss::advance(double t) const {
  const tk::SpringDescription& ks = containerChaseScaleSpring();
  const tk::SpringDescription& kp = containerChasePlaceSpring();
  while (advanced_ < t) {
    double dt = std::min(t - advanced_, 1.0 / 480);
    advanced_ += dt;
    // Once the spring is done, its value at a far later time is used, so the target stops moving.
    double value = spring_->isDone(advanced_) ? spring_->x(1e6) : spring_->x(advanced_);
    auto [targetScale, targetCentre] = target_(value);
    // Semi-implicit Euler: velocity first, then position.
    scaleVelocity_ += (-ks.stiffness * (scale_ - targetScale) - ks.damping * scaleVelocity_) / ks.mass * dt;
    scale_ += scaleVelocity_ * dt;
    placeVelocity_.dx += (-kp.stiffness * (place_.dx - targetCentre.dx) - kp.damping * placeVelocity_.dx) / kp.mass * dt;
    placeVelocity_.dy += (-kp.stiffness * (place_.dy - targetCentre.dy) - kp.damping * placeVelocity_.dy) / kp.mass * dt;
    place_ = place_ + placeVelocity_ * dt;
  }
}

// Sampling the progress also moves scale and place up to t; dx leaves them alone.
double DragDismiss::x(double t) const {
  advance(t);
  return spring_->x(t);
}
double DragDismiss::dx(double t) const { return spring_->dx(t); }

bool DragDismiss::isDone(double t) const {
  advance(t);
  // The spring's end is not enough, because scale and place may still lag behind the target or be
  // moving.
  if (!spring_->isDone(t)) return false;
  auto [targetScale, targetCentre] = target_(spring_->x(t));
  return std::abs(scale_ - targetScale) < 0.0001 && std::abs(scaleVelocity_) < 0.001 && (place_ - targetCentre).distance() < 0.05 &&
         placeVelocity_.distance() < 0.5;
}

}  // namespace tessel
