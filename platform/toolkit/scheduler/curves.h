#pragma once
// Easing curves.
#include <functional>
#include <memory>
#include <utility>

namespace tk {

// Maps progress 0..1 to eased progress; transform pins the ends.
class Curve {
 public:
  virtual ~Curve() = default;
  virtual double transformInternal(double t) const = 0;
  double transform(double t) const {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    return transformInternal(t);
  }
};

// Curves are shared and immutable.
using CurvePtr = std::shared_ptr<const Curve>;

// A cubic Bezier easing from (0, 0) to (1, 1) through (a, b) and (c, d).
class Cubic : public Curve {
 public:
  Cubic(double a, double b, double c, double d) : a(a), b(b), c(c), d(d) {}
  double transformInternal(double t) const override;
  double a, b, c, d;
};

// Runs `curve` within [begin, end] of the progress; 0 before, 1 after.
class Interval : public Curve {
 public:
  Interval(double begin, double end, CurvePtr curve = {}) : begin(begin), end(end), curve(std::move(curve)) {}
  double transformInternal(double t) const override;
  double begin, end;
  CurvePtr curve;
};

// Jumps from 0 to 1 at the threshold.
class Threshold : public Curve {
 public:
  explicit Threshold(double at) : threshold(at) {}
  double transformInternal(double t) const override { return t < threshold ? 0 : 1; }
  double threshold;
};

// The curve mirrored in time and value.
class FlippedCurve : public Curve {
 public:
  explicit FlippedCurve(CurvePtr c) : curve(std::move(c)) {}
  double transformInternal(double t) const override { return 1 - curve->transform(1 - t); }
  CurvePtr curve;
};

// A curve from a function.
class FunctionCurve : public Curve {
 public:
  explicit FunctionCurve(std::function<double(double)> f) : f(std::move(f)) {}
  double transformInternal(double t) const override { return f(t); }
  std::function<double(double)> f;
};

namespace curves {

extern const CurvePtr linear, ease, easeIn, easeOut, easeInOut, easeInCubic, easeOutCubic, easeInOutCubic,
    fastOutSlowIn, easeOutBack, decelerate, easeInToLinear, linearToEaseOut;
CurvePtr cubic(double a, double b, double c, double d);
CurvePtr flipped(CurvePtr c);

}  // namespace curves
}  // namespace tk
