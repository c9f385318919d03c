#pragma once
// Shape borders: outlines with a border side that give outer and inner paths, paint their
// interior and their line, scale and interpolate.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/paint.h"
#include <QPainterPath>
#include <QString>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace tk {

class Canvas;
class ShapeBorder;

// Shape borders are immutable and shared.
using ShapeBorderPtr = std::shared_ptr<const ShapeBorder>;

// An outline of a rectangle: its outer path (the shape's edge), its inner path (inside the line),
// the interior fill and the line itself. Compared by value through `equals`.
class ShapeBorder : public std::enable_shared_from_this<ShapeBorder> {
 public:
  virtual ~ShapeBorder() = default;
  // The space the line takes inside the edge, on each side.
  virtual EdgeInsets dimensions() const = 0;
  virtual QPainterPath outerPath(const Rect& r) const = 0;
  virtual QPainterPath innerPath(const Rect& r) const = 0;
  // Fills the outer path with `paint`.
  virtual void paintInterior(Canvas& c, const Rect& r, const Paint& paint) const;
  // Draws the line.
  virtual void paint(Canvas& c, const Rect& r) const = 0;
  // The line and the geometry scaled by `t` (an entrance from nothing at 0).
  virtual ShapeBorderPtr scale(double t) const = 0;
  virtual bool equals(const ShapeBorder& o) const = 0;
  virtual QString describe() const = 0;
  // The step between this and `b` at `t`, or null when these kinds do not blend.
  virtual ShapeBorderPtr lerpTo(const ShapeBorder& b, double t) const { return nullptr; }
  // Between `a` and `b`: through their own blend, through scaling when one is missing, else
  // switching halfway.
  static ShapeBorderPtr lerp(const ShapeBorderPtr& a, const ShapeBorderPtr& b, double t);
  bool operator==(const ShapeBorder& o) const { return equals(o); }
};

// Two shared borders are equal when both are null or equal by value.
bool sameShape(const ShapeBorderPtr& a, const ShapeBorderPtr& b);

// A shape border whose line is one border side.
class OutlinedBorder : public ShapeBorder {
 public:
  explicit OutlinedBorder(BorderSide side) : side(side) {}
  EdgeInsets dimensions() const override { return EdgeInsets::all(std::max(0.0, side.strokeInset())); }
  virtual ShapeBorderPtr withSide(BorderSide s) const = 0;
  const BorderSide side;
};

// A rectangle with elliptical corners.
class RoundedRectangleBorder : public OutlinedBorder {
 public:
  explicit RoundedRectangleBorder(BorderSide side = BorderSide::none(), BorderRadius radius = {})
      : OutlinedBorder(side), radius(radius) {}
  QPainterPath outerPath(const Rect& r) const override;
  QPainterPath innerPath(const Rect& r) const override;
  void paint(Canvas& c, const Rect& r) const override;
  ShapeBorderPtr scale(double t) const override;
  ShapeBorderPtr withSide(BorderSide s) const override;
  bool equals(const ShapeBorder& o) const override;
  QString describe() const override;
  ShapeBorderPtr lerpTo(const ShapeBorder& b, double t) const override;
  const BorderRadius radius;
};

// The continuous-curvature rounded rectangle (rounded superellipse), the kit's standard outline.
class RoundedSuperellipseBorder : public OutlinedBorder {
 public:
  explicit RoundedSuperellipseBorder(BorderSide side = BorderSide::none(), BorderRadius radius = {})
      : OutlinedBorder(side), radius(radius) {}
  QPainterPath outerPath(const Rect& r) const override;
  QPainterPath innerPath(const Rect& r) const override;
  void paint(Canvas& c, const Rect& r) const override;
  ShapeBorderPtr scale(double t) const override;
  ShapeBorderPtr withSide(BorderSide s) const override;
  bool equals(const ShapeBorder& o) const override;
  QString describe() const override;
  ShapeBorderPtr lerpTo(const ShapeBorder& b, double t) const override;
  const BorderRadius radius;
};

// The largest circle centred in the rectangle.
class CircleBorder : public OutlinedBorder {
 public:
  explicit CircleBorder(BorderSide side = BorderSide::none()) : OutlinedBorder(side) {}
  QPainterPath outerPath(const Rect& r) const override;
  QPainterPath innerPath(const Rect& r) const override;
  void paint(Canvas& c, const Rect& r) const override;
  ShapeBorderPtr scale(double t) const override;
  ShapeBorderPtr withSide(BorderSide s) const override;
  bool equals(const ShapeBorder& o) const override;
  QString describe() const override;
  ShapeBorderPtr lerpTo(const ShapeBorder& b, double t) const override;
};

// What a shape-decorated box paints: shadows, then the colour or gradient in the shape, then the
// shape's line.
struct ShapeDecoration {
  std::optional<Color> color;
  Shader gradient;
  std::vector<BoxShadow> shadows;
  ShapeBorderPtr shape;
  bool operator==(const ShapeDecoration& o) const {
    return color == o.color && gradient == o.gradient && shadows == o.shadows && sameShape(shape, o.shape);
  }
  static ShapeDecoration lerp(const ShapeDecoration& a, const ShapeDecoration& b, double t);
};

// Paints `d` over `r`.
void paintShapeDecoration(Canvas& c, const ShapeDecoration& d, const Rect& r);

}  // namespace tk
