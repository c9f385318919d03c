#pragma once
// One cubic Bezier segment as eight numbers: start anchor, two controls, end anchor.
#include "tessel_ui/surfaces/shapes/point.h"

#include <array>
#include <utility>

namespace tessel {

// An immutable cubic segment; operations return new ones.
class Cubic {
 public:
  Cubic() = default;
  Cubic(double a0x, double a0y, double c0x, double c0y, double c1x, double c1y, double a1x, double a1y)
      : points{a0x, a0y, c0x, c0y, c1x, c1y, a1x, a1y} {}
  explicit Cubic(const std::array<double, 8>& p) : points(p) {}
  static Cubic fromPoints(Point a0, Point c0, Point c1, Point a1) { return {a0.x, a0.y, c0.x, c0.y, c1.x, c1.y, a1.x, a1.y}; }
  // Controls at one and two thirds of the way.
  static Cubic straightLine(double x0, double y0, double x1, double y1);
  // The arc about the centre from (x0, y0) to (x1, y1); a straight line for nearly equal directions.
  static Cubic circularArc(double cx, double cy, double x0, double y0, double x1, double y1);
  // A point outline at `p`.
  static Cubic empty(Point p) { return {p.x, p.y, p.x, p.y, p.x, p.y, p.x, p.y}; }

  double anchor0X() const { return points[0]; }
  double anchor0Y() const { return points[1]; }
  double control0X() const { return points[2]; }
  double control0Y() const { return points[3]; }
  double control1X() const { return points[4]; }
  double control1Y() const { return points[5]; }
  double anchor1X() const { return points[6]; }
  double anchor1Y() const { return points[7]; }
  Point anchor0() const { return {points[0], points[1]}; }
  Point control0() const { return {points[2], points[3]}; }
  Point control1() const { return {points[4], points[5]}; }
  Point anchor1() const { return {points[6], points[7]}; }

  // The anchors are within 1e-5 on both axes (the controls are not looked at).
  bool zeroLength() const;
  Point pointOnCurve(double t) const;
  std::pair<Cubic, Cubic> split(double t) const;
  Cubic reverse() const { return fromPoints(anchor1(), control1(), control0(), anchor0()); }
  Cubic transformed(const PointTransformer& f) const;
  // The control polygon's box: minX, minY, maxX, maxY.
  std::array<double, 4> calculateBounds() const;
  bool operator==(const Cubic&) const = default;

  std::array<double, 8> points{};
};

}  // namespace tessel
