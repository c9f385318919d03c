/*
 * Makes superellipse borders and paints rounded polygons as badges. A badge fetches its polygon's
 * unit path from a cache that outlives it and hands the path to a painter, which maps the unit
 * square onto its box, fills the path and, given a side, outlines it.
 */
#include "tessel_ui/surfaces/shape.h"

namespace tessel::AppShape {

std::shared_ptr<const tk::RoundedSuperellipseBorder> of(const tk::BorderRadius& radius) {
  return std::make_shared<const tk::RoundedSuperellipseBorder>(tk::BorderSide::none(), radius);
}

std::shared_ptr<const tk::RoundedSuperellipseBorder> all(double radius) { return of(AppRadius::all(radius)); }

}  // namespace tessel::AppShape

#include "platform/toolkit/painting/canvas.h"
#include "tessel_ui/surfaces/shape_stroke.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_paint.h"

#include <map>

namespace tessel {

QPainterPath shapePathOf(const RoundedPolygonPtr& shape) {
  static std::map<const RoundedPolygon*, std::pair<std::weak_ptr<const RoundedPolygon>, QPainterPath>> cache;
  auto it = cache.find(shape.get());
  // A new polygon can get the address of a dead one. The dead entry's weak pointer then locks to
  // null, which differs from the live shape, so the stale path is not returned.
  if (it != cache.end() && it->second.first.lock() == shape) return it->second.second;
  // Drop entries whose polygon has gone before adding one.
  std::erase_if(cache, [](const auto& e) { return e.second.first.expired(); });
  QPainterPath p = shape->toPath();
  cache[shape.get()] = {shape, p};
  return p;
}

namespace {

class ShapePainter : public tk::CustomPainter {
 public:
  ShapePainter(QPainterPath path, const RoundedPolygon* polygon, Color color, double rotation, std::optional<tk::BorderSide> side)
      : path(std::move(path)), polygon(polygon), color(color), rotation(rotation), side(side) {}
  void paint(tk::Canvas& c, tk::Size size) override {
    if (size.width <= 0 || size.height <= 0) return;
    c.save();
    // The path meets these steps in reverse: centred on the origin, scaled to pixels, turned, then
    // moved to the box's centre.
    c.translate(size.width / 2, size.height / 2);
    c.rotate(rotation);
    c.scale(size.width, size.height);
    c.translate(-0.5, -0.5);
    c.drawPath(path, tk::Paint::fill(color));
    if (side) strokeUnitShape(c, path, *side, size.width);
    c.restore();
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const ShapePainter*>(&old);
    // The polygon's address stands for its path, which spares comparing outlines; it is not
    // dereferenced here or in paint.
    return !o || o->polygon != polygon || !(o->color == color) || o->rotation != rotation || o->side != side;
  }
  QPainterPath path;
  const RoundedPolygon* polygon;
  Color color;
  double rotation;
  std::optional<tk::BorderSide> side;
};

}  // namespace

tk::ViewPtr ShapeBadge::build(tk::BuildContext&) const {
  auto painter = std::make_shared<ShapePainter>(shapePathOf(shape), shape.get(), color, rotation, side);
  return tk::mk<tk::CustomPaint>(painter, tk::mk<tk::SizedBox>(size, size, child ? tk::ViewPtr(tk::mk<tk::Center>(child)) : nullptr));
}

}  // namespace tessel
