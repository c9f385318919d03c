/*
 * Converts between packed ARGB, linear RGB, XYZ and L*a*b*. Linear components and Y run from 0 to
 * 100, not 0 to 1, which is why values are divided by 100 before the transfer curves. Lightness
 * depends on Y alone, so a grey can be made from L* without any hue.
 */
#include "tessel_ui/theme/hct/color_utils.h"

#include <cmath>

namespace tessel {

// Wraps into 0 up to but excluding 360: -30 becomes 330 and 725 becomes 5.
double MathUtils::sanitizeDegreesDouble(double degrees) {
  double r = std::fmod(degrees, 360.0);
  if (r < 0) r += 360.0;
  // fmod of a tiny negative value plus 360 may round to 360 itself.
  if (r >= 360.0) r -= 360.0;
  return r;
}

namespace {
// The rows give X, Y and Z; the middle row sums to 1, so white has a Y of 100.
const Mat3 kLinrgbToXyz{{{0.41233895, 0.35762064, 0.18051042},
                         {0.2126, 0.7152, 0.0722},
                         {0.01932141, 0.11916382, 0.95034478}}};

// Cube root with a straight segment near zero, where the root's slope would grow without bound.
double labF(double t) {
  return t > ColorUtils::kEpsilon ? std::cbrt(t) : (ColorUtils::kKappa * t + 16.0) / 116.0;
}

// The 256 possible linearized components, computed once.
struct LinearTable {
  double v[256];
  LinearTable() {
    for (int i = 0; i < 256; ++i) {
      double n = i / 255.0;
      v[i] = (n <= 0.040449936 ? n / 12.92 : std::pow((n + 0.055) / 1.055, 2.4)) * 100.0;
    }
  }
};
const LinearTable& linearTable() {
  static const LinearTable t;
  return t;
}
}  // namespace

// The mask keeps the index inside the table; 256 would read entry 0.
double ColorUtils::linearized(int component) { return linearTable().v[component & 0xFF]; }

int ColorUtils::delinearized(double linear) {
  double x = linear / 100.0;
  // A linear value of 50 encodes to about 0.735, which rounds to 188.
  double d = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
  double r = std::round(d * 255.0);
  if (!(r >= 0)) return 0;  // also NaN
  if (r > 255) return 255;
  return int(r);
}

Argb ColorUtils::argbFromLinrgb(const Vec3& linrgb) {
  return argbFromRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

Vec3 ColorUtils::xyzFromArgb(Argb argb) {
  Vec3 lin{linearized(redOf(argb)), linearized(greenOf(argb)), linearized(blueOf(argb))};
  return MathUtils::matrixMultiply(lin, kLinrgbToXyz);
}

Vec3 ColorUtils::labFromArgb(Argb argb) {
  Vec3 xyz = xyzFromArgb(argb);
  double fx = labF(xyz[0] / kWhitePointD65[0]);
  double fy = labF(xyz[1] / kWhitePointD65[1]);
  double fz = labF(xyz[2] / kWhitePointD65[2]);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double ColorUtils::lstarFromArgb(Argb argb) {
  double y = xyzFromArgb(argb)[1];
  return 116.0 * labF(y / 100.0) - 16.0;
}

double ColorUtils::yFromLstar(double lstar) {
  // Inverts labF: for L* 50, f is about 0.569 and Y about 18.4.
  double f = (lstar + 16.0) / 116.0;
  double f3 = f * f * f;
  return f3 > kEpsilon ? 100.0 * f3 : 100.0 * (116.0 * f - 16.0) / kKappa;
}

double ColorUtils::lstarFromY(double y) { return 116.0 * labF(y / 100.0) - 16.0; }

Argb ColorUtils::argbFromLstar(double lstar) {
  int g = delinearized(yFromLstar(lstar));
  // The multiplication copies the grey into all three channels: L* 50 gives 0x77, hence
  // 0xFF777777.
  return 0xFF000000u + Argb(g) * 0x010101u;
}

}  // namespace tessel
