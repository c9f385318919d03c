/*
 * Converts between sRGB colours and hue, chroma and tone. fromInt runs the forward CAM16 model;
 * solveToInt goes the other way, first by Newton iteration in findResultByJ and, when that gives
 * no in-gamut colour, through bisectToLimit, which searches the surface of the RGB cube at the
 * wanted luminance. Linear components and luminance y run from 0 to 100. Both directions depend on
 * the sRgb() viewing conditions, so their formulas must remain inverses of each other.
 */
#include "tessel_ui/theme/hct/hct.h"

#include "tessel_ui/theme/hct/viewing_conditions.h"

#include <cmath>
#include <numbers>

namespace tessel {

namespace {
constexpr double kPi = std::numbers::pi;

const Mat3 kLinrgbToXyz{{{0.41233895, 0.35762064, 0.18051042},
                         {0.2126, 0.7152, 0.0722},
                         {0.01932141, 0.11916382, 0.95034478}}};
const Mat3 kCone{{{0.401288, 0.650173, -0.051461},
                  {-0.250268, 1.204414, 0.045854},
                  {-0.002079, 0.048952, 0.953127}}};
// Goes from linear RGB to cone responses with the sRgb() discount and fl / 100 already multiplied
// in, which fromInt does step by step. A change to those viewing conditions needs this matrix and
// its inverse below recomputed.
const Mat3 kScaledDiscountFromLinrgb{{
    {0.001200833568784504, 0.002389694492170889, 0.0002795742885861124},
    {0.0005891086651375999, 0.0029785502573438758, 0.0003270666104008398},
    {0.00010146692491640572, 0.0005364214359186694, 0.0032979401770712076},
}};
const Mat3 kLinrgbFromScaledDiscount{{
    {1373.2198709594231, -1100.4251190754821, -7.278681089101213},
    {-271.815969077903, 559.6580465940733, -32.46047482791194},
    {1.9622899599665666, -57.173814538844006, 308.7233197812385},
}};
constexpr Vec3 kYFromLinrgb{0.2126, 0.7152, 0.0722};

// Entry i: the linear component (0..100) where the 8-bit sRGB value steps from i to i + 1.
struct CriticalPlanes {
  double v[255];
  CriticalPlanes() {
    for (int i = 0; i < 255; ++i) {
      // The half step puts the plane midway between two 8-bit values: entry 0 uses 0.5 / 255 =
      // 0.00196, giving about 0.0152.
      double n = (i + 0.5) / 255.0;
      v[i] = 100.0 * (n <= 0.040449936 ? n / 12.92 : std::pow((n + 0.055) / 1.055, 2.4));
    }
  }
};
const CriticalPlanes& criticalPlanes() {
  static const CriticalPlanes p;
  return p;
}

// Viewing-condition factors that the Newton loop would otherwise recompute.
struct SolverConstants {
  double tInner;
  double p1Factor;  // (50000/13) * Nc * Ncb
  double jExponent; // 1 / c / z
  double awOverNbb;
};
const SolverConstants& solverConstants() {
  static const SolverConstants k = [] {
    const auto& vc = ViewingConditions::sRgb();
    SolverConstants s;
    s.tInner = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    s.p1Factor = (50000.0 / 13.0) * vc.nc * vc.ncb;
    s.jExponent = 1.0 / vc.c / vc.z;
    s.awOverNbb = vc.aw / vc.nbb;
    return s;
  }();
  return k;
}

// Wraps to 0 up to 2π. The four added turns keep the fmod argument positive, so -π/2 becomes 3π/2.
double sanitizeRadians(double angle) { return std::fmod(angle + kPi * 8.0, kPi * 2.0); }

double trueDelinearized(double rgbComponent) {
  double n = rgbComponent / 100.0;
  double d = n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
  return d * 255.0;
}

// The power takes the magnitude and the sign is put back afterwards, because a negative base with
// exponent 0.42 gives NaN.
double chromaticAdaptation(double component) {
  double af = std::pow(std::abs(component), 0.42);
  return MathUtils::signum(component) * 400.0 * af / (af + 27.13);
}

double hueOf(const Vec3& linrgb) {
  Vec3 sd = MathUtils::matrixMultiply(linrgb, kScaledDiscountFromLinrgb);
  double rA = chromaticAdaptation(sd[0]);
  double gA = chromaticAdaptation(sd[1]);
  double bA = chromaticAdaptation(sd[2]);
  double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
  double b = (rA + gA - 2.0 * bA) / 9.0;
  return std::atan2(b, a);
}

// Measures b and c forward from a, so the wrap does no harm: 350°, 10°, 30° compares 20 with 40
// and holds.
bool areInCyclicOrder(double a, double b, double c) {
  return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

double intercept(double source, double mid, double target) { return (mid - source) / (target - source); }

Vec3 lerpPoint(const Vec3& s, double t, const Vec3& e) {
  return {s[0] + (e[0] - s[0]) * t, s[1] + (e[1] - s[1]) * t, s[2] + (e[2] - s[2]) * t};
}

bool isBounded(double x) { return 0.0 <= x && x <= 100.0; }

// Cuts one of the cube's twelve edges with the plane of luminance y: two channels sit at 0 or 100
// and the third is solved. For y = 50, n = 1 needs r = (50 - 7.22) / 0.2126, about 201, so the -1
// marker comes back; n = 4 gives g of about 69.9.
Vec3 nthVertex(double y, int n) {
  double kR = kYFromLinrgb[0], kG = kYFromLinrgb[1], kB = kYFromLinrgb[2];
  double coordA = n % 4 <= 1 ? 0.0 : 100.0;
  double coordB = n % 2 == 0 ? 0.0 : 100.0;
  if (n < 4) {
    double g = coordA, b = coordB;
    double r = (y - g * kG - b * kB) / kR;
    if (isBounded(r)) return {r, g, b};
  } else if (n < 8) {
    double b = coordA, r = coordB;
    double g = (y - r * kR - b * kB) / kG;
    if (isBounded(g)) return {r, g, b};
  } else {
    double r = coordA, g = coordB;
    double b = (y - r * kR - g * kG) / kB;
    if (isBounded(b)) return {r, g, b};
  }
  return {-1.0, -1.0, -1.0};
}

std::array<Vec3, 2> bisectToSegment(double y, double targetHue) {
  Vec3 left{-1.0, -1.0, -1.0};
  Vec3 right = left;
  double leftHue = 0.0, rightHue = 0.0;
  bool initialized = false, uncut = true;
  for (int n = 0; n < 12; ++n) {
    Vec3 mid = nthVertex(y, n);
    if (mid[0] < 0) continue;
    double midHue = hueOf(mid);
    if (!initialized) {
      left = right = mid;
      leftHue = rightHue = midHue;
      initialized = true;
      continue;
    }
    // After the first corner leftHue equals rightHue and the cyclic test cannot succeed, so uncut
    // lets the second corner split the full circle.
    if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
      uncut = false;
      if (areInCyclicOrder(leftHue, targetHue, midHue)) {
        right = mid;
        rightHue = midHue;
      } else {
        left = mid;
        leftHue = midHue;
      }
    }
  }
  return {left, right};
}

Vec3 midpoint(const Vec3& a, const Vec3& b) {
  return {(a[0] + b[0]) / 2.0, (a[1] + b[1]) / 2.0, (a[2] + b[2]) / 2.0};
}

Vec3 bisectToLimit(double y, double targetHue) {
  auto seg = bisectToSegment(y, targetHue);
  Vec3 left = seg[0], right = seg[1];
  double leftHue = hueOf(left);
  const auto& planes = criticalPlanes();
  for (int axis = 0; axis < 3; ++axis) {
    if (left[axis] == right[axis]) continue;
    int lPlane, rPlane;
    // Plane numbers are rounded outwards from the segment's ends, so they can reach -1 and 255.
    if (left[axis] < right[axis]) {
      lPlane = int(std::floor(trueDelinearized(left[axis]) - 0.5));
      rPlane = int(std::ceil(trueDelinearized(right[axis]) - 0.5));
    } else {
      lPlane = int(std::ceil(trueDelinearized(left[axis]) - 0.5));
      rPlane = int(std::floor(trueDelinearized(right[axis]) - 0.5));
    }
    // Eight halvings bring the widest span, -1 to 255, down to 1. The break keeps mPlane strictly
    // between the ends, hence within the table's 0 to 254.
    for (int i = 0; i < 8; ++i) {
      if (std::abs(rPlane - lPlane) <= 1) break;
      int mPlane = int(std::floor((lPlane + rPlane) / 2.0));
      double midPlaneCoordinate = planes.v[mPlane];
      double t = intercept(left[axis], midPlaneCoordinate, right[axis]);
      Vec3 mid = lerpPoint(left, t, right);
      double midHue = hueOf(mid);
      if (areInCyclicOrder(leftHue, targetHue, midHue)) {
        right = mid;
        rPlane = mPlane;
      } else {
        left = mid;
        leftHue = midHue;
        lPlane = mPlane;
      }
    }
  }
  return midpoint(left, right);
}

// Undoes chromaticAdaptation: 200 leads back to a base of 27.13. A magnitude above 400 would make
// the base negative, which pow cannot raise to a fraction, so max turns it into 0.
double inverseChromaticAdaptation(double adapted) {
  double abs = std::abs(adapted);
  double base = std::max(0.0, 27.13 * abs / (400.0 - abs));
  return MathUtils::signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// Newton iteration on J with the inverse CAM16 inlined. 0 means no in-gamut answer.
Argb findResultByJ(double hueRadians, double chroma, double y) {
  const auto& k = solverConstants();
  double j = std::sqrt(y) * 11.0;
  double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
  double p1 = eHue * k.p1Factor;
  double hSin = std::sin(hueRadians);
  double hCos = std::cos(hueRadians);
  for (int iteration = 0; iteration < 5; ++iteration) {
    double jNormalized = j / 100.0;
    double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
    double t = std::pow(alpha * k.tInner, 1.0 / 0.9);
    double p2 = k.awOverNbb * std::pow(jNormalized, k.jExponent);
    double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
    double a = gamma * hCos;
    double b = gamma * hSin;
    // Solves the a, b and p2 formulas of fromInt for the three responses. With a = b = 0 each is
    // 460/1403 of p2, and the weights 2, 1 and 0.05 add them up to p2 again.
    double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
    double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
    double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
    Vec3 scaled{inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                inverseChromaticAdaptation(bA)};
    Vec3 linrgb = MathUtils::matrixMultiply(scaled, kLinrgbFromScaledDiscount);
    if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0) return 0;
    double fnj = kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1] + kYFromLinrgb[2] * linrgb[2];
    if (fnj <= 0) return 0;
    // The fifth round is accepted even if y is still off by more than 0.002. The upper limit is
    // tested just here, as an earlier J may still overshoot.
    if (iteration == 4 || std::abs(fnj - y) < 0.002) {
      if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01) return 0;
      return ColorUtils::argbFromLinrgb(linrgb);
    }
    // Newton step that treats luminance as growing with J squared: fnj = 40 and y = 50 raise J by
    // 10 / 80, to 1.125 times its value.
    j = j - (fnj - y) * j / (2.0 * fnj);
  }
  return 0;
}
}  // namespace

// Near-grey requests and extreme tones leave first, so y lies strictly between 0 and 100 for both
// searches. When the chroma is out of reach, the fallback holds luminance and hue and gives up
// chroma.
Argb HctSolver::solveToInt(double hueDegrees, double chroma, double lstar) {
  if (chroma < 0.0001 || lstar < 0.0001 || lstar > 99.9999) return ColorUtils::argbFromLstar(lstar);
  double h = MathUtils::sanitizeDegreesDouble(hueDegrees) / 180.0 * kPi;
  double y = ColorUtils::yFromLstar(lstar);
  Argb exact = findResultByJ(h, chroma, y);
  if (exact != 0) return exact;
  return ColorUtils::argbFromLinrgb(bisectToLimit(y, h));
}

Hct Hct::fromInt(Argb argb) {
  const auto& vc = ViewingConditions::sRgb();
  Vec3 lin{ColorUtils::linearized(ColorUtils::redOf(argb)), ColorUtils::linearized(ColorUtils::greenOf(argb)),
           ColorUtils::linearized(ColorUtils::blueOf(argb))};
  Vec3 xyz = MathUtils::matrixMultiply(lin, kLinrgbToXyz);
  Vec3 cone = MathUtils::matrixMultiply(xyz, kCone);
  Vec3 adapted;
  for (int i = 0; i < 3; ++i) {
    double d = vc.rgbD[i] * cone[i];
    double f = std::pow(vc.fl * std::abs(d) / 100.0, 0.42);
    adapted[i] = MathUtils::signum(d) * 400.0 * f / (f + 27.13);
  }
  double rA = adapted[0], gA = adapted[1], bA = adapted[2];
  double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
  double b = (rA + gA - 2.0 * bA) / 9.0;
  double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
  double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
  double hue = std::atan2(b, a) * 180.0 / kPi;
  if (hue < 0) hue += 360.0;
  else if (hue >= 360.0) hue -= 360.0;
  double jj = 100.0 * std::pow(p2 * vc.nbb / vc.aw, vc.c * vc.z);
  // The extra turn does not alter the cosine below, so findResultByJ can do without it.
  double huePrime = hue < 20.14 ? hue + 360.0 : hue;
  double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
  double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
  double t = p1 * std::hypot(a, b) / (u + 0.305);
  double alpha = std::pow(t, 0.9) / solverConstants().tInner;
  double chroma = alpha * std::sqrt(jj / 100.0);
  return Hct(argb, hue, chroma, ColorUtils::lstarFromY(xyz[1]));
}

// Measures the solved colour again through fromInt, so a request beyond the gamut stores the lower
// chroma it reached.
Hct Hct::from(double hue, double chroma, double tone) {
  return fromInt(HctSolver::solveToInt(hue, chroma, tone));
}

}  // namespace tessel
