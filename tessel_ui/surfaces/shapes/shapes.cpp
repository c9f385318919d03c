/*
 * Builds rounded outlines from vertex lists and turns them into painter paths. Vertices become
 * corners that share out the length of their common sides and yield cubics; these form alternating
 * corner and edge features, which the private constructor flattens into one gapless chain.
 * Transforming goes back through that constructor, so features and chain stay in step. The presets
 * at the end run this pipeline once and keep the result in function-local statics.
 */
#include "tessel_ui/surfaces/shapes/shapes.h"

#include "platform/base/errors.h"

#include <algorithm>
#include <cmath>

namespace tessel {

namespace {

std::optional<Point> lineIntersection(Point p0, Point d0, Point p1, Point d1) {
  const Point r = d1.rotate90();
  const double den = d0.dot(r);
  if (std::abs(den) < kDistanceEpsilon) return std::nullopt;
  const double num = (p1 - p0).dot(r);
  // Also rejects nearly parallel lines whose crossing lies very far off. With den 1e-4 and num 20
  // the factor would be 200000; the limit here is 2e-4, so there is no result.
  if (std::abs(den) < kDistanceEpsilon * std::abs(num)) return std::nullopt;
  return p0 + d0 * (num / den);
}

// The rounding of one vertex while a polygon is built from vertices.
struct RoundedCorner {
  Point p0, p1, p2;
  Point d1, d2;
  // expectedRoundCut is the distance from the vertex, along either side, to where the full-radius
  // arc touches that side.
  double cornerRadius = 0, smoothing = 0, cosAngle = 0, sinAngle = 0, expectedRoundCut = 0;
  Point center;

  // A neighbour that coincides with the vertex leaves every number at 0, which getCubics turns
  // into a sharp corner instead of dividing by a zero length.
  RoundedCorner(Point a, Point b, Point c, CornerRounding r) : p0(a), p1(b), p2(c) {
    const Point v01 = p0 - p1, v21 = p2 - p1;
    const double l01 = v01.distance(), l21 = v21.distance();
    if (l01 > 0 && l21 > 0) {
      d1 = v01 / l01;
      d2 = v21 / l21;
      cornerRadius = r.radius;
      smoothing = r.smoothing;
      cosAngle = d1.dot(d2);
      // Rounding can push the cosine just past 1; the clamp keeps the root from becoming NaN.
      sinAngle = std::sqrt(std::max(0.0, 1 - cosAngle * cosAngle));
      // Equals radius / tan(half the corner's angle): a right angle with radius 0.28 cuts 0.28 off
      // each side. A nearly straight vertex or a needle-thin spike has a sine near 0 and stays
      // unrounded.
      expectedRoundCut = sinAngle > 1e-3 ? cornerRadius * (cosAngle + 1) / sinAngle : 0;
    }
  }
  double expectedCut() const { return (1 + smoothing) * expectedRoundCut; }

  double actualSmoothing(double allowedCut) const {
    if (allowedCut > expectedCut()) return smoothing;
    // Smoothing shrinks in proportion to the room beyond the round cut. Without smoothing both
    // expected cuts are equal, so the test above has already returned and this never divides by
    // zero.
    if (allowedCut > expectedRoundCut) return smoothing * (allowedCut - expectedRoundCut) / (expectedCut() - expectedRoundCut);
    return 0;
  }

  // One smoothing curve, running from the side towards the arc. At smooth 0 it collapses to the
  // touching point `own`; at smooth 1 it reaches the corner's bisector and leaves no arc on its
  // half.
  Cubic flanking(Point corner, Point sidePoint, Point own, Point other, Point arcCentre, double roundCut,
                 double smooth, double r) const {
    const Point sideDirection = (sidePoint - corner).getDirection();
    const Point curveStart = corner + sideDirection * roundCut * (1 + smooth);
    const Point p = interpolate(own, (own + other) / 2, smooth);
    const Point curveEnd = arcCentre + directionVector(p.x - arcCentre.x, p.y - arcCentre.y) * r;
    const Point tangent = (curveEnd - arcCentre).rotate90();
    // At smooth 0 the tangent runs along the side itself, so there is no crossing and `own` stands
    // in. Both control points lie on the side's line, which makes the curve leave the side without
    // a kink.
    const Point anchorEnd = lineIntersection(sidePoint, sideDirection, curveEnd, tangent).value_or(own);
    const Point anchorStart = (curveStart + anchorEnd * 2) / 3;
    return Cubic::fromPoints(curveStart, anchorStart, anchorEnd, curveEnd);
  }

  // Returns either one point cubic at the vertex or exactly three cubics: flank, arc, flank. The
  // polygon constructor relies on the count of three to recognise a rounded corner.
  std::vector<Cubic> getCubics(double allowedCut0, double allowedCut1) {
    const double allowedCut = std::min(allowedCut0, allowedCut1);
    if (expectedRoundCut < kDistanceEpsilon || allowedCut < kDistanceEpsilon || cornerRadius < kDistanceEpsilon) {
      center = p1;
      return {Cubic::straightLine(p1.x, p1.y, p1.x, p1.y)};
    }
    const double roundCut = std::min(allowedCut, expectedRoundCut);
    const double s0 = actualSmoothing(allowedCut0), s1 = actualSmoothing(allowedCut1);
    // The radius shrinks by the same ratio as the cut, which keeps the arc tangent to both sides.
    // The tighter side decides the radius, while each side keeps its own smoothing.
    const double r = cornerRadius * roundCut / expectedRoundCut;
    const double centerDistance = std::sqrt(r * r + roundCut * roundCut);
    center = p1 + ((d1 + d2) / 2).getDirection() * centerDistance;
    const Point i0 = p1 + d1 * roundCut, i2 = p1 + d2 * roundCut;
    const Cubic f0 = flanking(p1, p0, i0, i2, center, roundCut, s0, r);
    // Built from side to arc like the first flank, then reversed so that the three cubics run in
    // one direction.
    const Cubic f2 = flanking(p1, p2, i2, i0, center, roundCut, s1, r).reverse();
    return {f0, Cubic::circularArc(center.x, center.y, f0.anchor1X(), f0.anchor1Y(), f2.anchor0X(), f2.anchor0Y()), f2};
  }
};

std::vector<double> verticesFromNumVerts(int n, double radius, double cx, double cy) {
  std::vector<double> out;
  for (int j = 0; j < n; ++j) {
    const Point p = radialToCartesian(radius, 2 * M_PI * j / n) + Point{cx, cy};
    out.push_back(p.x);
    out.push_back(p.y);
  }
  return out;
}

// Outer and inner vertices alternate, each inner one half a step further: for n = 9 the angles are
// 0, 20, 40 degrees and so on, 18 vertices in all.
std::vector<double> starVertices(int n) {
  std::vector<double> out;
  for (int j = 0; j < n; ++j) {
    const Point o = radialToCartesian(1, 2 * (M_PI / n) * j), i = radialToCartesian(0.8, (2 * j + 1) * (M_PI / n));
    out.insert(out.end(), {o.x, o.y, i.x, i.y});
  }
  return out;
}

}  // namespace

// Starts the chain in the middle of the first corner's arc when that corner is rounded: second
// half of the arc, its last flank, all other features, its first flank, first half of the arc. The
// features keep their own order.
RoundedPolygon::RoundedPolygon(std::vector<FeaturePtr> features, Point center)
    : features_(std::move(features)), center_(center) {
  std::vector<Cubic> all;
  const bool splitFirst = !features_.empty() && features_[0]->cubics.size() == 3;
  std::optional<std::pair<Cubic, Cubic>> firstHalves;
  if (splitFirst) {
    firstHalves = features_[0]->cubics[1].split(0.5);
    all.push_back(firstHalves->second);
    all.push_back(features_[0]->cubics[2]);
  }
  for (size_t i = splitFirst ? 1 : 0; i < features_.size(); ++i)
    for (const Cubic& c : features_[i]->cubics) all.push_back(c);
  if (splitFirst) {
    all.push_back(features_[0]->cubics[0]);
    all.push_back(firstHalves->first);
  }
  for (const Cubic& c : all) {
    if (c.zeroLength()) {
      if (!cubics_.empty()) {
        // Dropping a zero-length cubic must not open a gap, so the previous cubic is stretched to
        // its end. One at the very start has no predecessor; the closing step below covers that.
        cubics_.back().points[6] = c.anchor1X();
        cubics_.back().points[7] = c.anchor1Y();
      }
      continue;
    }
    cubics_.push_back(c);
  }
  if (cubics_.empty()) {
    cubics_.push_back(Cubic::empty(center_));
    return;
  }
  // Close without a gap.
  cubics_.back().points[6] = cubics_.front().anchor0X();
  cubics_.back().points[7] = cubics_.front().anchor0Y();
}

RoundedPolygon RoundedPolygon::fromFeatures(std::vector<FeaturePtr> features, double cx, double cy) {
  if (features.size() < 2) throw ks::ArgumentError(QStringLiteral("Polygons must have at least 2 features."));
  // NaN marks a missing centre here, unlike kUnset in fromVertices, and each coordinate is filled
  // in separately.
  if (std::isnan(cx) || std::isnan(cy)) {
    std::vector<double> starts;
    for (const auto& f : features)
      for (const Cubic& c : f->cubics) starts.insert(starts.end(), {c.anchor0X(), c.anchor0Y()});
    const Point c = calculateCenter(starts);
    if (std::isnan(cx)) cx = c.x;
    if (std::isnan(cy)) cy = c.y;
  }
  return RoundedPolygon(std::move(features), {cx, cy});
}

RoundedPolygon RoundedPolygon::fromVertices(const std::vector<double>& v, CornerRounding rounding,
                                            const std::vector<CornerRounding>* perVertex, double cx, double cy) {
  if (v.size() < 6) throw ks::ArgumentError(QStringLiteral("Polygons must have at least 3 vertices."));
  if (v.size() % 2 == 1) throw ks::ArgumentError(QStringLiteral("The vertices array should have even size."));
  const size_t n = v.size() / 2;
  if (perVertex && perVertex->size() != n)
    throw ks::ArgumentError(QStringLiteral(
        "perVertexRounding list should be either null or the same size as the number of vertices (vertices.size / 2)."));
  auto vertex = [&](size_t i) { return Point{v[2 * (i % n)], v[2 * (i % n) + 1]}; };
  std::vector<RoundedCorner> corners;
  for (size_t i = 0; i < n; ++i)
    corners.emplace_back(vertex(i + n - 1), vertex(i), vertex(i + 1), perVertex ? (*perVertex)[i] : rounding);
  // Each side is shared by its two corners: rounding first, smoothing from what is left.
  std::vector<std::pair<double, double>> ratios(n);
  // ratios[i] belongs to the side from vertex i to i + 1: first the share of the round cut, then
  // the share of the smoothing that fits. The preset square has sides of 0.9, round cuts of 0.28 +
  // 0.28 and full cuts of 0.56 + 0.56, giving 1 and 0.34 / 0.56, about 0.61. Each corner may then
  // use 0.45, half the side.
  for (size_t i = 0; i < n; ++i) {
    const RoundedCorner &a = corners[i], &b = corners[(i + 1) % n];
    const double roundCut = a.expectedRoundCut + b.expectedRoundCut;
    const double side = (vertex(i) - vertex(i + 1)).distance();
    if (roundCut > side) {
      ratios[i] = {side / roundCut, 0};
    } else {
      const double cut = a.expectedCut() + b.expectedCut();
      ratios[i] = cut > side ? std::pair{1.0, (side - roundCut) / (cut - roundCut)} : std::pair{1.0, 1.0};
    }
  }
  std::vector<std::vector<Cubic>> cornerCubics(n);
  for (size_t i = 0; i < n; ++i) {
    RoundedCorner& c = corners[i];
    auto allowed = [&](const std::pair<double, double>& r) {
      return c.expectedRoundCut * r.first + (c.expectedCut() - c.expectedRoundCut) * r.second;
    };
    // Corner i lies between side i - 1 and side i; the order must match p0 and p2.
    cornerCubics[i] = c.getCubics(allowed(ratios[(i + n - 1) % n]), allowed(ratios[i]));
  }
  std::vector<FeaturePtr> features;
  for (size_t i = 0; i < n; ++i) {
    const Point prev = vertex(i + n - 1), cur = vertex(i), next = vertex(i + 1);
    const Point a = cur - prev, b = next - cur;
    // A positive cross product counts as convex, which presumes vertices listed by rising angle,
    // as the generators here do. A straight vertex counts as not convex.
    features.push_back(std::make_shared<const Feature>(Feature{Feature::Kind::corner, cornerCubics[i], a.x * b.y - a.y * b.x > 0}));
    const Cubic& last = cornerCubics[i].back();
    const Cubic& first = cornerCubics[(i + 1) % n].front();
    features.push_back(std::make_shared<const Feature>(
        Feature{Feature::Kind::edge, {Cubic::straightLine(last.anchor1X(), last.anchor1Y(), first.anchor0X(), first.anchor0Y())}, false}));
  }
  // The exact comparison works because the marker is passed on unchanged. One missing coordinate
  // replaces both.
  if (cx == kUnset || cy == kUnset) {
    const Point c = calculateCenter(v);
    cx = c.x;
    cy = c.y;
  }
  return fromFeatures(std::move(features), cx, cy);
}

RoundedPolygon RoundedPolygon::fromVerticesNum(int numVertices, double radius, double centerX, double centerY,
                                               CornerRounding rounding) {
  return fromVertices(verticesFromNumVerts(numVertices, radius, centerX, centerY), rounding, nullptr, centerX, centerY);
}

// The ten-sided polygon is sized so that its sides touch the circle of radius 0.5. Each round cut
// is then 0.5 * tan(18 degrees), about 0.162, half of a side, so the arcs meet and form the whole
// circle.
RoundedPolygon RoundedPolygon::circle() { return fromVerticesNum(10, 0.5 / std::cos(M_PI / 10), 0.5, 0.5, {0.5, 0}); }

RoundedPolygon RoundedPolygon::star(int n) { return fromVertices(starVertices(n), {0.5, 0}, nullptr, 0, 0); }

RoundedPolygon RoundedPolygon::rectangle() {
  return fromVertices({0.95, 0.95, 0.05, 0.95, 0.05, 0.05, 0.95, 0.05}, {0.28, 1}, nullptr, 0.5, 0.5);
}

RoundedPolygon RoundedPolygon::transformed(const PointTransformer& f) const {
  std::vector<FeaturePtr> out;
  for (const auto& feature : features_) {
    // Features may be shared with other polygons, so a copy is changed, never the original.
    Feature g = *feature;
    for (Cubic& c : g.cubics) c = c.transformed(f);
    out.push_back(std::make_shared<const Feature>(std::move(g)));
  }
  return RoundedPolygon(std::move(out), center_.transformed(f));
}

std::array<double, 4> RoundedPolygon::calculateBounds() const {
  const double big = std::numeric_limits<double>::max();
  std::array<double, 4> b{big, big, -big, -big};
  for (const Cubic& c : cubics_) {
    const auto cb = c.calculateBounds();
    b[0] = std::min(b[0], cb[0]);
    b[1] = std::min(b[1], cb[1]);
    b[2] = std::max(b[2], cb[2]);
    b[3] = std::max(b[3], cb[3]);
  }
  return b;
}

RoundedPolygon RoundedPolygon::normalized() const {
  const auto b = calculateBounds();
  const double w = b[2] - b[0], h = b[3] - b[1], side = std::max(w, h);
  if (!(side > 0)) return *this;  // a point outline stays where it is
  // Bounds of -1..1 by 0..1 give side 2, ox 1 and oy 0.5: x then spans 0..1 and y 0.25..0.75.
  const double ox = (side - w) / 2 - b[0], oy = (side - h) / 2 - b[1];
  return transformed([=](double x, double y) { return std::pair{(x + ox) / side, (y + oy) / side}; });
}

QPainterPath RoundedPolygon::toPath() const { return pathFromCubics(cubics_); }

QPainterPath pathFromCubics(const std::vector<Cubic>& cubics) {
  // Every polygon and morph frame has at least one cubic: an empty list is a bug upstream.
  if (cubics.empty()) throw ks::StateError(QStringLiteral("A path needs at least one cubic"));
  QPainterPath p;
  // A morph's frame may cross itself: non-zero fills it solid where odd-even would leave holes.
  p.setFillRule(Qt::WindingFill);
  p.moveTo(cubics[0].anchor0X(), cubics[0].anchor0Y());
  // Only end points are used from here on; each cubic must start where the one before it ended, or
  // the shape is distorted.
  for (const Cubic& c : cubics) p.cubicTo(c.control0X(), c.control0Y(), c.control1X(), c.control1Y(), c.anchor1X(), c.anchor1Y());
  p.closeSubpath();
  return p;
}

namespace {

struct PointNRound {
  Point point;
  CornerRounding rounding;
};

// Repeats a few template points around (0.5, 0.5), either by plain rotation or with every second
// section mirrored.
std::vector<PointNRound> doRepeat(const std::vector<PointNRound>& points, int repeats, bool mirroring) {
  std::vector<PointNRound> out;
  const int m = int(points.size());
  if (!mirroring) {
    // i / m is an integer division on purpose: it numbers the copy. With 2 points and 6 repeats, i
    // = 5 is point 1 turned by 2 * 60 degrees.
    for (int i = 0; i < m * repeats; ++i)
      out.push_back({points[i % m].point.rotate(double(i / m) * 360.0 / repeats), points[i % m].rounding});
    return out;
  }
  std::vector<double> angle, distance;
  for (const auto& p : points) {
    angle.push_back(std::atan2(p.point.y - 0.5, p.point.x - 0.5));
    distance.push_back((p.point - Point{0.5, 0.5}).distance());
  }
  const double section = 2 * M_PI / (2 * repeats);
  for (int s = 0; s < 2 * repeats; ++s) {
    for (int idx = 0; idx < m; ++idx) {
      const bool odd = s % 2 == 1;
      const int k = odd ? m - 1 - idx : idx;
      // The mirrored first point falls on the first point of the next section, so it is left out.
      // Two points with 4 repeats give 4 * 2 + 4 * 1 = 12 vertices.
      if (odd && k == 0) continue;
      // Odd sections run backwards and reflect the angles. In the clover, with sections of 45
      // degrees, points at -90 and -69.4 are followed by one at -20.6, the mirror image about -45.
      const double a = odd ? section * s + section - angle[k] + 2 * angle[0] : section * s + angle[k];
      out.push_back({{std::cos(a) * distance[k] + 0.5, std::sin(a) * distance[k] + 0.5}, points[k].rounding});
    }
  }
  return out;
}

RoundedPolygon customPolygon(const std::vector<PointNRound>& points, int repeats, bool mirroring = false) {
  const auto all = doRepeat(points, repeats, mirroring);
  std::vector<double> v;
  std::vector<CornerRounding> r;
  for (const auto& p : all) {
    v.insert(v.end(), {p.point.x, p.point.y});
    r.push_back(p.rounding);
  }
  return RoundedPolygon::fromVertices(v, {}, &r, 0.5, 0.5);
}

// Turns by radians about the origin, not about (0.5, 0.5) as Point::rotate does. It therefore
// suits the stars, centred on the origin, and has to come before normalized().
PointTransformer rotated(double a) {
  return [a](double x, double y) { return std::pair{std::cos(a) * x - std::sin(a) * y, std::sin(a) * x + std::cos(a) * y}; };
}

RoundedPolygonPtr share(RoundedPolygon p) { return std::make_shared<const RoundedPolygon>(std::move(p)); }

}  // namespace

namespace MaterialShapes {

const RoundedPolygonPtr& circle() {
  static const RoundedPolygonPtr p = share(RoundedPolygon::circle());
  return p;
}
const RoundedPolygonPtr& cookie6Sided() {
  static const RoundedPolygonPtr p =
      share(customPolygon({{{0.723, 0.884}, {0.394, 0}}, {{0.5, 1.099}, {0.398, 0}}}, 6).normalized());
  return p;
}
const RoundedPolygonPtr& cookie9Sided() {
  // The quarter turn back moves the first outer vertex from (1, 0) to (0, -1), the top when y
  // points down.
  static const RoundedPolygonPtr p = share(RoundedPolygon::star(9).transformed(rotated(-M_PI / 2)).normalized());
  return p;
}
const RoundedPolygonPtr& cookie12Sided() {
  static const RoundedPolygonPtr p = share(RoundedPolygon::star(12).transformed(rotated(-M_PI / 2)).normalized());
  return p;
}
const RoundedPolygonPtr& clover4Leaf() {
  static const RoundedPolygonPtr p =
      share(customPolygon({{{0.5, 0.074}, {0, 0}}, {{0.725, -0.099}, {0.476, 0}}}, 4, true).normalized());
  return p;
}
const RoundedPolygonPtr& rectangle() {
  // Not normalised, so the square keeps its margin of 0.05 on each side.
  static const RoundedPolygonPtr p = share(RoundedPolygon::rectangle());
  return p;
}

}  // namespace MaterialShapes

}  // namespace tessel
