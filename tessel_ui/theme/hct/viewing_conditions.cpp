/*
 * Derives the CAM16 factors that depend on the surroundings rather than on the colour, and holds
 * one shared set for sRGB that the conversions in hct.cpp read.
 */
#include "tessel_ui/theme/hct/viewing_conditions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessel {

namespace {
const Mat3 kCone{{{0.401288, 0.650173, -0.051461},
                  {-0.250268, 1.204414, 0.045854},
                  {-0.002079, 0.048952, 0.953127}}};

double lerp(double a, double b, double t) { return a + (b - a) * t; }
}  // namespace

ViewingConditions ViewingConditions::make(const Vec3& whitePoint, double adaptingLuminance,
                                          double backgroundLstar, double surround,
                                          bool discountingIlluminant) {
  Vec3 rgbW = MathUtils::matrixMultiply(whitePoint, kCone);
  // Surround 2 gives f = 1 and c = 0.69; surround 0 gives f = 0.8 and c = 0.525.
  double f = 0.8 + surround / 10.0;
  double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
  double d = discountingIlluminant
                 ? 1.0
                 : f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
  d = std::clamp(d, 0.0, 1.0);
  double nc = f;
  // With d = 1 each factor scales the white point's cone response to 100; with d = 0 it is 1 and
  // nothing is discounted.
  Vec3 rgbD{d * (100.0 / rgbW[0]) + 1.0 - d, d * (100.0 / rgbW[1]) + 1.0 - d,
            d * (100.0 / rgbW[2]) + 1.0 - d};
  double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
  double k4 = k * k * k * k;
  double k4F = 1.0 - k4;
  double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
  double n = ColorUtils::yFromLstar(backgroundLstar) / whitePoint[1];
  double z = 1.48 + std::sqrt(n);
  double nbb = 0.725 / std::pow(n, 0.2);
  double ncb = nbb;
  Vec3 rgbA;
  for (int i = 0; i < 3; ++i) {
    double af = std::pow(fl * rgbD[i] * rgbW[i] / 100.0, 0.42);
    rgbA[i] = 400.0 * af / (af + 27.13);
  }
  // Uses the weights 2, 1 and 0.05 that p2 has in Hct::fromInt, so white itself comes out at J =
  // 100.
  double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
  ViewingConditions vc;
  vc.n = n;
  vc.aw = aw;
  vc.nbb = nbb;
  vc.ncb = ncb;
  vc.c = c;
  vc.nc = nc;
  vc.rgbD = rgbD;
  vc.fl = fl;
  vc.z = z;
  return vc;
}

const ViewingConditions& ViewingConditions::sRgb() {
  // The luminance works out at about 11.7, from 63.7 times 0.184.
  static const ViewingConditions vc =
      make(ColorUtils::kWhitePointD65, (200.0 / std::numbers::pi) * ColorUtils::yFromLstar(50.0) / 100.0,
           50.0, 2.0, false);
  return vc;
}

}  // namespace tessel
