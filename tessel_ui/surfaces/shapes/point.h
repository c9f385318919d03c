#pragma once
// Positions and direction vectors of the shape engine, with their arithmetic.
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace tessel {

// Maps (x, y) to a new (x, y): how polygons, features, cubics and points are transformed.
using PointTransformer = std::function<std::pair<double, double>(double, double)>;

// An immutable pair of coordinates; a position or a direction.
struct Point {
  double x = 0, y = 0;
  Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
  Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
  Point operator*(double s) const { return {x * s, y * s}; }
  Point operator/(double s) const { return {x / s, y / s}; }
  bool operator==(const Point&) const = default;
  double dot(const Point& o) const { return x * o.x + y * o.y; }
  double distance() const { return std::sqrt(x * x + y * y); }
  // A quarter turn: (-y, x).
  Point rotate90() const { return {-y, x}; }
  // The unit vector; a zero vector gives NaN components.
  Point getDirection() const { return *this / distance(); }
  Point transformed(const PointTransformer& f) const {
    auto [nx, ny] = f(x, y);
    return {nx, ny};
  }
  // Turned by `degrees` about (0.5, 0.5).
  Point rotate(double degrees) const {
    const double a = degrees * M_PI / 180, dx = x - 0.5, dy = y - 0.5;
    return {dx * std::cos(a) - dy * std::sin(a) + 0.5, dx * std::sin(a) + dy * std::cos(a) + 0.5};
  }
};

inline Point directionVector(double x, double y) {
  const double d = std::sqrt(x * x + y * y);
  return {x / d, y / d};
}
inline Point directionVectorFromAngle(double radians) { return {std::cos(radians), std::sin(radians)}; }
inline Point radialToCartesian(double radius, double radians, Point centre = {}) {
  return directionVectorFromAngle(radians) * radius + centre;
}
inline Point interpolate(const Point& a, const Point& b, double t) { return {a.x * (1 - t) + b.x * t, a.y * (1 - t) + b.y * t}; }
// The plain average of a flat x0, y0, x1, y1, ... list.
Point calculateCenter(const std::vector<double>& vertices);

// Tolerances of the shape engine.
inline constexpr double kDistanceEpsilon = 1e-5;
inline constexpr double kAngleEpsilon = 1e-6;

}  // namespace tessel
