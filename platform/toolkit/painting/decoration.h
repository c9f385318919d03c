#pragma once
// Box decorations: colour, gradient, corners, shape, border and shadows.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/paint.h"
#include <QPainterPath>
#include <optional>
#include <vector>

namespace tk {

class Canvas;

// The outline a decoration fills.
enum class BoxShape { rectangle, circle, superellipse };

// A border line.
struct BorderSide {
  Color color = colors::black;
  double width = 1.0;        // 0: a hairline
  double strokeAlign = -1;   // -1 inside, 0 centre, 1 outside
  bool operator==(const BorderSide&) const = default;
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
