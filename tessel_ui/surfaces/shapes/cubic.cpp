/*
 * Builds, cuts, moves and bounds cubic Bezier segments. Lines and arcs take the same four-point
 * form, so later steps handle one kind of segment. A split evaluates the curve once and gives that
 * point to both halves, so they meet exactly.
 */
#include "tessel_ui/surfaces/shapes/cubic.h"

#include <algorithm>

namespace tessel {

Point calculateCenter(const std::vector<double>& v) {
  double sx = 0, sy = 0;
  for (size_t i = 0; i + 1 < v.size(); i += 2) {
    sx += v[i];
    sy += v[i + 1];
  }
  // A trailing odd value is left out of both the sums and the count; the list needs at least one
  // pair.
  const double n = double(v.size() / 2);
  return {sx / n, sy / n};
}

Cubic Cubic::straightLine(double x0, double y0, double x1, double y1) {
  return {x0, y0, x0 * (2.0 / 3) + x1 * (1.0 / 3), y0 * (2.0 / 3) + y1 * (1.0 / 3),
          x0 * (1.0 / 3) + x1 * (2.0 / 3), y0 * (1.0 / 3) + y1 * (2.0 / 3), x1, y1};
}

Cubic Cubic::circularArc(double cx, double cy, double x0, double y0, double x1, double y1) {
  const Point d0 = directionVector(x0 - cx, y0 - cy), d1 = directionVector(x1 - cx, y1 - cy);
  const Point r0 = d0.rotate90(), r1 = d1.rotate90();
  const double cosa = d0.dot(d1);
  // Near-equal directions bring 1 - cosa close to zero, and the arc formula below divides by it.
  if (cosa > 0.999) return straightLine(x0, y0, x1, y1);
  // Takes the shorter way round, towards the side of r0 on which the end point lies.
  const double sign = ((x1 - cx) * r0.x + (y1 - cy) * r0.y) >= 0 ? 1.0 : -1.0;
  // For a quarter circle of radius 1, cosa is 0 and k is 4/3 × (√2 - 1), about 0.552.
  const double k = (Point{x0, y0} - Point{cx, cy}).distance() * 4.0 / 3.0 *
                   (std::sqrt(2 * (1 - cosa)) - std::sqrt(1 - cosa * cosa)) / (1 - cosa) * sign;
  return {x0, y0, x0 + r0.x * k, y0 + r0.y * k, x1 - r1.x * k, y1 - r1.y * k, x1, y1};
}

bool Cubic::zeroLength() const {
  return std::abs(anchor0X() - anchor1X()) < kDistanceEpsilon && std::abs(anchor0Y() - anchor1Y()) < kDistanceEpsilon;
}

Point Cubic::pointOnCurve(double t) const {
  const double u = 1 - t;
  return {anchor0X() * u * u * u + control0X() * 3 * t * u * u + control1X() * 3 * t * t * u + anchor1X() * t * t * t,
          anchor0Y() * u * u * u + control0Y() * 3 * t * u * u + control1Y() * 3 * t * t * u + anchor1Y() * t * t * t};
}

std::pair<Cubic, Cubic> Cubic::split(double t) const {
  const double u = 1 - t;
  const Point p = pointOnCurve(t);
  const Point a0 = anchor0(), c0 = control0(), c1 = control1(), a1 = anchor1();
  const Cubic first = fromPoints(a0, a0 * u + c0 * t, a0 * (u * u) + c0 * (2 * u * t) + c1 * (t * t), p);
  const Cubic second = fromPoints(p, c0 * (u * u) + c1 * (2 * u * t) + a1 * (t * t), c1 * u + a1 * t, a1);
  return {first, second};
}

Cubic Cubic::transformed(const PointTransformer& f) const {
  Cubic c = *this;
  for (int i = 0; i < 8; i += 2) {
    auto [x, y] = f(c.points[i], c.points[i + 1]);
    c.points[i] = x;
    c.points[i + 1] = y;
  }
  return c;
}

std::array<double, 4> Cubic::calculateBounds() const {
  if (zeroLength()) return {anchor0X(), anchor0Y(), anchor0X(), anchor0Y()};
  // The curve stays within this box but need not touch it: anchors at y 0 with controls at y 1
  // give a maxY of 1, while the curve peaks at 0.75.
  return {std::min({anchor0X(), anchor1X(), control0X(), control1X()}),
          std::min({anchor0Y(), anchor1Y(), control0Y(), control1Y()}),
          std::max({anchor0X(), anchor1X(), control0X(), control1X()}),
          std::max({anchor0Y(), anchor1Y(), control0Y(), control1Y()})};
}

}  // namespace tessel
