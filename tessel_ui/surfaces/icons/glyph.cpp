/*
 * Builds Qt paths from glyph shapes and keeps the costly results. Each kind of shape supplies its
 * geometry through path(), from which the base class derives the stroked outline and the bounds.
 * Kept results sit in mutable members behind a once flag or a mutex, because the shapes are shared
 * as const objects. Equality and hashing of whole glyphs work on the same paths.
 */
#include "tessel_ui/surfaces/icons/glyph.h"

#include <QPainterPathStroker>

#include "platform/toolkit/painting/shapes.h"

#include <atomic>
#include <cmath>

namespace tessel {

namespace {

// Counts over all objects, whose parsing may happen on different threads, hence atomic.
std::atomic<int> gParses{0};

// A zero vector stays zero instead of dividing by zero, so coinciding points yield no NaN
// coordinates.
tk::Offset unit(tk::Offset v) {
  const double d = std::hypot(v.dx, v.dy);
  return d > 0 ? tk::Offset{v.dx / d, v.dy / d} : tk::Offset{0, 0};
}

QPointF qp(tk::Offset o) { return {o.dx, o.dy}; }

// Where the rounding of vertex i begins and ends: never more than half of either segment.
std::pair<tk::Offset, tk::Offset> cornerOf(const std::vector<GlyphVertex>& v, size_t i) {
  const size_t n = v.size();
  // The indices wrap, so vertex 0 of a closed outline has the last vertex as its neighbour. For an
  // open one only inner vertices are passed in.
  const tk::Offset p = v[i].offset(), a = v[(i + n - 1) % n].offset(), b = v[(i + 1) % n].offset();
  const double r = v[i].corner;
  const tk::Offset toA = a - p, toB = b - p;
  const double la = std::hypot(toA.dx, toA.dy), lb = std::hypot(toB.dx, toB.dy);
  const tk::Offset ua = unit(toA), ub = unit(toB);
  // With two vertices 4 apart and corners of 3, each gets 2: the roundings meet in the middle and
  // do not overlap.
  const double ra = std::min(r, la / 2), rb = std::min(r, lb / 2);
  return {p + tk::Offset{ua.dx * ra, ua.dy * ra}, p + tk::Offset{ub.dx * rb, ub.dy * rb}};
}

}  // namespace

QPainterPath GlyphCircle::path() const {
  QPainterPath p;
  p.addEllipse(QRectF(cx - radius, cy - radius, 2 * radius, 2 * radius));
  return p;
}

QPainterPath GlyphArc::path() const {
  QPainterPath p;
  const QRectF r(cx - radius, cy - radius, 2 * radius, 2 * radius);
  // Qt counts degrees anticlockwise; the grid's y axis points down.
  p.arcMoveTo(r, -start * 180 / M_PI);
  // A start of 0 and a sweep of pi / 2 become 0 and -90 degrees, running from the right of the
  // circle to its bottom. Without the arcMoveTo before it, arcTo would add a line from the origin.
  p.arcTo(r, -start * 180 / M_PI, -sweep * 180 / M_PI);
  return p;
}

QPainterPath GlyphBox::path() const {
  return tk::superellipsePath(tk::RSuperellipse{rect, tk::BorderRadius::circular(radius)});
}

QPainterPath GlyphOval::path() const {
  QPainterPath p;
  p.addEllipse(QRectF(rect.left, rect.top, rect.width(), rect.height()));
  return p;
}

QPainterPath GlyphLink::path() const {
  const tk::Offset u = unit(to - from);
  // With a gap of 0, a link from (4, 12) to (20, 12) is drawn from x = 5.8 to x = 18.2.
  const double cut = gap + 1.8;
  QPainterPath p;
  p.moveTo(qp(from + tk::Offset{u.dx * cut, u.dy * cut}));
  p.lineTo(qp(to - tk::Offset{u.dx * cut, u.dy * cut}));
  return p;
}

QPainterPath GlyphShape::outline(double width) const {
  // Held while stroking too, so threads wanting the same width do not both do the work. A path()
  // override must therefore not call outline(), which would deadlock.
  std::lock_guard lock(outlineMutex_);
  for (const auto& [w, p] : outlines_)
    if (w == width) return p;
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  QPainterPath p = stroker.createStroke(path());
  constexpr size_t kKept = 4;
  // The oldest stroked width goes, not the least used: a hit does not reorder the list.
  if (outlines_.size() >= kKept) outlines_.erase(outlines_.begin());
  outlines_.emplace_back(width, p);
  return p;
}

QRectF GlyphShape::bounds() const {
  std::call_once(boundsOnce_, [this] { bounds_ = path().boundingRect(); });
  return bounds_;
}

QPainterPath GlyphPath::path() const {
  // If the parser throws, the once flag stays unset, so a later call tries again instead of
  // returning an empty path.
  std::call_once(parsed_, [this] {
    ++gParses;
    path_ = tk::parseSvgPath(data);
  });
  return path_;
}

int GlyphPath::parseCount() { return gParses.load(); }

QPainterPath GlyphPolyline::path() const {
  QPainterPath p;
  const size_t n = vertices.size();
  if (n == 0) return p;
  if (!closed) {
    p.moveTo(qp(vertices[0].offset()));
    // Only inner vertices are rounded. Two vertices skip the loop and give a plain line.
    for (size_t i = 1; i + 1 < n; ++i) {
      auto [entry, exit] = cornerOf(vertices, i);
      p.lineTo(qp(entry));
      p.quadTo(qp(vertices[i].offset()), qp(exit));
    }
    if (n > 1) p.lineTo(qp(vertices[n - 1].offset()));
    return p;
  }
  // Starts where the rounding of vertex 0 ends, so that the last turn of the loop, i = n, can draw
  // that rounding. A triangle visits its corners in the order 1, 2, 0.
  p.moveTo(qp(cornerOf(vertices, 0).second));
  for (size_t i = 1; i <= n; ++i) {
    const size_t c = i % n;
    auto [entry, exit] = cornerOf(vertices, c);
    p.lineTo(qp(entry));
    // The vertex is the control point of the curve. With a corner of 0, entry and exit both fall
    // on it and the corner stays sharp.
    p.quadTo(qp(vertices[c].offset()), qp(exit));
  }
  p.closeSubpath();
  return p;
}

bool Glyph::hasDetail() const {
  for (const auto& s : shapes)
    if (s->role == GlyphRole::detail) return true;
  return false;
}

bool operator==(const Glyph& a, const Glyph& b) {
  if (&a == &b) return true;
  if (a.mirrored != b.mirrored || a.shapes.size() != b.shapes.size()) return false;
  for (size_t i = 0; i < a.shapes.size(); ++i) {
    const GlyphShape& x = *a.shapes[i];
    const GlyphShape& y = *b.shapes[i];
    if (&x == &y) continue;
    // What counts is the drawn path, not the class: a circle and an oval of the same square, role
    // and filling are equal.
    if (x.role != y.role || x.filled != y.filled || x.path() != y.path()) return false;
  }
  return true;
}

size_t Glyph::hashCode() const {
  // The shapes' kinds and element counts: paths compare with a tolerance, so no coordinates.
  size_t h = std::hash<bool>{}(mirrored);
  auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  for (const auto& s : shapes) {
    mix(size_t(s->role) * 2 + size_t(s->filled));
    // Asking for the path here parses SVG data not used before, so hashing can throw as drawing
    // can.
    mix(size_t(s->path().elementCount()));
  }
  return h;
}

// Both groups get the line role, so the painter enlarges the solid shapes too as the fill grows.
// Nothing is parsed yet; bad data shows only when a path is first needed.
GlyphPtr pathGlyph(std::initializer_list<const char*> lines, std::initializer_list<const char*> solid) {
  std::vector<GlyphShapePtr> shapes;
  for (const char* p : lines) shapes.push_back(std::make_shared<GlyphPath>(QString::fromLatin1(p), GlyphRole::line, false));
  for (const char* p : solid) shapes.push_back(std::make_shared<GlyphPath>(QString::fromLatin1(p), GlyphRole::line, true));
  return std::make_shared<Glyph>(std::move(shapes));
}

}  // namespace tessel
