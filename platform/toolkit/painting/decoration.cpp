/*
 * Turns a decoration into an outline and paints it on a canvas in layers. One outline serves the
 * shadows, the fill and a zero-width border, and hit testing derives its area from the same shape
 * and radii. A wider border gets a second outline, moved to the stroke's centre line.
 * Interpolation blends colours, radii and borders, while the remaining parts switch over halfway.
 */
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/picture.h"
#include "platform/toolkit/painting/shapes.h"
#include <QPainterPath>
#include <algorithm>

namespace tk {

QPainterPath BoxDecoration::outerPath(const Rect& r) const {
  QPainterPath p;
  switch (shape) {
    case BoxShape::circle: {
      // The shorter side sets the diameter: a 40x20 box gets a circle 20 wide at its centre.
      double d = std::min(r.width(), r.height());
      Offset c = r.center();
      p.addEllipse(c.qt(), d / 2, d / 2);
      return p;
    }
    case BoxShape::superellipse: return superellipsePath({r, borderRadius});
    default: return rrectPath({r, borderRadius});
  }
}

bool BoxDecoration::hitTest(Size s, Offset p) const {
  Rect r = Rect::fromOffsetSize({}, s);
  if (shape == BoxShape::rectangle && borderRadius.isZero()) return r.contains(p);
  return outerPath(r).contains(p.qt());
}

BoxDecoration BoxDecoration::lerp(const BoxDecoration& a, const BoxDecoration& b, double t) {
  // Supplies whatever is not blended below, namely the shape, the gradient, the shadows and a
  // border that only one side has, so these jump at t = 0.5.
  BoxDecoration r = t < 0.5 ? a : b;
  // A missing colour is taken as the other side's at zero opacity, so the fill fades in or out in
  // its own hue.
  if (a.color || b.color) r.color = Color::lerp(a.color.value_or(b.color->withOpacity(0)), b.color.value_or(a.color->withOpacity(0)), t);
  r.borderRadius = BorderRadius::lerp(a.borderRadius, b.borderRadius, t);
  if (a.border && b.border) {
    r.border = BorderSide{Color::lerp(a.border->color, b.border->color, t), lerpDouble(a.border->width, b.border->width, t),
                          lerpDouble(a.border->strokeAlign, b.border->strokeAlign, t)};
  }
  return r;
}

BorderSide BorderSide::lerp(const BorderSide& a, const BorderSide& b, double t) {
  // The ends come back unchanged, which keeps a style of none there; in between, the line is solid
  // unless both sides have none.
  if (t <= 0) return a;
  if (t >= 1) return b;
  if (a.style == BorderStyle::none && b.style == BorderStyle::none) return a;
  auto colorOf = [](const BorderSide& s) { return s.style == BorderStyle::none ? s.color.withOpacity(0) : s.color; };
  return {Color::lerp(colorOf(a), colorOf(b), t), lerpDouble(a.width, b.width, t), lerpDouble(a.strokeAlign, b.strokeAlign, t),
          BorderStyle::solid};
}

void paintDecoration(Canvas& c, const BoxDecoration& d, const Rect& r) {
  QPainterPath shape = d.outerPath(r);
  for (auto& s : d.boxShadow) c.drawBoxShadow(shape, s.color, s.offset, s.blurRadius, s.spreadRadius);
  if (d.gradient) {
    Paint p;
    p.shader = d.gradient;
    c.save();
    // Moves the origin to the box's corner and the path back by as much, so the outline stays in
    // place while the gradient is drawn relative to the box.
    c.translate(r.left, r.top);
    c.drawPath(shape.translated(-r.left, -r.top), p);
    c.restore();
  } else if (d.color && !d.color->isTransparent()) {
    if (d.shape == BoxShape::rectangle && d.borderRadius.isZero()) c.drawRect(r, Paint::fill(*d.color));
    else c.drawPath(shape, Paint::fill(*d.color));
  }
  if (d.border && d.border->style != BorderStyle::none && d.border->color.a > 0) {
    const auto& b = *d.border;
    if (b.width <= 0) {
      c.drawPath(shape, Paint::stroke(b.color, 0));
    } else {
      // The stroke's centre line sits strokeAlign half-widths outside the edge.
      double shift = b.width / 2 * b.strokeAlign;
      // A width of 4 aligned at -1 shifts by -2: the box shrinks by 2 on each side and a radius of
      // 8 becomes 6, so the stroke's outer edge follows the original outline.
      Rect rr = r.inflate(shift);
      BoxDecoration grown = d;
      auto g = [shift](Radius x) { return Radius(std::max(0.0, x.x + shift), std::max(0.0, x.y + shift)); };
      grown.borderRadius = {g(d.borderRadius.topLeft), g(d.borderRadius.topRight), g(d.borderRadius.bottomRight), g(d.borderRadius.bottomLeft)};
      c.drawPath(grown.outerPath(rr), Paint::stroke(b.color, b.width));
    }
  }
}

}  // namespace tk
