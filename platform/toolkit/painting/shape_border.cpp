/*
 * Builds the outline of each border kind for a rectangle handed in at call time, so a border
 * object holds only its line and corner radii and can be shared between boxes. The two rounded
 * kinds run the same steps and differ in the path builder they pass to strokeSide, while the
 * circle works out its radius from the rectangle. Blending enters through ShapeBorder::lerp, which
 * settles nulls and end points before it asks lerpTo, and takes a null answer as the cue to switch
 * halfway. paintShapeDecoration drives the kinds only through the base class.
 */
#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/shapes.h"
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <algorithm>
#include <cmath>
#include <memory>

namespace tk {

namespace {

// Radii moved outward by `d` (inward when negative), never below zero.
BorderRadius grow(const BorderRadius& r, double d) {
  // Moving a corner with its edge keeps the curves concentric. Radius 8 moved by -3 gives 5, and
  // moved by -10 it stops at 0, a square corner.
  auto g = [d](Radius x) { return Radius(std::max(0.0, x.x + d), std::max(0.0, x.y + d)); };
  return {g(r.topLeft), g(r.topRight), g(r.bottomRight), g(r.bottomLeft)};
}

BorderRadius scaled(const BorderRadius& r, double t) {
  auto s = [t](Radius x) { return Radius(x.x * t, x.y * t); };
  return {s(r.topLeft), s(r.topRight), s(r.bottomRight), s(r.bottomLeft)};
}

QString sideText(const BorderSide& s) {
  if (s.style == BorderStyle::none) return "none";
  return QString("%1 w=%2 align=%3").arg(QString::number(s.color.toARGB32(), 16)).arg(s.width).arg(s.strokeAlign);
}

QString radiusText(const BorderRadius& r) {
  return QString("%1,%2,%3,%4").arg(r.topLeft.x).arg(r.topRight.x).arg(r.bottomRight.x).arg(r.bottomLeft.x);
}

// Strokes the outline `pathAt(rect, radius)` with its centre line `side.strokeOffset()` outside the edge.
template <class PathFn>
void strokeSide(Canvas& c, const BorderSide& side, const Rect& r, const BorderRadius& radius, PathFn pathAt) {
  // A line without style or with zero alpha draws nothing, whatever its width.
  if (side.style == BorderStyle::none || side.color.a <= 0) return;
  if (side.width <= 0) return c.drawPath(pathAt(r, radius), Paint::stroke(side.color, 0));  // a hairline on the edge
  // The rectangle and radii move by the same shift, so the stroke keeps an even distance from the
  // edge round the corners: with a shift of 1, radius 8 becomes 9.
  double shift = side.strokeOffset();
  c.drawPath(pathAt(r.inflate(shift), grow(radius, shift)), Paint::stroke(side.color, side.width));
}

}  // namespace

// The fill runs to the shape's edge, not to the inner path, so it also lies under whatever part of
// the line falls inside.
void ShapeBorder::paintInterior(Canvas& c, const Rect& r, const Paint& paint) const { c.drawPath(outerPath(r), paint); }

ShapeBorderPtr ShapeBorder::lerp(const ShapeBorderPtr& a, const ShapeBorderPtr& b, double t) {
  // Also catches two nulls, so past this line at most one of the pair is null and the next two can
  // use the other.
  if (sameShape(a, b)) return a;
  if (!a) return b->scale(t);
  // Runs before the end checks, so with one side missing `t` reaches scale() unclamped. At t =
  // 0.25 a vanishing border is drawn at scale 0.75.
  if (!b) return a->scale(1 - t);
  if (t <= 0) return a;
  if (t >= 1) return b;
  // Only `a` is asked to blend. Null means it cannot mix with this kind of `b`, and the result
  // then jumps from `a` to `b` at t = 0.5.
  if (auto r = a->lerpTo(*b, t)) return r;
  return t < 0.5 ? a : b;
}

bool sameShape(const ShapeBorderPtr& a, const ShapeBorderPtr& b) {
  // The pointer test settles two nulls and a shared object without a virtual call.
  if (a == b) return true;
  return a && b && a->equals(*b);
}

// Rounded rectangle.
QPainterPath RoundedRectangleBorder::outerPath(const Rect& r) const { return rrectPath({r, radius}); }
QPainterPath RoundedRectangleBorder::innerPath(const Rect& r) const {
  double in = side.strokeInset();
  // With an inset of 3 a corner of radius 8 becomes 5, while one of radius 2 becomes square.
  return rrectPath({r.deflate(in), grow(radius, -in)});
}
void RoundedRectangleBorder::paint(Canvas& c, const Rect& r) const {
  strokeSide(c, side, r, radius, [](const Rect& rr, const BorderRadius& br) { return rrectPath({rr, br}); });
}
ShapeBorderPtr RoundedRectangleBorder::scale(double t) const {
  return std::make_shared<RoundedRectangleBorder>(side.scale(t), scaled(radius, t));
}
// The fields are const, so a changed side needs a new border that carries the radius over.
ShapeBorderPtr RoundedRectangleBorder::withSide(BorderSide s) const { return std::make_shared<RoundedRectangleBorder>(s, radius); }
bool RoundedRectangleBorder::equals(const ShapeBorder& o) const {
  // The cast fails for another kind, so a superellipse with the same side and radius is not equal
  // to this.
  auto* x = dynamic_cast<const RoundedRectangleBorder*>(&o);
  return x && x->side == side && x->radius == radius;
}
QString RoundedRectangleBorder::describe() const {
  return QString("RoundedRectangleBorder(%1; %2)").arg(sideText(side), radiusText(radius));
}
ShapeBorderPtr RoundedRectangleBorder::lerpTo(const ShapeBorder& b, double t) const {
  auto* x = dynamic_cast<const RoundedRectangleBorder*>(&b);
  if (!x) return nullptr;
  return std::make_shared<RoundedRectangleBorder>(BorderSide::lerp(side, x->side, t), BorderRadius::lerp(radius, x->radius, t));
}

// Rounded superellipse.
QPainterPath RoundedSuperellipseBorder::outerPath(const Rect& r) const { return superellipsePath({r, radius}); }
QPainterPath RoundedSuperellipseBorder::innerPath(const Rect& r) const {
  // The inset outline comes from RSuperellipse::deflate instead of grow().
  return superellipsePath(RSuperellipse{r, radius}.deflate(side.strokeInset()));
}
void RoundedSuperellipseBorder::paint(Canvas& c, const Rect& r) const {
  strokeSide(c, side, r, radius, [](const Rect& rr, const BorderRadius& br) { return superellipsePath({rr, br}); });
}
ShapeBorderPtr RoundedSuperellipseBorder::scale(double t) const {
  return std::make_shared<RoundedSuperellipseBorder>(side.scale(t), scaled(radius, t));
}
ShapeBorderPtr RoundedSuperellipseBorder::withSide(BorderSide s) const {
  return std::make_shared<RoundedSuperellipseBorder>(s, radius);
}
bool RoundedSuperellipseBorder::equals(const ShapeBorder& o) const {
  auto* x = dynamic_cast<const RoundedSuperellipseBorder*>(&o);
  return x && x->side == side && x->radius == radius;
}
QString RoundedSuperellipseBorder::describe() const {
  return QString("RoundedSuperellipseBorder(%1; %2)").arg(sideText(side), radiusText(radius));
}
ShapeBorderPtr RoundedSuperellipseBorder::lerpTo(const ShapeBorder& b, double t) const {
  auto* x = dynamic_cast<const RoundedSuperellipseBorder*>(&b);
  if (!x) return nullptr;
  return std::make_shared<RoundedSuperellipseBorder>(BorderSide::lerp(side, x->side, t), BorderRadius::lerp(radius, x->radius, t));
}

// Circle.
namespace {
QPainterPath circleIn(const Rect& r, double inset) {
  // Half the shorter side less the inset, and a negative inset enlarges the circle. In a 100 by 60
  // box at the origin an inset of 4 gives radius 26 round (50, 30); an inset of 30 or more leaves
  // radius 0.
  double rad = std::max(0.0, std::min(r.width(), r.height()) / 2 - inset);
  Offset c = r.center();
  QPainterPath p;
  p.addEllipse(QRectF(c.dx - rad, c.dy - rad, 2 * rad, 2 * rad));
  return p;
}
}  // namespace

QPainterPath CircleBorder::outerPath(const Rect& r) const { return circleIn(r, 0); }
QPainterPath CircleBorder::innerPath(const Rect& r) const { return circleIn(r, side.strokeInset()); }
void CircleBorder::paint(Canvas& c, const Rect& r) const {
  if (side.style == BorderStyle::none || side.color.a <= 0) return;
  if (side.width <= 0) return c.drawPath(circleIn(r, 0), Paint::stroke(side.color, 0));
  // strokeOffset() counts outward but circleIn takes an inward inset, hence the minus sign.
  c.drawPath(circleIn(r, -side.strokeOffset()), Paint::stroke(side.color, side.width));
}
// Only the line scales, since the circle's size comes from the rectangle it is painted in.
ShapeBorderPtr CircleBorder::scale(double t) const { return std::make_shared<CircleBorder>(side.scale(t)); }
ShapeBorderPtr CircleBorder::withSide(BorderSide s) const { return std::make_shared<CircleBorder>(s); }
bool CircleBorder::equals(const ShapeBorder& o) const {
  auto* x = dynamic_cast<const CircleBorder*>(&o);
  return x && x->side == side;
}
QString CircleBorder::describe() const { return QString("CircleBorder(%1)").arg(sideText(side)); }
ShapeBorderPtr CircleBorder::lerpTo(const ShapeBorder& b, double t) const {
  auto* x = dynamic_cast<const CircleBorder*>(&b);
  if (!x) return nullptr;
  return std::make_shared<CircleBorder>(BorderSide::lerp(side, x->side, t));
}

ShapeDecoration ShapeDecoration::lerp(const ShapeDecoration& a, const ShapeDecoration& b, double t) {
  // Gradient and shadows are not blended: they come whole from `a` before t = 0.5 and from `b`
  // from there on. The shape is replaced below.
  ShapeDecoration r = t < 0.5 ? a : b;
  if (a.color || b.color) {
    Color ca = a.color.value_or(b.color->withOpacity(0)), cb = b.color.value_or(a.color->withOpacity(0));
    r.color = Color::lerp(ca, cb, t);
  }
  r.shape = ShapeBorder::lerp(a.shape, b.shape, t);
  return r;
}

void paintShapeDecoration(Canvas& c, const ShapeDecoration& d, const Rect& r) {
  ShapeBorderPtr shape = d.shape ? d.shape : std::make_shared<RoundedRectangleBorder>();
  QPainterPath outer = shape->outerPath(r);
  // Shadows go first so that the fill and line cover them.
  for (auto& s : d.shadows) c.drawBoxShadow(outer, s.color, s.offset, s.blurRadius, s.spreadRadius);
  if (d.gradient) {
    Paint p;
    p.shader = d.gradient;
    c.save();
    // The gradient is painted with the box's corner as origin. For a box at (30, 40) the canvas
    // moves by that much and the rectangle shifts back to (0, 0), so the shape lands on the same
    // pixels.
    c.translate(r.left, r.top);
    shape->paintInterior(c, r.shift({-r.left, -r.top}), p);
    c.restore();
  } else if (d.color && !d.color->isTransparent()) {
    // Reached only without a gradient, which takes the place of the colour when both are set.
    shape->paintInterior(c, r, Paint::fill(*d.color));
  }
  // Drawn last, over the fill, and after restore() because `r` is in the caller's coordinates.
  shape->paint(c, r);
}

}  // namespace tk
