#pragma once
// The kit's vector icons: shapes on a 24-unit grid, each a line, a body or a detail mark.
#include "platform/toolkit/foundation/geometry.h"

#include <QPainterPath>
#include <QString>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tessel {

// A line thickens with the fill, a body fills from the outline in, a detail is drawn on a body
// when outlined and cut out of it when solid.
enum class GlyphRole { line, body, detail };

// One shape of a glyph, in grid units (0..24 on both axes). Immutable.
class GlyphShape {
 public:
  GlyphShape(GlyphRole role, bool filled) : role(role), filled(filled) {}
  virtual ~GlyphShape() = default;
  virtual QPainterPath path() const = 0;
  // The outline of path() stroked at `width` with round caps and joins, to be filled: kept for
  // the last few widths, since stroking is most of what drawing a glyph costs.
  QPainterPath outline(double width) const;
  // The bounds of path(), worked out once.
  QRectF bounds() const;
  const GlyphRole role;
  const bool filled;  // filled rather than stroked

 private:
  mutable std::once_flag boundsOnce_;
  mutable QRectF bounds_;
  mutable std::mutex outlineMutex_;
  mutable std::vector<std::pair<double, QPainterPath>> outlines_;
};
using GlyphShapePtr = std::shared_ptr<const GlyphShape>;

class GlyphCircle : public GlyphShape {
 public:
  GlyphCircle(double cx, double cy, double radius, GlyphRole role = GlyphRole::line, bool filled = false)
      : GlyphShape(role, filled), cx(cx), cy(cy), radius(radius) {}
  QPainterPath path() const override;
  const double cx, cy, radius;
};

// An arc of a circle; angles in radians, clockwise from the positive x axis.
class GlyphArc : public GlyphShape {
 public:
  GlyphArc(double cx, double cy, double radius, double start, double sweep, GlyphRole role = GlyphRole::line)
      : GlyphShape(role, false), cx(cx), cy(cy), radius(radius), start(start), sweep(sweep) {}
  QPainterPath path() const override;
  const double cx, cy, radius, start, sweep;
};

// A rounded superellipse of a rectangle.
class GlyphBox : public GlyphShape {
 public:
  GlyphBox(tk::Rect rect, double radius, GlyphRole role = GlyphRole::body, bool filled = false)
      : GlyphShape(role, filled), rect(rect), radius(radius) {}
  QPainterPath path() const override;
  const tk::Rect rect;
  const double radius;
};

// The oval inscribed in a rectangle.
class GlyphOval : public GlyphShape {
 public:
  GlyphOval(tk::Rect rect, GlyphRole role = GlyphRole::body, bool filled = false) : GlyphShape(role, filled), rect(rect) {}
  QPainterPath path() const override;
  const tk::Rect rect;
};

// A connector that stops `gap` + 1.8 short of both of its points.
class GlyphLink : public GlyphShape {
 public:
  GlyphLink(tk::Offset from, tk::Offset to, double gap = 0, GlyphRole role = GlyphRole::line)
      : GlyphShape(role, false), from(from), to(to), gap(gap) {}
  QPainterPath path() const override;
  const tk::Offset from, to;
  const double gap;
};

// SVG path data, parsed on first use and kept with the object. Bad data throws ks::FormatError.
class GlyphPath : public GlyphShape {
 public:
  explicit GlyphPath(QString data, GlyphRole role = GlyphRole::line, bool filled = false)
      : GlyphShape(role, filled), data(std::move(data)) {}
  QPainterPath path() const override;
  const QString data;
  // How many path texts were parsed in this process (each object at most once).
  static int parseCount();

 private:
  mutable std::once_flag parsed_;
  mutable QPainterPath path_;
};

// A vertex of a polyline: its corner is rounded from `corner` away along both segments (0: sharp).
struct GlyphVertex {
  double x = 0, y = 0, corner = 0;
  tk::Offset offset() const { return {x, y}; }
  bool operator==(const GlyphVertex&) const = default;
};

// Straight segments with rounded corners; the ends of an open polyline stay sharp.
class GlyphPolyline : public GlyphShape {
 public:
  GlyphPolyline(std::vector<GlyphVertex> vertices, bool closed, GlyphRole role = GlyphRole::line, bool filled = false)
      : GlyphShape(role, filled), vertices(std::move(vertices)), closed(closed) {}
  QPainterPath path() const override;
  const std::vector<GlyphVertex> vertices;
  const bool closed;
};

// A vector icon: its shapes in paint order; `mirrored` flips it in right-to-left text.
class Glyph {
 public:
  Glyph(std::vector<GlyphShapePtr> shapes, bool mirrored = false) : shapes(std::move(shapes)), mirrored(mirrored) {}
  const std::vector<GlyphShapePtr> shapes;
  const bool mirrored;
  bool hasDetail() const;
  // Two glyphs are the same icon when they draw the same shapes in the same order.
  friend bool operator==(const Glyph& a, const Glyph& b);
  size_t hashCode() const;
};
using GlyphPtr = std::shared_ptr<const Glyph>;

// A glyph of SVG path data on the 24-unit grid: `lines` stroked, then `solid` filled.
GlyphPtr pathGlyph(std::initializer_list<const char*> lines, std::initializer_list<const char*> solid = {});

}  // namespace tessel
