#pragma once
// Box decorations: colour, gradient, corners, shape, border and shadows.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/paint.h"
#include <QPainterPath>
#include <algorithm>
#include <optional>
#include <vector>

namespace tk {

class Canvas;

// The outline a decoration fills.
enum class BoxShape { rectangle, circle, superellipse };

// Whether a border line is drawn.
enum class BorderStyle { none, solid };

// A border line.
struct BorderSide {
  Color color = colors::black;
  double width = 1.0;        // 0: a hairline
  double strokeAlign = -1;   // -1 inside, 0 centre, 1 outside; beyond 1 stands off the edge
  BorderStyle style = BorderStyle::solid;
  bool operator==(const BorderSide&) const = default;
  // No line: width 0, style none.
  static BorderSide none() { return {colors::black, 0, -1, BorderStyle::none}; }
  // How far the line reaches inside and outside the edge; 0 both for no line.
  double strokeInset() const { return style == BorderStyle::none ? 0 : width * (1 - strokeAlign) / 2; }
  double strokeOutset() const { return style == BorderStyle::none ? 0 : width * (1 + strokeAlign) / 2; }
  // Where the stroke's centre line lies, outward from the edge.
  double strokeOffset() const { return width * strokeAlign / 2; }
  BorderSide scale(double t) const { return {color, std::max(0.0, width * t), strokeAlign, t <= 0 ? BorderStyle::none : style}; }
  // A side of style none takes part as a transparent line of its width.
  static BorderSide lerp(const BorderSide& a, const BorderSide& b, double t);
};

// A shadow cast by a box's outline.
struct BoxShadow {
  Color color{0.25, 0, 0, 0};
  Offset offset;
  double blurRadius = 0;
  double spreadRadius = 0;
  bool operator==(const BoxShadow&) const = default;
};

// What a decorated box paints: shadows, then the colour or gradient in its shape, then the border.
struct BoxDecoration {
  std::optional<Color> color;
  Shader gradient;
  BorderRadius borderRadius;
  BoxShape shape = BoxShape::rectangle;
  std::optional<BorderSide> border;
  std::vector<BoxShadow> boxShadow;
  bool operator==(const BoxDecoration& o) const {
    return color == o.color && gradient == o.gradient && borderRadius == o.borderRadius && shape == o.shape &&
           border == o.border && boxShadow == o.boxShadow;
  }
  QPainterPath outerPath(const Rect& r) const;
  bool hitTest(Size s, Offset p) const;
  static BoxDecoration lerp(const BoxDecoration& a, const BoxDecoration& b, double t);
};

// Paints `d` over the rectangle `r`.
void paintDecoration(Canvas& c, const BoxDecoration& d, const Rect& r);

}  // namespace tk
