/*
 * Turns a pane's size, corner radii and style into the numbers for its outline, its flat middle
 * and its rim light. Each corner is built from two octants, one per half side, whose exponent and
 * joint come from a table fit. The rim profile is worked out for a quarter of the outline and then
 * mirrored round the full turn. The functions share nothing but constant tables.
 */
#include "tessel_ui/surfaces/liquid_glass_geometry.h"

#include "tessel_ui/surfaces/liquid_glass_style.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tessel::glass {

namespace {
struct FitRow {
  double ratio, n, k;
};
constexpr std::array<FitRow, 11> kFit{{{2.0, 2.0, 1.13276676},
                                       {2.1, 2.18349805, 1.20311921},
                                       {2.2, 2.33888662, 1.28698796},
                                       {2.3, 2.48660575, 1.36351941},
                                       {2.4, 2.62226596, 1.44717976},
                                       {2.5, 2.7514899, 1.53385819},
                                       {3.0, 3.36298265, 1.98288283},
                                       {3.5, 4.08649929, 2.23811846},
                                       {4.0, 4.85481134, 2.47563463},
                                       {4.5, 5.62945551, 2.72948597},
                                       {5.0, 6.43023796, 2.98020421}}};
struct TurnRow {
  double along, down, lit;
};
constexpr TurnRow kTurns[6] = {{1.53, 0, 0.68}, {1.0, 0, 0.48}, {0.3, 0.3, 0.38}, {0, 1.0, 0.17}, {0, 1.5, 0.07}, {0, 2.0, 0.03}};
double shortest(tk::Size s) { return std::min(s.width, s.height); }
}  // namespace

// Interpolates between neighbouring rows; ratios below 2 take the first row, and those above 5
// follow a line starting at the last. For 2.25 the rows 2.2 and 2.3 mix half and half: n is about
// 2.413, k about 1.325 and x0 about 0.245.
std::pair<double, double> octantFit(double ratio) {
  double n, k;
  if (ratio > 5.0) {
    n = 6.43023796 + 1.559599389 * (ratio - 5);
    k = 2.98020421 + 0.522807185 * (ratio - 5);
  } else {
    size_t i = 9;
    for (size_t j = 0; j < 10; ++j)
      if (kFit[j + 1].ratio >= ratio) {
        i = j;
        break;
      }
    const double t = std::max(0.0, (ratio - kFit[i].ratio) / (kFit[i + 1].ratio - kFit[i].ratio));
    n = kFit[i].n + (kFit[i + 1].n - kFit[i].n) * t;
    k = kFit[i].k + (kFit[i + 1].k - kFit[i].k) * t;
  }
  return {n, 1 - 1 / k};
}

Octant superellipseOctant(double a, double r) {
  // The negated test also sends NaN out here with an all-zero octant; a zero radius would divide
  // by zero below.
  if (!(r > 0.001)) return {};
  const auto [n, x0] = octantFit(2 * a / r);
  const tk::Offset joint{x0 * a, std::pow(1 - std::pow(x0, n), 1 / n) * a};
  const double s = std::pow(joint.dx / joint.dy, n - 1);
  const double g = a - r * 0.2928932188134524;
  const tk::Offset m{g, g};
  // The normal at the joint meets the diagonal at the subtracted term, and the radius is the
  // distance from there to m. With a = r = 10 that point is the origin and the radius is 10, a
  // plain circle.
  const double radius = (g - (joint.dx - joint.dy * s) / (1 - s)) * 1.4142135623730951;
  const tk::Offset d = m - joint;
  const double len = std::hypot(d.dx, d.dy);
  const double h = std::max(0.0, radius * radius - len * len / 4);
  const tk::Offset mid{(joint.dx + m.dx) / 2, (joint.dy + m.dy) / 2};
  // Of the two centres whose arc passes through both joint and m, takes the one on the inner side
  // of the chord.
  const tk::Offset center = len > 0 ? mid + tk::Offset{d.dy, -d.dx} * (std::sqrt(h) / len) : mid;
  return {center, joint, n, radius};
}

std::vector<double> cornerCurve(double hw, double hh, double r) {
  const Octant a = superellipseOctant(hw, r), b = superellipseOctant(hh, r);
  return {a.n, a.joint.dx, a.joint.dy, a.radius, b.n, b.joint.dx, b.joint.dy, b.radius,
          a.center.dx, a.center.dy, b.center.dx, b.center.dy};
}

std::vector<double> cornerCurves(tk::Size size, const tk::BorderRadius& br) {
  std::vector<double> out;
  for (const tk::Radius& r : {br.topLeft, br.topRight, br.bottomRight, br.bottomLeft}) {
    const auto c = cornerCurve(size.width / 2, size.height / 2, r.x);
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

tk::Rect inner(const tk::Rect& rect, double radius, tk::Size size, const LiquidGlassStyle& style, bool hasRim) {
  const auto& v = style.values();
  if (v.refraction < 0 || v.fringe != 0) return {};
  double d = std::max(10.0, v.edgeWidth + 0.67);
  if (hasRim) d = std::max(d, 5.0);
  double e = std::min(v.bevel, shortest(size) / 4);
  e = std::max(e, d + shortest(size) / 2 * 0.03);
  e += 0.01;
  // Pulls the corners in to the 45-degree point of the inset rounded corner: radius 20 with e =
  // 12.01 gives c of about 2.34.
  const double c = std::max(radius - e, 0.0) * 0.2928932188134524;
  const tk::Rect r = rect.deflate(e + c);
  if (r.width() <= 0 || r.height() <= 0) return {};
  return r;
}

double roundOf(tk::Size size, double r) { return std::clamp(r, 0.0, shortest(size) / 2); }

std::vector<std::pair<double, double>> turns(tk::Size size, double round) {
  std::vector<std::pair<double, double>> out{{0, 1.0}};
  const double hw = size.width / 2, hh = size.height / 2;
  for (const TurnRow& t : kTurns) {
    const double x = std::min(t.along * round, hw), y = std::min(t.down * round, hh);
    // The clamps above can fold points together on a small pane, so max keeps the angles from
    // running backwards. A 100 x 100 pane with round 20 starts with atan2(19.4, 50), about 0.37.
    const double angle = std::max(std::atan2(hw - x, hh - y), out.back().first);
    out.push_back({angle, t.lit});
  }
  out.push_back({M_PI / 2, 0});
  return out;
}

std::vector<std::pair<double, double>> sweepStops(tk::Size size, double round) {
  const auto t = turns(size, round);
  std::vector<std::pair<double, double>> out;
  const double turn = 2 * M_PI;
  // Light peaks at positions 0.25 and 0.75 and is 0 at 0, 0.5 and 1. Later runs skip the stop the
  // run before ended on, so the count is 8 + 7 + 7 + 7 = 29.
  for (auto it = t.rbegin(); it != t.rend(); ++it) out.push_back({(M_PI / 2 - it->first) / turn, it->second});
  for (size_t i = 1; i < t.size(); ++i) out.push_back({(M_PI / 2 + t[i].first) / turn, t[i].second});
  for (auto it = t.rbegin() + 1; it != t.rend(); ++it) out.push_back({(3 * M_PI / 2 - it->first) / turn, it->second});
  for (size_t i = 1; i < t.size(); ++i) out.push_back({(3 * M_PI / 2 + t[i].first) / turn, t[i].second});
  return out;
}

}  // namespace tessel::glass
