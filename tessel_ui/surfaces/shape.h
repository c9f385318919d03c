#pragma once
// The kit's corner shape: a rounded superellipse without a border side.
#include "platform/toolkit/painting/shape_border.h"

#include <memory>

namespace tessel {

namespace AppRadius {
// A border radius with one circular radius on all four corners.
inline tk::BorderRadius all(double r) { return tk::BorderRadius::circular(r); }
// Circular corners: `top` on both top corners, `bottom` on both bottom corners.
inline tk::BorderRadius vertical(double top, double bottom) {
  tk::BorderRadius r = tk::BorderRadius::circular(top);
  r.bottomLeft = r.bottomRight = tk::Radius::circular(bottom);
  return r;
}
}  // namespace AppRadius

namespace AppShape {
// The kit's outline with these corner radii.
std::shared_ptr<const tk::RoundedSuperellipseBorder> of(const tk::BorderRadius& radius);
// The same with one radius on all corners.
std::shared_ptr<const tk::RoundedSuperellipseBorder> all(double radius);
// The same with `top` on the top corners and `bottom` on the bottom ones.
inline std::shared_ptr<const tk::RoundedSuperellipseBorder> vertical(double top, double bottom) {
  return of(AppRadius::vertical(top, bottom));
}
}  // namespace AppShape

}  // namespace tessel

#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/surfaces/shapes/shapes.h"
#include "tessel_ui/theme/color_scheme.h"

#include <QPainterPath>
#include <optional>

namespace tessel {

// The unit path of a polygon, made once per polygon object while it lives.
QPainterPath shapePathOf(const RoundedPolygonPtr& shape);

// A rounded polygon painted as a filled, optionally outlined and turned square badge of `size`,
// with its child centred on it. Shares the polygon.
class ShapeBadge : public tk::StatelessView {
 public:
  ShapeBadge(RoundedPolygonPtr shape, Color color, double size) : shape(std::move(shape)), color(color), size(size) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  RoundedPolygonPtr shape;
  Color color;
  double size;
  double rotation = 0;  // radians, clockwise about the centre
  std::optional<tk::BorderSide> side;
  tk::ViewPtr child;
};

}  // namespace tessel
