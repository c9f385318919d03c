#pragma once
// The numbers the glass program evaluates its outline from: the superellipse corner fits, the
// flat interior of a pane and the rim's light profile.
#include "platform/toolkit/foundation/geometry.h"

#include <utility>
#include <vector>

namespace tessel {

class LiquidGlassStyle;

namespace glass {

struct Octant {
  tk::Offset center, joint;
  double n = 0, radius = 0;
};
// (exponent, x0) for side / radius.
std::pair<double, double> octantFit(double ratio);
Octant superellipseOctant(double halfSize, double radius);
// 12 numbers: both octants' n, joint and radius, then both centres.
std::vector<double> cornerCurve(double halfWidth, double halfHeight, double radius);
// 48 numbers, corners top-left, top-right, bottom-right, bottom-left.
std::vector<double> cornerCurves(tk::Size size, const tk::BorderRadius& radius);
// The flat interior the program leaves unrefracted, or the empty rectangle.
tk::Rect inner(const tk::Rect& rect, double radius, tk::Size size, const LiquidGlassStyle& style, bool hasRim);
double roundOf(tk::Size size, double r);
// Eight (angle, lit) pairs along a quarter of the outline.
std::vector<std::pair<double, double>> turns(tk::Size size, double round);
// The quarter profile mirrored round the full turn: 29 (position, lit) stops.
std::vector<std::pair<double, double>> sweepStops(tk::Size size, double round);

}  // namespace glass
}  // namespace tessel
