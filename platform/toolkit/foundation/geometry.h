/*
 * Defines small value types that are copied freely and compared member by member, with exact
 * floating-point equality. Most operations return a new value and leave their operands alone.
 * Layout narrows a BoxConstraints and picks a Size from it, Alignment turns spare space into an
 * Offset, and Rect and Matrix4 carry the outcome on to painting and hit tests. The fromQt and qt
 * pairs are the border to Qt's own types.
 */
#pragma once
// Value types in logical pixels: offsets, sizes, rectangles, radii, insets, colours, matrices,
// alignments, box constraints and durations.
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tk {

// Times and durations in microseconds; ms(n) builds one from milliseconds.
using Duration = std::chrono::microseconds;
// Counts are whole microseconds, so ms(16) holds 16000.
constexpr Duration ms(int64_t v) { return Duration(v * 1000); }
inline double seconds(Duration d) { return double(d.count()) / 1e6; }
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// t is not clamped, so values outside 0..1 extrapolate: from 10 to 20, t = 1.5 gives 25. Both ends
// must be finite, since infinity minus infinity is NaN.
inline double lerpDouble(double a, double b, double t) { return a + (b - a) * t; }

// A point or a displacement in logical pixels.
struct Offset {
  double dx = 0, dy = 0;
  constexpr Offset() = default;
  constexpr Offset(double x, double y) : dx(x), dy(y) {}
  static Offset fromQt(QPointF p) { return {p.x(), p.y()}; }
  QPointF qt() const { return {dx, dy}; }
  double distance() const { return std::hypot(dx, dy); }
  Offset operator+(Offset o) const { return {dx + o.dx, dy + o.dy}; }
  Offset operator-(Offset o) const { return {dx - o.dx, dy - o.dy}; }
  Offset operator-() const { return {-dx, -dy}; }
  Offset operator*(double s) const { return {dx * s, dy * s}; }
  Offset operator/(double s) const { return {dx / s, dy / s}; }
  Offset& operator+=(Offset o) { dx += o.dx; dy += o.dy; return *this; }
  bool operator==(const Offset&) const = default;
  static Offset lerp(Offset a, Offset b, double t) {
    return {lerpDouble(a.dx, b.dx, t), lerpDouble(a.dy, b.dy, t)};
  }
};

// A width and a height in logical pixels.
struct Size {
  double width = 0, height = 0;
  constexpr Size() = default;
  constexpr Size(double w, double h) : width(w), height(h) {}
  static Size square(double s) { return {s, s}; }
  QSizeF qt() const { return {width, height}; }
  // Negative extents count as empty too.
  bool isEmpty() const { return width <= 0 || height <= 0; }
  // The far edges are excluded, so of two boxes laid side by side only one claims a point on their
  // shared edge.
  bool contains(Offset p) const { return p.dx >= 0 && p.dy >= 0 && p.dx < width && p.dy < height; }
  Offset center(Offset origin = {}) const { return origin + Offset(width / 2, height / 2); }
  bool operator==(const Size&) const = default;
  static Size lerp(Size a, Size b, double t) {
    return {lerpDouble(a.width, b.width, t), lerpDouble(a.height, b.height, t)};
  }
};

// An axis-aligned rectangle by its edges; right and bottom are exclusive.
struct Rect {
  double left = 0, top = 0, right = 0, bottom = 0;
  constexpr Rect() = default;
  // Takes edges, not a size: fromLTWH(10, 20, 30, 40) is Rect(10, 20, 40, 60).
  constexpr Rect(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}
  static Rect fromLTWH(double l, double t, double w, double h) { return {l, t, l + w, t + h}; }
  static Rect fromOffsetSize(Offset o, Size s) { return fromLTWH(o.dx, o.dy, s.width, s.height); }
  static Rect fromQt(const QRectF& r) { return fromLTWH(r.x(), r.y(), r.width(), r.height()); }
  // Large but finite, so width() and center() still give ordinary numbers; infinite edges would
  // make the centre NaN.
  static Rect largest() { return {-1e9, -1e9, 1e9, 1e9}; }
  double width() const { return right - left; }
  double height() const { return bottom - top; }
  Size size() const { return {width(), height()}; }
  Offset topLeft() const { return {left, top}; }
  Offset center() const { return {(left + right) / 2, (top + bottom) / 2}; }
  bool isEmpty() const { return left >= right || top >= bottom; }
  bool contains(Offset p) const { return p.dx >= left && p.dx < right && p.dy >= top && p.dy < bottom; }
  Rect shift(Offset o) const { return {left + o.dx, top + o.dy, right + o.dx, bottom + o.dy}; }
  // Nothing stops the edges from crossing: a rectangle from 0 to 10 deflated by 6 runs from 6 to
  // 4, which isEmpty reports.
  Rect inflate(double d) const { return {left - d, top - d, right + d, bottom + d}; }
  Rect deflate(double d) const { return inflate(-d); }
  // Disjoint rectangles give crossed edges rather than zeros: 0..10 with 20..30 yields left 20 and
  // right 10. Test isEmpty before using the size, which would be negative.
  Rect intersect(const Rect& o) const {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
  }
  Rect expandToInclude(const Rect& o) const {
    // An empty rectangle adds nothing, wherever it lies, so a default Rect can start a running
    // union without pulling in the origin.
    if (isEmpty()) return o;
    if (o.isEmpty()) return *this;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
  }
  // Rectangles that merely touch do not overlap: 0..10 and 10..20 intersect in 10..10, which is
  // empty.
  bool overlaps(const Rect& o) const { return !intersect(o).isEmpty(); }
  QRectF qt() const { return {left, top, width(), height()}; }
  bool operator==(const Rect&) const = default;
  static Rect lerp(const Rect& a, const Rect& b, double t) {
    return {lerpDouble(a.left, b.left, t), lerpDouble(a.top, b.top, t), lerpDouble(a.right, b.right, t),
            lerpDouble(a.bottom, b.bottom, t)};
  }
};

// An elliptical corner radius.
struct Radius {
  double x = 0, y = 0;
  constexpr Radius() = default;
  constexpr Radius(double rx, double ry) : x(rx), y(ry) {}
  static constexpr Radius circular(double r) { return {r, r}; }
  bool operator==(const Radius&) const = default;
};

// The four corner radii of a rectangle.
struct BorderRadius {
  Radius topLeft, topRight, bottomRight, bottomLeft;
  static BorderRadius circular(double r) { return all(Radius::circular(r)); }
  static BorderRadius all(Radius r) { return {r, r, r, r}; }
  bool isZero() const { return *this == BorderRadius{}; }
  bool operator==(const BorderRadius&) const = default;
  static BorderRadius lerp(const BorderRadius& a, const BorderRadius& b, double t);
};

// Rounded rectangle with elliptical corners.
struct RRect {
  // The radii are stored as given and may exceed the rectangle; they are fitted on use.
  Rect rect;
  BorderRadius radius;
  static RRect fromRectRadius(Rect r, double radius) { return {r, BorderRadius::circular(radius)}; }
  // The radii drawn and hit: too large ones shrink together, as CSS scales them, so a capsule's
  // radius of 1000 stays a pill with round ends.
  BorderRadius fittedRadius() const;
  bool contains(Offset p) const;
  RRect deflate(double d) const;
  bool operator==(const RRect&) const = default;
};

// The continuous-corner rounded superellipse: a rectangle whose corners are built from cubic
// segments so that curvature rises smoothly from the straight edges.
struct RSuperellipse {
  Rect rect;
  BorderRadius radius;
  static RSuperellipse fromRectRadius(Rect r, double radius) { return {r, BorderRadius::circular(radius)}; }
  RSuperellipse deflate(double d) const;
  bool operator==(const RSuperellipse&) const = default;
};

// Insets from the four edges of a box.
struct EdgeInsets {
  double left = 0, top = 0, right = 0, bottom = 0;
  static constexpr EdgeInsets all(double v) { return {v, v, v, v}; }
  // Each argument is applied on both sides, so symmetric(8, 4) has horizontal() 16 and vertical()
  // 8.
  static constexpr EdgeInsets symmetric(double h, double v) { return {h, v, h, v}; }
  static constexpr EdgeInsets only(double l, double t, double r, double b) { return {l, t, r, b}; }
  double horizontal() const { return left + right; }
  double vertical() const { return top + bottom; }
  Offset topLeft() const { return {left, top}; }
  // Insets larger than the rectangle leave crossed edges, as with Rect::deflate.
  Rect deflateRect(const Rect& r) const { return {r.left + left, r.top + top, r.right - right, r.bottom - bottom}; }
  EdgeInsets operator+(const EdgeInsets& o) const { return {left + o.left, top + o.top, right + o.right, bottom + o.bottom}; }
  bool operator==(const EdgeInsets&) const = default;
  static EdgeInsets lerp(const EdgeInsets& a, const EdgeInsets& b, double t) {
    return {lerpDouble(a.left, b.left, t), lerpDouble(a.top, b.top, t), lerpDouble(a.right, b.right, t),
            lerpDouble(a.bottom, b.bottom, t)};
  }
};

// The colour space a Color's components are given in.
enum class ColorSpace { srgb, extendedSrgb, displayP3 };

// Four doubles and a colour space; equality compares both.
struct Color {
  // Alpha comes first, here and in the constructor. Components are not limited to 0..1 while
  // stored; the conversions to QColor and to 32 bits clamp them.
  double a = 0, r = 0, g = 0, b = 0;
  ColorSpace space = ColorSpace::srgb;
  constexpr Color() = default;
  constexpr Color(double alpha, double red, double green, double blue, ColorSpace s = ColorSpace::srgb)
      : a(alpha), r(red), g(green), b(blue), space(s) {}
  // The top byte is alpha: 0x80ff0000 gives a = 128/255, about 0.502, with r = 1 and g = b = 0.
  // toARGB32 turns the result back into the same integer.
  static constexpr Color fromARGB32(uint32_t v) {
    return {((v >> 24) & 0xff) / 255.0, ((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0};
  }
  static Color fromQt(const QColor& c) { return {c.alphaF(), c.redF(), c.greenF(), c.blueF()}; }
  uint32_t toARGB32() const;
  // The result carries the clamped components alone; the space field is not passed on.
  QColor qt() const {
    auto cl = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return QColor::fromRgbF(float(cl(r)), float(cl(g)), float(cl(b)), float(cl(a)));
  }
  // Replaces the alpha, whereas withAlphaScaled multiplies it: starting from alpha 0.5, an
  // argument of 0.5 gives 0.5 here and 0.25 there.
  Color withOpacity(double o) const { return {std::clamp(o, 0.0, 1.0), r, g, b, space}; }
  Color withAlphaScaled(double f) const { return {a * f, r, g, b, space}; }
  bool isTransparent() const { return a <= 0; }
  bool operator==(const Color&) const = default;
  // Components are blended without conversion and the result takes y's space, so both colours
  // should be in the same space.
  static Color lerp(const Color& x, const Color& y, double t) {
    return {lerpDouble(x.a, y.a, t), lerpDouble(x.r, y.r, t), lerpDouble(x.g, y.g, t), lerpDouble(x.b, y.b, t), y.space};
  }
};

namespace colors {

// Its channels are black, so a lerp from it to white passes through half-transparent grey, not
// half-transparent white.
constexpr Color transparent{0, 0, 0, 0};
constexpr Color black{1, 0, 0, 0};
constexpr Color white{1, 1, 1, 1};
constexpr Color red{1, 1, 0, 0};
constexpr Color green{1, 0, 1, 0};
constexpr Color blue{1, 0, 0, 1};
}  // namespace colors

// Column-major 4x4 matrix. Painting maps rows and columns 0, 1 and 3 to a projective QTransform.
struct Matrix4 {
  // The default is the identity, which the builders and isIdentity rely on.
  std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  static Matrix4 identity() { return {}; }
  static Matrix4 translation(double x, double y, double z = 0);
  static Matrix4 scale(double sx, double sy, double sz = 1);
  static Matrix4 rotationZ(double radians);
  static Matrix4 rotationX(double radians);
  static Matrix4 rotationY(double radians);
  // Columns are stored one after another, so at(0, 3), the x translation, is m[12].
  double& at(int row, int col) { return m[col * 4 + row]; }
  double at(int row, int col) const { return m[col * 4 + row]; }
  // For example, translation(10, 0) * scale(2, 2) takes (1, 0) to (12, 0); with the operands
  // swapped it goes to (22, 0).
  Matrix4 operator*(const Matrix4& o) const;  // this applied after o
  void setEntry(int row, int col, double v) { at(row, col) = v; }
  // Compares exactly, so a matrix that differs by rounding alone, such as a rotation by a full
  // turn, is not the identity.
  bool isIdentity() const { return *this == Matrix4{}; }
  QTransform toQTransform() const;
  static Matrix4 fromQTransform(const QTransform& t);
  // Takes the point at z = 0; with perspective entries set, Qt divides by the resulting w.
  Offset transformPoint(Offset p) const;
  // On false, out keeps its former contents, so check the result before using it.
  bool invert(Matrix4& out) const;
  bool operator==(const Matrix4&) const = default;
  static Matrix4 lerp(const Matrix4& a, const Matrix4& b, double t);
};

// Axes and directions along them.
enum class Axis { horizontal, vertical };
enum class AxisDirection { up, right, down, left };
enum class TextDirection { ltr, rtl };
enum class VerticalDirection { up, down };
inline Axis axisOf(AxisDirection d) {
  return (d == AxisDirection::up || d == AxisDirection::down) ? Axis::vertical : Axis::horizontal;
}

// Up and left run against the growing y and x coordinates.
inline bool axisIsReversed(AxisDirection d) { return d == AxisDirection::up || d == AxisDirection::left; }

// A size's extent along the axis, and across it.
inline double mainOf(Axis a, Size s) { return a == Axis::horizontal ? s.width : s.height; }
inline double crossOf(Axis a, Size s) { return a == Axis::horizontal ? s.height : s.width; }

// A point within a box: (-1, -1) is its top left, (0, 0) its centre, (1, 1) its bottom right.
struct Alignment {
  double x = 0, y = 0;  // -1..1
  static constexpr Alignment topLeft() { return {-1, -1}; }
  static constexpr Alignment topCenter() { return {0, -1}; }
  static constexpr Alignment topRight() { return {1, -1}; }
  static constexpr Alignment centerLeft() { return {-1, 0}; }
  static constexpr Alignment center() { return {0, 0}; }
  static constexpr Alignment centerRight() { return {1, 0}; }
  static constexpr Alignment bottomLeft() { return {-1, 1}; }
  static constexpr Alignment bottomCenter() { return {0, 1}; }
  static constexpr Alignment bottomRight() { return {1, 1}; }
  // This is (1 + x) / 2 of the extent: for 100, x = -1 gives 0, x = 0 gives 50 and x = 1 gives
  // 100. Values beyond -1..1 land outside the box.
  Offset alongOffset(Offset o) const { return {o.dx / 2 + x * o.dx / 2, o.dy / 2 + y * o.dy / 2}; }
  Offset alongSize(Size s) const { return alongOffset({s.width, s.height}); }
  // Shares out the free space, so a 40 wide box in a 100 wide one at x = 1 starts at 60 and ends
  // flush right. A box that is too large makes the free space negative: 140 in 100, centred,
  // starts at -20 and overhangs equally on both sides.
  Rect inscribe(Size s, Rect r) const {
    Offset d = alongOffset({r.width() - s.width, r.height() - s.height});
    return Rect::fromOffsetSize(r.topLeft() + d, s);
  }
  bool operator==(const Alignment&) const = default;
};

// The sizes a parent allows a box: minimum and maximum width and height (maximums may be infinite).
struct BoxConstraints {
  // Unless set, an axis allows everything from zero to infinity.
  double minWidth = 0, maxWidth = kInfinity, minHeight = 0, maxHeight = kInfinity;
  static BoxConstraints tight(Size s) { return {s.width, s.width, s.height, s.height}; }
  static BoxConstraints loose(Size s) { return {0, s.width, 0, s.height}; }
  // A negative argument means not given: tightFor(50) fixes the width at 50 and leaves the height
  // at 0..infinity.
  static BoxConstraints tightFor(double w = -1, double h = -1) {
    BoxConstraints c;
    if (w >= 0) c.minWidth = c.maxWidth = w;
    if (h >= 0) c.minHeight = c.maxHeight = h;
    return c;
  }
  // The minimums are infinite as well, so this needs a finite parent: enforced within 0..300, both
  // ends become 300 and the box fills it.
  static BoxConstraints expand() { return {kInfinity, kInfinity, kInfinity, kInfinity}; }
  // Written as >= so that crossed limits count as tight; constrainWidth then also has one possible
  // answer, the minimum.
  bool hasTightWidth() const { return minWidth >= maxWidth; }
  bool hasTightHeight() const { return minHeight >= maxHeight; }
  bool isTight() const { return hasTightWidth() && hasTightHeight(); }
  bool hasBoundedWidth() const { return maxWidth < kInfinity; }
  bool hasBoundedHeight() const { return maxHeight < kInfinity; }
  bool isNormalized() const { return minWidth >= 0 && minWidth <= maxWidth && minHeight >= 0 && minHeight <= maxHeight; }
  // An unbounded axis comes back as infinity, so check hasBoundedWidth or hasBoundedHeight before
  // using the result as a real size.
  Size biggest() const { return constrain({kInfinity, kInfinity}); }
  Size smallest() const { return constrain({0, 0}); }
  // std::clamp requires its low end not to exceed its high end, so the upper limit is raised to
  // the minimum first. With crossed limits the minimum wins: 50..30 turns any width into 50.
  double constrainWidth(double w) const { return std::clamp(w, minWidth, std::max(minWidth, maxWidth)); }
  double constrainHeight(double h) const { return std::clamp(h, minHeight, std::max(minHeight, maxHeight)); }
  Size constrain(Size s) const { return {constrainWidth(s.width), constrainHeight(s.height)}; }
  // Gives the room left inside the insets. With 30 of horizontal insets, 20..100 becomes 0..70,
  // and 0..20 becomes 0..0 rather than going negative; an infinite maximum stays infinite.
  BoxConstraints deflate(const EdgeInsets& e) const {
    double h = e.horizontal(), v = e.vertical();
    double dminW = std::max(0.0, minWidth - h), dminH = std::max(0.0, minHeight - v);
    return {dminW, std::max(dminW, maxWidth - h), dminH, std::max(dminH, maxHeight - v)};
  }
  BoxConstraints loosen() const { return {0, maxWidth, 0, maxHeight}; }
  // These constraints, kept within `o`.
  BoxConstraints enforce(const BoxConstraints& o) const {
    // The limits in o win: 0..500 within 100..300 becomes 100..300. o must have its minimums no
    // greater than its maximums, as std::clamp demands.
    return {std::clamp(minWidth, o.minWidth, o.maxWidth), std::clamp(maxWidth, o.minWidth, o.maxWidth),
            std::clamp(minHeight, o.minHeight, o.maxHeight), std::clamp(maxHeight, o.minHeight, o.maxHeight)};
  }
  // Unlike tightFor, this stays within the current range: tighten(300) on 0..200 fixes the width
  // at 200. Negative arguments leave their axis as it was, and the range must not be crossed.
  BoxConstraints tighten(double w = -1, double h = -1) const {
    BoxConstraints c = *this;
    if (w >= 0) c.minWidth = c.maxWidth = std::clamp(w, minWidth, maxWidth);
    if (h >= 0) c.minHeight = c.maxHeight = std::clamp(h, minHeight, maxHeight);
    return c;
  }
  // Raises negative minimums to zero, then lifts each maximum to at least its minimum: -5..-2
  // becomes 0..0 and 50..30 becomes 50..50.
  BoxConstraints normalize() const {
    double mnW = std::max(0.0, minWidth), mnH = std::max(0.0, minHeight);
    return {mnW, std::max(mnW, maxWidth), mnH, std::max(mnH, maxHeight)};
  }
  // Both ends are allowed, with no tolerance for rounding.
  bool isSatisfiedBy(Size s) const {
    return s.width >= minWidth && s.width <= maxWidth && s.height >= minHeight && s.height <= maxHeight;
  }
  bool operator==(const BoxConstraints&) const = default;
};

}  // namespace tk
