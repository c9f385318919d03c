/*
 * Holds the longer geometry routines: corner fitting and hit tests, colour packing and 4x4 matrix
 * arithmetic. The rounded hit test works on fitted radii, so oversized corners are scaled down
 * before a point is tested. The matrix builders start from the identity and overwrite just the
 * cells they need, while points are mapped through a QTransform, which has no z row or column.
 */
#include "platform/toolkit/foundation/geometry.h"
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tk {

BorderRadius BorderRadius::lerp(const BorderRadius& a, const BorderRadius& b, double t) {
  auto l = [t](Radius x, Radius y) { return Radius(lerpDouble(x.x, y.x, t), lerpDouble(x.y, y.y, t)); };
  return {l(a.topLeft, b.topLeft), l(a.topRight, b.topRight), l(a.bottomRight, b.bottomRight),
          l(a.bottomLeft, b.bottomLeft)};
}

// Each side allows a scale of length / (sum of its two radii); the smallest one is applied to all
// corners, so they keep their proportions. A 100 by 40 rectangle with radii of 1000 gives 100/2000
// = 0.05 across and 40/2000 = 0.02 down, so every radius becomes 20.
BorderRadius RRect::fittedRadius() const {
  double scale = 1.0;
  auto fit = [&](double length, double a, double b) {
    // The second test prevents a division by zero when the length is negative and both radii are
    // zero.
    if (a + b > length && a + b > 0) scale = std::min(scale, length / (a + b));
  };
  fit(rect.width(), radius.topLeft.x, radius.topRight.x);
  fit(rect.width(), radius.bottomLeft.x, radius.bottomRight.x);
  fit(rect.height(), radius.topLeft.y, radius.bottomLeft.y);
  fit(rect.height(), radius.topRight.y, radius.bottomRight.y);
  if (scale == 1.0) return radius;
  auto s = [scale](Radius x) { return Radius(x.x * scale, x.y * scale); };
  return {s(radius.topLeft), s(radius.topRight), s(radius.bottomRight), s(radius.bottomLeft)};
}

bool RRect::contains(Offset p) const {
  if (!rect.contains(p)) return false;
  const BorderRadius radius = fittedRadius();
  // Says true unless p lies between the ellipse's centre and the corner, where the ellipse
  // equation decides. With a radius of 10 at the origin, (1, 1) gives 0.81 + 0.81 = 1.62 and is
  // outside, while (3, 3) gives 0.49 + 0.49 = 0.98 and is inside.
  auto inCorner = [&](Radius r, double cx, double cy, bool left, bool top) {
    // A radius that is zero on either axis means a square corner, and returning here also avoids
    // dividing by it.
    if (r.x <= 0 || r.y <= 0) return true;
    bool inX = left ? p.dx < cx : p.dx > cx;
    bool inY = top ? p.dy < cy : p.dy > cy;
    if (!inX || !inY) return true;
    double nx = (p.dx - cx) / r.x, ny = (p.dy - cy) / r.y;
    return nx * nx + ny * ny <= 1.0;
  };
  return inCorner(radius.topLeft, rect.left + radius.topLeft.x, rect.top + radius.topLeft.y, true, true) &&
         inCorner(radius.topRight, rect.right - radius.topRight.x, rect.top + radius.topRight.y, false, true) &&
         inCorner(radius.bottomRight, rect.right - radius.bottomRight.x, rect.bottom - radius.bottomRight.y, false, false) &&
         inCorner(radius.bottomLeft, rect.left + radius.bottomLeft.x, rect.bottom - radius.bottomLeft.y, true, false);
}

static BorderRadius shrinkRadius(const BorderRadius& r, double d) {
  auto s = [d](Radius x) { return Radius(std::max(0.0, x.x - d), std::max(0.0, x.y - d)); };
  return {s(r.topLeft), s(r.topRight), s(r.bottomRight), s(r.bottomLeft)};
}

// Shrinks the stored radii, not the fitted ones: 1000 deflated by 5 is 995, which still fits down
// to a pill.
RRect RRect::deflate(double d) const { return {rect.deflate(d), shrinkRadius(radius, d)}; }
RSuperellipse RSuperellipse::deflate(double d) const { return {rect.deflate(d), shrinkRadius(radius, d)}; }
uint32_t Color::toARGB32() const {
  // Rounds to the nearest step, so 0.5 (127.5) becomes 128.
  auto c = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

Matrix4 Matrix4::translation(double x, double y, double z) {
  Matrix4 m;
  m.at(0, 3) = x; m.at(1, 3) = y; m.at(2, 3) = z;
  return m;
}

Matrix4 Matrix4::scale(double sx, double sy, double sz) {
  Matrix4 m;
  m.at(0, 0) = sx; m.at(1, 1) = sy; m.at(2, 2) = sz;
  return m;
}

// With y growing downwards a positive angle turns clockwise: a quarter turn takes (1, 0) to (0,
// 1).
Matrix4 Matrix4::rotationZ(double a) {
  Matrix4 m;
  m.at(0, 0) = std::cos(a); m.at(0, 1) = -std::sin(a);
  m.at(1, 0) = std::sin(a); m.at(1, 1) = std::cos(a);
  return m;
}

Matrix4 Matrix4::rotationX(double a) {
  Matrix4 m;
  m.at(1, 1) = std::cos(a); m.at(1, 2) = -std::sin(a);
  m.at(2, 1) = std::sin(a); m.at(2, 2) = std::cos(a);
  return m;
}

Matrix4 Matrix4::rotationY(double a) {
  Matrix4 m;
  m.at(0, 0) = std::cos(a); m.at(0, 2) = std::sin(a);
  m.at(2, 0) = -std::sin(a); m.at(2, 2) = std::cos(a);
  return m;
}

Matrix4 Matrix4::operator*(const Matrix4& o) const {
  Matrix4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += at(i, k) * o.at(k, j);
      r.at(i, j) = s;
    }
  return r;
}

QTransform Matrix4::toQTransform() const {
  // Rows and columns 0, 1 and 3; QTransform maps row vectors, hence the transpose.
  return QTransform(at(0, 0), at(1, 0), at(3, 0), at(0, 1), at(1, 1), at(3, 1), at(0, 3), at(1, 3), at(3, 3));
}

Matrix4 Matrix4::fromQTransform(const QTransform& t) {
  Matrix4 m;
  m.at(0, 0) = t.m11(); m.at(1, 0) = t.m12(); m.at(3, 0) = t.m13();
  m.at(0, 1) = t.m21(); m.at(1, 1) = t.m22(); m.at(3, 1) = t.m23();
  m.at(0, 3) = t.m31(); m.at(1, 3) = t.m32(); m.at(3, 3) = t.m33();
  return m;
}

Offset Matrix4::transformPoint(Offset p) const { return Offset::fromQt(toQTransform().map(p.qt())); }
bool Matrix4::invert(Matrix4& out) const {
  // Gauss-Jordan on a copy.
  double a[4][8];
  // The left half starts as this matrix and the right half as the identity; once the left is
  // reduced to the identity, the right holds the inverse.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 8; ++j) a[i][j] = j < 4 ? at(i, j) : (j - 4 == i ? 1 : 0);
  for (int c = 0; c < 4; ++c) {
    int piv = c;
    // Picks the largest entry as pivot, which avoids zero pivots and limits rounding error.
    for (int r = c + 1; r < 4; ++r)
      if (std::abs(a[r][c]) > std::abs(a[piv][c])) piv = r;
    // No usable pivot means the matrix counts as singular; out has not been written yet.
    if (std::abs(a[piv][c]) < 1e-12) return false;
    if (piv != c)
      for (int j = 0; j < 8; ++j) std::swap(a[piv][j], a[c][j]);
    double d = a[c][c];
    for (int j = 0; j < 8; ++j) a[c][j] /= d;
    for (int r = 0; r < 4; ++r)
      if (r != c) {
        double f = a[r][c];
        for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
      }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out.at(i, j) = a[i][j + 4];
  return true;
}

// Blends cell by cell, so the result between two rotations is in general not a rotation.
Matrix4 Matrix4::lerp(const Matrix4& a, const Matrix4& b, double t) {
  Matrix4 r;
  for (int i = 0; i < 16; ++i) r.m[i] = lerpDouble(a.m[i], b.m[i], t);
  return r;
}

}  // namespace tk
