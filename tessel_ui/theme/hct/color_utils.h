#pragma once
// Colour arithmetic on 32-bit ARGB values: sRGB transfer, XYZ, L*a*b* and L*.
// Linear components and Y are on a 0..100 scale; L* on 0..100.
#include <array>
#include <cstdint>

namespace tessel {

using Argb = std::uint32_t;
using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

namespace MathUtils {
// x mod 360 in [0, 360).
double sanitizeDegreesDouble(double degrees);
// result[i] = row i . vector
inline Vec3 matrixMultiply(const Vec3& v, const Mat3& m) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
          m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}
inline double signum(double x) { return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0); }
inline double clampDouble(double lo, double hi, double x) { return x < lo ? lo : (x > hi ? hi : x); }
}  // namespace MathUtils

namespace ColorUtils {
inline constexpr double kEpsilon = 216.0 / 24389.0;
inline constexpr double kKappa = 24389.0 / 27.0;
inline constexpr Vec3 kWhitePointD65{95.047, 100.0, 108.883};

inline int alphaOf(Argb c) { return int((c >> 24) & 0xFF); }
inline int redOf(Argb c) { return int((c >> 16) & 0xFF); }
inline int greenOf(Argb c) { return int((c >> 8) & 0xFF); }
inline int blueOf(Argb c) { return int(c & 0xFF); }
inline Argb argbFromRgb(int r, int g, int b) {
  return 0xFF000000u | (Argb(r & 0xFF) << 16) | (Argb(g & 0xFF) << 8) | Argb(b & 0xFF);
}

double linearized(int component);
int delinearized(double linear);
Argb argbFromLinrgb(const Vec3& linrgb);
Vec3 xyzFromArgb(Argb argb);
Vec3 labFromArgb(Argb argb);
double lstarFromArgb(Argb argb);
double yFromLstar(double lstar);
double lstarFromY(double y);
Argb argbFromLstar(double lstar);
}  // namespace ColorUtils

}  // namespace tessel
