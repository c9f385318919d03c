/*
 * Solves the easing curves whose formula needs a search or a rescale, and holds one shared
 * instance of each named curve for callers to pass around by pointer.
 */
#include "platform/toolkit/scheduler/curves.h"
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace tk {

// The Bezier gives both x and y from a parameter s, so t has to be treated as an x: bisection
// narrows s until x(s) is within 1e-7 of t, then y is read there. That needs x to rise with s,
// which holds for a and c in 0..1.
double Cubic::transformInternal(double t) const {
  auto ev = [](double p1, double p2, double s) { return 3 * p1 * (1 - s) * (1 - s) * s + 3 * p2 * (1 - s) * s * s + s * s * s; };
  double lo = 0, hi = 1;
  for (int i = 0; i < 60; ++i) {
    double mid = (lo + hi) / 2;
    double x = ev(a, c, mid);
    if (std::abs(t - x) < 1e-7) return ev(b, d, mid);
    if (x < t) lo = mid;
    else hi = mid;
  }
  return ev(b, d, (lo + hi) / 2);
}

// Rescales progress before easing: for 0.5..1, t = 0.75 gives 0.5. begin must be below end.
double Interval::transformInternal(double t) const {
  double u = std::clamp((t - begin) / (end - begin), 0.0, 1.0);
  return curve ? curve->transform(u) : u;
}

namespace curves {

const CurvePtr linear = std::make_shared<FunctionCurve>([](double t) { return t; });
const CurvePtr ease = std::make_shared<Cubic>(0.25, 0.1, 0.25, 1.0);
const CurvePtr easeIn = std::make_shared<Cubic>(0.42, 0.0, 1.0, 1.0);
const CurvePtr easeOut = std::make_shared<Cubic>(0.0, 0.0, 0.58, 1.0);
const CurvePtr easeInOut = std::make_shared<Cubic>(0.42, 0.0, 0.58, 1.0);
const CurvePtr easeInCubic = std::make_shared<Cubic>(0.55, 0.055, 0.675, 0.19);
const CurvePtr easeOutCubic = std::make_shared<Cubic>(0.215, 0.61, 0.355, 1.0);
const CurvePtr easeInOutCubic = std::make_shared<Cubic>(0.645, 0.045, 0.355, 1.0);
const CurvePtr fastOutSlowIn = std::make_shared<Cubic>(0.4, 0.0, 0.2, 1.0);
// The last y, 1.275, lies above 1, so the result passes 1 before it settles.
const CurvePtr easeOutBack = std::make_shared<Cubic>(0.175, 0.885, 0.32, 1.275);
const CurvePtr decelerate = std::make_shared<FunctionCurve>([](double t) { return 1.0 - (1.0 - t) * (1.0 - t); });
const CurvePtr easeInToLinear = std::make_shared<Cubic>(0.67, 0.03, 0.65, 0.09);
const CurvePtr linearToEaseOut = std::make_shared<Cubic>(0.35, 0.91, 0.33, 0.97);
CurvePtr cubic(double a, double b, double c, double d) { return std::make_shared<Cubic>(a, b, c, d); }
CurvePtr flipped(CurvePtr c) { return std::make_shared<FlippedCurve>(std::move(c)); }

}  // namespace curves
}  // namespace tk
