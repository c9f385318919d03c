#include "tessel_ui/surfaces/liquid_glass_program.h"

#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/runtime/runtime.h"
#include "tessel_ui/surfaces/liquid_glass_geometry.h"
#include "tessel_ui/surfaces/liquid_glass_style.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include <functional>

namespace tessel::glass {

namespace {

// Input indices the program reads.
enum : int {
  kFragToLocal = 2,
  kMain = 6,
  kPixel = 14,
  kHaze = 16,
  kHazeStrength = 24,
  kVeil = 25,
  kSize = 29,
  kBevel = 31,
  kRadii = 33,
  kRefraction = 85,
  kSaturation = 86,
  kBrightness = 87,
  kTint = 88,
  kHighlight = 92,
  kEdgeWidth = 93,
  kFringe = 94,
  kGlowCenter = 95,
  kGlowStrength = 97,
  kTone = 98,
  kGlowRadius = 99,
  kGlowFalloff = 100,
  kShade = 101,
  kLensDepth = 102,
  kSheen = 104,
  kSheenFocus = 105,
  kSheenSpread = 106,
  kShadeEnd = 107,
  kMode = 108,
  kProfile = 109,
  kGoo = 213,
  kInner = 281,
};

struct V2 {
  float x = 0, y = 0;
};
inline float len(V2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// e^x for x <= 0 to about 2e-7 relative: 2^(x log2 e) split into a power of two and a
// polynomial, without the library call's checks (the program calls it several times a pixel).
inline float fastExp(float x) {
  x = std::max(x, -87.f) * 1.44269504f;
  const int whole = int(x) - (x < float(int(x)) ? 1 : 0);  // floor, without the library call
  const float fl = float(whole), f = x - fl;
  const float p = 1.f + f * (0.69314718f + f * (0.24022651f + f * (0.05550411f + f * (0.00961813f + f * 0.00133336f))));
  int32_t bits;
  std::memcpy(&bits, &p, 4);
  bits += int32_t(whole) * (1 << 23);
  float out;
  std::memcpy(&out, &bits, 4);
  return out;
}

// The cube root of v >= 0 to about 1e-6 relative: a first guess from the exponent bits and two
// Newton steps.
inline float fastCbrt(float v) {
  if (!(v > 0)) return 0.f;
  int32_t bits;
  std::memcpy(&bits, &v, 4);
  bits = bits / 3 + 709921077;
  float y;
  std::memcpy(&y, &bits, 4);
  for (int i = 0; i < 3; ++i) y = y - (y * y * y - v) / (3 * y * y);
  return y;
}

// About the distance to a box with per-corner radii, negative inside (centre c, half size h). The
// corners are p-norm arcs, longer and fuller than circles, close to the superellipse the pane is
// clipped to.
float boxDistance(V2 p, V2 c, V2 h, const float r[4]) {
  constexpr float kPower = 3.f, kReach = 1.25f;
  const float dx = p.x - c.x, dy = p.y - c.y;
  const float rad = std::min({(dy < 0 ? (dx < 0 ? r[0] : r[1]) : (dx < 0 ? r[3] : r[2])) * kReach, h.x, h.y});
  const float qx = std::abs(dx) - h.x + rad, qy = std::abs(dy) - h.y + rad;
  const float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
  static_assert(kPower == 3.f, "the corner's norm below is the cube one");
  const float corner = ox > 0 || oy > 0 ? fastCbrt(ox * ox * ox + oy * oy * oy) : 0.f;
  return corner + std::min(std::max(qx, qy), 0.f) - rad;
}

// boxDistance and its outward gradient (unit length, or zero at the centre) at once.
float boxDistanceAndNormal(V2 p, V2 c, V2 h, const float r[4], V2& normal) {
  constexpr float kReach = 1.25f;
  const float dx = p.x - c.x, dy = p.y - c.y;
  const float rad = std::min({(dy < 0 ? (dx < 0 ? r[0] : r[1]) : (dx < 0 ? r[3] : r[2])) * kReach, h.x, h.y});
  const float qx = std::abs(dx) - h.x + rad, qy = std::abs(dy) - h.y + rad;
  const float sx = dx < 0 ? -1.f : 1.f, sy = dy < 0 ? -1.f : 1.f;
  if (qx > 0 || qy > 0) {
    const float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
    // The cube norm's gradient is (ox², oy²) / corner²: normalised, the corner² drops out.
    const float gx = ox * ox, gy = oy * oy, gl = std::sqrt(gx * gx + gy * gy);
    normal = {sx * gx / gl, sy * gy / gl};
    return fastCbrt(ox * ox * ox + oy * oy * oy) - rad;
  }
  if (dx == 0 && dy == 0) normal = {0, 0};
  else normal = qx > qy ? V2{sx, 0} : V2{0, sy};
  return std::max(qx, qy) - rad;
}

class LiquidGlassProgram : public tk::FragmentProgram {
 public:
  int floatCount() const override { return kInputCount; }
  int samplerCount() const override { return 1; }

  void shadeRow(const tk::FragmentInputs& in, float y, float x0, float dx, int n, float* rgba) const override {
    const auto f = [&](int i) { return in.f(size_t(i)); };
    const tk::ImageSampler* atlas = in.samplers.empty() ? nullptr : &in.samplers[0];
    const V2 size{f(kSize), f(kSize + 1)};
    const float bevel = std::max(f(kBevel), 1e-3f);
    const float refraction = f(kRefraction), depth = f(kLensDepth), fringe = f(kFringe);
    const float sat = f(kSaturation), bright = f(kBrightness), tone = f(kTone);
    const float tint[4] = {f(kTint), f(kTint + 1), f(kTint + 2), f(kTint + 3)};
    const float veil[4] = {f(kVeil), f(kVeil + 1), f(kVeil + 2), f(kVeil + 3)};
    const float highlight = f(kHighlight), edge = std::max(f(kEdgeWidth), 0.5f);
    const float sheen = f(kSheen), focus = f(kSheenFocus), spread = std::max(f(kSheenSpread), 0.05f);
    const float shade = f(kShade), shadeEnd = f(kShadeEnd);
    const V2 glowAt{f(kGlowCenter), f(kGlowCenter + 1)};
    const float glow = f(kGlowStrength), glowRadius = std::max(f(kGlowRadius), 1e-3f), glowFalloff = f(kGlowFalloff);
    const float inner[4] = {f(kInner), f(kInner + 1), f(kInner + 2), f(kInner + 3)};
    const bool hasInner = inner[2] > inner[0] && inner[3] > inner[1];
    const float px = std::max(f(kPixel), 1e-3f);
    const int mode = int(f(kMode) + 0.5f);
    const float radii[4] = {f(kRadii), f(kRadii + 1), f(kRadii + 2), f(kRadii + 3)};
    const V2 centre{size.x / 2, size.y / 2};

    auto distance = [&](V2 p) -> float {
      if (mode == 1) {
        // The outline's distance from the centre by direction, interpolated between its 64 rays.
        const V2 d{p.x - centre.x, p.y - centre.y};
        float a = std::atan2(d.y, d.x) / float(2 * M_PI / 64);
        if (a < 0) a += 64;
        const int k = int(a) % 64;
        const float t = a - std::floor(a);
        const float r = f(kProfile + k) * (1 - t) + f(kProfile + (k + 1) % 64) * t;
        return len(d) - r;
      }
      if (mode == 2) {
        // Members blended by a smooth minimum, so the necks between them bend light too.
        const int count = std::min(6, int(f(kGoo + 24) + 0.5f));
        float best = 1e9f;
        for (int i = 0; i < count; ++i) {
          const V2 c{f(kGoo + 4 * i), f(kGoo + 4 * i + 1)};
          const V2 h{std::abs(f(kGoo + 4 * i + 2)), std::abs(f(kGoo + 4 * i + 3))};
          const float rr = f(kGoo + 30) > 0 ? std::min(f(kGoo + 30), std::min(h.x, h.y)) : std::min(h.x, h.y);
          const float r4[4] = {rr, rr, rr, rr};
          const float d = boxDistance(p, c, h, r4);
          const float k = 8.f, m = std::clamp(0.5f + 0.5f * (d - best) / k, 0.f, 1.f);
          best = i == 0 ? d : d * (1 - m) + best * m - k * m * (1 - m);
        }
        return best;
      }
      return boxDistance(p, centre, centre, radii);
    };

    const float stepX = f(kMain + 2) != 0 ? f(kMain + 2) : 1.f, stepY = f(kMain + 3) != 0 ? f(kMain + 3) : 1.f;
    const float originX = f(kMain), originY = f(kMain + 1), perX = 1 / stepX, perY = 1 / stepY;
    const float clampL = f(kMain + 4), clampT = f(kMain + 5), clampR = std::max(clampL, f(kMain + 6)), clampB = std::max(clampT, f(kMain + 7));
    // The haze capture, more blurred, is mixed in at its strength.
    const float haze = std::clamp(f(kHazeStrength), 0.f, 1.f);
    const float hStepX = f(kHaze + 2) != 0 ? f(kHaze + 2) : 1.f, hStepY = f(kHaze + 3) != 0 ? f(kHaze + 3) : 1.f;
    const float hOriginX = f(kHaze), hOriginY = f(kHaze + 1), hPerX = 1 / hStepX, hPerY = 1 / hStepY;
    const float hClampL = f(kHaze + 4), hClampT = f(kHaze + 5), hClampR = std::max(hClampL, f(kHaze + 6)),
                hClampB = std::max(hClampT, f(kHaze + 7));
    auto sampleAt = [&](V2 local, float out[4]) {
      if (!atlas) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
      }
      const float tx = std::clamp((local.x - originX) * perX, clampL, clampR), ty = std::clamp((local.y - originY) * perY, clampT, clampB);
      atlas->sample(tx, ty, out);
      if (haze > 0) {
        float h[4];
        atlas->sample(std::clamp((local.x - hOriginX) * hPerX, hClampL, hClampR), std::clamp((local.y - hOriginY) * hPerY, hClampT, hClampB), h);
        for (int k = 0; k < 4; ++k) out[k] += (h[k] - out[k]) * haze;
      }
    };
    const V2 toLocal{f(kFragToLocal), f(kFragToLocal + 1)};
    const float rimBand = 1.5f * bevel + 2 * edge;
    const float perBevel = 1 / bevel, perEdge = 1 / edge, perSpread = 1 / spread, perShadeLine = 1 / std::max(px, 0.67f);
    const float perHeight = size.y > 0 ? 1 / size.y : 0.f;
    // The fitted corners stray from the clipped outline by a part of their radius.
    const float outside = 1.5f + 0.1f * std::max({radii[0], radii[1], radii[2], radii[3], mode == 2 ? f(kGoo + 30) : 0.f});
    // Past this depth the edge light and the shade line are below a thousandth.
    const float unlit = 7 * std::max(edge, std::max(px, 0.67f));

    auto shadeOne = [&](int i) {
      const V2 p{x0 + float(i) * dx + toLocal.x, y + toLocal.y};
      float* o = rgba + 4 * i;
      V2 nrm{0, 0};
      const float dist = mode == 0 ? boxDistanceAndNormal(p, centre, centre, radii, nrm) : distance(p);
      // Well outside the outline the clip shows nothing of the pane.
      if (dist > outside) {
        o[0] = o[1] = o[2] = o[3] = 0;
        return;
      }
      // What the clip lets through just outside the fitted outline counts as the rim itself.
      const float insideBy = std::max(-dist, 0.f);
      // Deep inside nothing bends or lights, so the normal is left out there; the other shapes
      // find it by central differences.
      if (insideBy >= rimBand) {
        nrm = {0, 0};
      } else if (mode != 0) {
        const float e = 0.5f;
        nrm = {distance({p.x + e, p.y}) - distance({p.x - e, p.y}), distance({p.x, p.y + e}) - distance({p.x, p.y - e})};
        const float nl = len(nrm);
        nrm = nl > 1e-6f ? V2{nrm.x / nl, nrm.y / nl} : V2{0, 0};
      }

      // Refraction: towards the rim the surface curves and draws the picture in from further inside.
      const bool flat = hasInner && p.x >= inner[0] && p.x <= inner[2] && p.y >= inner[1] && p.y <= inner[3];
      float bend = 0;
      if (!flat) {
        const float t = std::clamp(1 - insideBy * perBevel, 0.f, 1.f);
        bend = refraction * 0.25f * t * t + depth * 0.1f * t;
      }
      float c[4], side[4];
      sampleAt({p.x - nrm.x * bend, p.y - nrm.y * bend}, c);
      if (fringe != 0 && bend > 0) {
        // Red bends less and blue more: a thin coloured seam along the rim.
        sampleAt({p.x - nrm.x * bend * (1 - 0.3f * fringe), p.y - nrm.y * bend * (1 - 0.3f * fringe)}, side);
        c[0] = side[0];
        sampleAt({p.x - nrm.x * bend * (1 + 0.3f * fringe), p.y - nrm.y * bend * (1 + 0.3f * fringe)}, side);
        c[2] = side[2];
      }
      float a = c[3];
      const float unpremultiply = a > 0 ? 1 / a : 0.f;
      float r = c[0] * unpremultiply, g = c[1] * unpremultiply, b = c[2] * unpremultiply;
      // Saturation about the BT.709 luma, then the brightness gain.
      const float l = 0.2126f * r + 0.7152f * g + 0.0722f * b;
      r = bright * (sat * r + (1 - sat) * l);
      g = bright * (sat * g + (1 - sat) * l);
      b = bright * (sat * b + (1 - sat) * l);
      // The tone shift lightens (positive) or darkens (negative) towards white or black.
      auto toned = [&](float v) { return tone >= 0 ? v + (1 - v) * tone * 0.25f : v * (1 + tone * 0.25f); };
      r = toned(std::clamp(r, 0.f, 1.f));
      g = toned(std::clamp(g, 0.f, 1.f));
      b = toned(std::clamp(b, 0.f, 1.f));
      auto over = [&](const float col[4]) {
        r = r * (1 - col[3]) + col[0] * col[3];
        g = g * (1 - col[3]) + col[1] * col[3];
        b = b * (1 - col[3]) + col[2] * col[3];
        a = a + col[3] * (1 - a);
      };
      if (veil[3] > 0) over(veil);
      over(tint);

      // Light: the edge light faces the top left, the sheen lies along the upper rim, the glow is a spot.
      float light = 0;
      if (insideBy < unlit || (sheen > 0 && insideBy < rimBand)) {
        const float facing = 0.5f + 0.5f * std::clamp(-(nrm.x + nrm.y) * 0.70710678f, -1.f, 1.f);
        light += highlight * fastExp(-insideBy * perEdge) * (0.3f + 0.7f * facing);
        if (sheen > 0 && nrm.y < 0) {
          const float band = (insideBy * perBevel - 0.25f * focus) * perSpread;
          light += sheen * fastExp(-band * band) * -nrm.y;
        }
      }
      if (glow > 0) {
        const float q = len({p.x - glowAt.x, p.y - glowAt.y}) / glowRadius;
        light += glow * fastExp(-q * q * (1 + glowFalloff));
      }
      light = std::clamp(light, 0.f, 1.f);
      r += (1 - r) * light;
      g += (1 - g) * light;
      b += (1 - b) * light;
      // Shade: a dark line hugging the outline, heavier towards the bottom.
      const float down = std::clamp(p.y * perHeight, 0.f, 1.f);
      const float sh = insideBy < unlit ? (shade + (shadeEnd - shade) * down) * 0.3f * fastExp(-insideBy * perShadeLine) : 0.f;
      r *= 1 - sh;
      g *= 1 - sh;
      b *= 1 - sh;
      a = std::clamp(a, 0.f, 1.f);
      o[0] = std::clamp(r, 0.f, 1.f) * a;
      o[1] = std::clamp(g, 0.f, 1.f) * a;
      o[2] = std::clamp(b, 0.f, 1.f) * a;
      o[3] = a;
    };

    // A rounded pane's row: where its nearest edge is the top or bottom one, or deep inside, the
    // bend, edge light and shade only depend on the row, so those pixels are shaded as spans.
    const float py = y + toLocal.y, across = x0 + toLocal.x, dyc = py - centre.y, rowDist = std::abs(dyc) - centre.y;
    int from = 0, to = 0;
    const float deepBy = std::max(rimBand, unlit);
    const bool deep = rowDist <= -deepBy;
    auto rad = [&](float r) { return std::min({r * 1.25f, centre.x, centre.y}); };
    const float radL = rad(dyc < 0 ? radii[0] : radii[3]), radR = rad(dyc < 0 ? radii[1] : radii[2]);
    if (mode == 0 && dyc != 0 && rowDist < 0 && dx > 0 && (deep || fringe == 0)) {
      auto half = [&](float r) { return deep ? centre.x - std::max(deepBy, r) : centre.x - r + std::min(std::abs(dyc) - centre.y + r, 0.f); };
      const float wl = half(radL), wr = half(radR);
      // A hair inside the bounds, where either side's formulas agree.
      const float lo = (wl >= 0 ? centre.x - wl : centre.x) + 1e-3f, hi = (wr >= 0 ? centre.x + wr : centre.x - 1e-3f) - 1e-3f;
      if (hi > lo) {
        from = std::clamp(int(std::ceil((lo - across) / dx)), 0, n);
        to = std::clamp(int(std::floor((hi - across) / dx)) + 1, from, n);
      }
    }
    // Beside it, where the nearest edge is a side, the numbers depend on the column alone: spans
    // too, worked out pixel by pixel in planes. The pixels at either end go one by one.
    int leftFrom = from, leftTo = from, rightFrom = to, rightTo = to;
    const float down = std::clamp(py * perHeight, 0.f, 1.f);
    const float shadeLine = (shade + (shadeEnd - shade) * down) * 0.3f;
    if (to > from && fringe == 0) {
      auto at = [&](int i) { return x0 + float(i) * dx + toLocal.x; };
      // The test boxDistanceAndNormal makes: the side's normal, within reach of the outline.
      auto sideOf = [&](int i, bool left) {
        const float ddx = at(i) - centre.x;
        if ((ddx < 0) != left) return false;
        const float r = left ? radL : radR, qx = std::abs(ddx) - centre.x + r, qy = std::abs(dyc) - centre.y + r;
        return qy <= 0 && qx > qy && std::abs(ddx) - centre.x <= outside;
      };
      leftTo = from;
      for (int k = 0; k < 2 && leftTo > 0 && !sideOf(leftTo - 1, true); ++k) --leftTo;
      leftFrom = leftTo;
      while (leftFrom > 0 && sideOf(leftFrom - 1, true)) --leftFrom;
      rightFrom = to;
      for (int k = 0; k < 2 && rightFrom < n && !sideOf(rightFrom, false); ++k) ++rightFrom;
      rightTo = rightFrom;
      while (rightTo < n && sideOf(rightTo, false)) ++rightTo;
    }
    auto sides = [&](int a, int b, float sx) {
      Span side{this, atlas, in, rgba, across, dx, py};
      side.side = true;
      side.sx = sx;
      side.rim = {centre.x, rimBand, unlit, perBevel, perEdge, perShadeLine, refraction, depth, highlight, sheen, shadeLine,
                  hasInner && py >= inner[1] && py <= inner[3] ? inner[0] : 1.f, hasInner && py >= inner[1] && py <= inner[3] ? inner[2] : 0.f,
                  x0, toLocal.x};
      side.run(a, b, py);
    };
    for (int i = 0; i < leftFrom; ++i) shadeOne(i);
    if (leftTo > leftFrom) sides(leftFrom, leftTo, -1);
    for (int i = leftTo; i < from; ++i) shadeOne(i);
    if (to > from) {
      const float insideBy = -rowDist;
      const float ny = insideBy >= rimBand ? 0.f : (dyc < 0 ? -1.f : 1.f);
      const float t = std::clamp(1 - insideBy * perBevel, 0.f, 1.f);
      const float bendRim = deep ? 0.f : refraction * 0.25f * t * t + depth * 0.1f * t;
      float light = 0;
      if (insideBy < unlit || (sheen > 0 && insideBy < rimBand)) {
        const float facing = 0.5f + 0.5f * std::clamp(-ny * 0.70710678f, -1.f, 1.f);
        light += highlight * fastExp(-insideBy * perEdge) * (0.3f + 0.7f * facing);
        if (sheen > 0 && ny < 0) {
          const float band = (insideBy * perBevel - 0.25f * focus) * perSpread;
          light += sheen * fastExp(-band * band) * -ny;
        }
      }
      const float sh = insideBy < unlit ? shadeLine * fastExp(-insideBy * perShadeLine) : 0.f;
      Span span{this, atlas, in, rgba, across, dx, py};
      span.light = light;
      span.shade = sh;
      // The flat inside bends nothing: its part of the span samples straight through.
      int f0 = to, f1 = to;
      if (bendRim > 0 && hasInner && py >= inner[1] && py <= inner[3]) {
        f0 = from;
        // The same positions as the pixels' own test, so the flat part ends where it would.
        auto at = [&](int i) { return x0 + float(i) * dx + toLocal.x; };
        while (f0 < to && !(at(f0) >= inner[0])) ++f0;
        f1 = f0;
        while (f1 < to && at(f1) <= inner[2]) ++f1;
      }
      span.run(from, f0, py - ny * bendRim);
      span.run(f0, f1, py);
      span.run(f1, to, py - ny * bendRim);
    }
    for (int i = to; i < rightFrom; ++i) shadeOne(i);
    if (rightTo > rightFrom) sides(rightFrom, rightTo, 1);
    for (int i = rightTo; i < n; ++i) shadeOne(i);
  }

 private:
  // Pixels of a row that share their bend, edge light and shade: sampled along the row, then
  // coloured plane by plane.
  struct Span {
    const LiquidGlassProgram* program;
    const tk::ImageSampler* atlas;
    const tk::FragmentInputs& in;
    float* rgba;
    float across, dx, py;
    float light = 0, shade = 0;
    // By a side (facing sx): bend, edge light and shade by the distance to it, per pixel.
    bool side = false;
    float sx = 0;
    struct Rim {
      float half, band, unlit, perBevel, perEdge, perShadeLine, refraction, depth, highlight, sheen, shadeLine;
      float flatFrom, flatTo;  // the flat inside on this row (from > to: none)
      float start, shift;      // pixel i sits at start + i * dx + shift, as the pixels' own test places it
    } rim{};

    void run(int from, int to, float sampleY) const {
      constexpr int kChunk = 128;
      for (int c = from; c < to; c += kChunk) chunk(c, std::min(kChunk, to - c), sampleY);
    }
    void chunk(int first, int n, float sampleY) const;
  };
  friend struct Span;
};

void LiquidGlassProgram::Span::chunk(int first, int n, float sampleY) const {
  const auto f = [&](int i) { return in.f(size_t(i)); };
  alignas(16) float r[128], g[128], b[128], a[128];
  const float x0 = across + float(first) * dx;
  const float stepX = f(kMain + 2) != 0 ? f(kMain + 2) : 1.f, stepY = f(kMain + 3) != 0 ? f(kMain + 3) : 1.f;
  const float perX = 1 / stepX, perY = 1 / stepY;
  const float clampL = f(kMain + 4), clampT = f(kMain + 5), clampR = std::max(clampL, f(kMain + 6)), clampB = std::max(clampT, f(kMain + 7));
  // By a side: where each pixel samples, and its edge light and shade.
  alignas(16) float bentX[128], edgeLight[128], shadow[128];
  if (side) {
    for (int i = 0; i < n; ++i) {
      const float px = rim.start + float(first + i) * dx + rim.shift;
      const float d = rim.half - std::abs(px - rim.half), insideBy = d > 0.f ? d : 0.f;
      const float nx = insideBy >= rim.band ? 0.f : sx;
      const float u = 1 - insideBy * rim.perBevel, t = u < 0.f ? 0.f : (u > 1.f ? 1.f : u);
      const bool flat = px >= rim.flatFrom && px <= rim.flatTo;
      const float bend = flat ? 0.f : rim.refraction * 0.25f * t * t + rim.depth * 0.1f * t;
      bentX[i] = px - nx * bend;
      const float facing = 0.5f + 0.5f * std::clamp(-nx * 0.70710678f, -1.f, 1.f);
      const bool lit = insideBy < rim.unlit || (rim.sheen > 0 && insideBy < rim.band);
      edgeLight[i] = lit ? rim.highlight * fastExp(-insideBy * rim.perEdge) * (0.3f + 0.7f * facing) : 0.f;
      shadow[i] = insideBy < rim.unlit ? rim.shadeLine * fastExp(-insideBy * rim.perShadeLine) : 0.f;
    }
  } else {
    std::fill(edgeLight, edgeLight + n, light);
    std::fill(shadow, shadow + n, shade);
  }
  alignas(16) float tx[128];
  if (side)
    for (int i = 0; i < n; ++i) tx[i] = std::clamp((bentX[i] - f(kMain)) * perX, clampL, clampR);
  if (atlas && side) {
    atlas->sampleRow(tx, std::clamp((sampleY - f(kMain + 1)) * perY, clampT, clampB), n, r, g, b, a);
  } else if (atlas) {
    atlas->sampleRow((x0 - f(kMain)) * perX, dx * perX, clampL, clampR, std::clamp((sampleY - f(kMain + 1)) * perY, clampT, clampB), n, r, g, b, a);
  } else {
    std::fill(r, r + n, 0.f), std::fill(g, g + n, 0.f), std::fill(b, b + n, 0.f), std::fill(a, a + n, 0.f);
  }
  const float haze = std::clamp(f(kHazeStrength), 0.f, 1.f);
  if (atlas && haze > 0) {
    alignas(16) float hr[128], hg[128], hb[128], ha[128];
    const float hStepX = f(kHaze + 2) != 0 ? f(kHaze + 2) : 1.f, hStepY = f(kHaze + 3) != 0 ? f(kHaze + 3) : 1.f;
    const float hPerX = 1 / hStepX, hPerY = 1 / hStepY;
    const float hClampL = f(kHaze + 4), hClampT = f(kHaze + 5), hClampR = std::max(hClampL, f(kHaze + 6)), hClampB = std::max(hClampT, f(kHaze + 7));
    const float hty = std::clamp((sampleY - f(kHaze + 1)) * hPerY, hClampT, hClampB);
    if (side) {
      for (int i = 0; i < n; ++i) tx[i] = std::clamp((bentX[i] - f(kHaze)) * hPerX, hClampL, hClampR);
      atlas->sampleRow(tx, hty, n, hr, hg, hb, ha);
    } else {
      atlas->sampleRow((x0 - f(kHaze)) * hPerX, dx * hPerX, hClampL, hClampR, hty, n, hr, hg, hb, ha);
    }
    for (int i = 0; i < n; ++i) {
      r[i] += (hr[i] - r[i]) * haze;
      g[i] += (hg[i] - g[i]) * haze;
      b[i] += (hb[i] - b[i]) * haze;
      a[i] += (ha[i] - a[i]) * haze;
    }
  }
  // The glow, the one light that changes along the row.
  alignas(16) float lit[128];
  const float glow = f(kGlowStrength);
  if (glow > 0) {
    const float gx = f(kGlowCenter), gy = f(kGlowCenter + 1), perRadius = 1 / std::max(f(kGlowRadius), 1e-3f), falloff = 1 + f(kGlowFalloff);
    const float qy = (py - gy) * perRadius;
    for (int i = 0; i < n; ++i) {
      const float qx = (x0 + float(i) * dx - gx) * perRadius;
      lit[i] = std::min(std::max(edgeLight[i] + glow * fastExp(-(qx * qx + qy * qy) * falloff), 0.f), 1.f);
    }
  } else {
    for (int i = 0; i < n; ++i) lit[i] = std::min(std::max(edgeLight[i], 0.f), 1.f);
  }
  const float sat = f(kSaturation), bright = f(kBrightness), tone = f(kTone);
  // The tone shift as a gain and an offset; the veil and the tint laid over as one.
  const float toneGain = tone >= 0 ? 1 - tone * 0.25f : 1 + tone * 0.25f, toneOffset = tone >= 0 ? tone * 0.25f : 0.f;
  const float va = f(kVeil + 3), ta = f(kTint + 3);
  const float keep = (1 - va) * (1 - ta);
  float add[3];
  for (int k = 0; k < 3; ++k) add[k] = (f(kVeil + k) * va) * (1 - ta) + f(kTint + k) * ta;
  const float keepA = keep, addA = 1 - keep;
  // min and max rather than clamp, so the loops vectorise.
  auto unit = [](float v) {
    const float u = v > 0.f ? v : 0.f;
    return u < 1.f ? u : 1.f;
  };
  for (int i = 0; i < n; ++i) {
    const float inv = 1 / (a[i] > 1e-7f ? a[i] : 1e-7f);
    float cr = r[i] * inv, cg = g[i] * inv, cb = b[i] * inv;
    const float l = 0.2126f * cr + 0.7152f * cg + 0.0722f * cb;
    cr = unit(bright * (sat * cr + (1 - sat) * l)) * toneGain + toneOffset;
    cg = unit(bright * (sat * cg + (1 - sat) * l)) * toneGain + toneOffset;
    cb = unit(bright * (sat * cb + (1 - sat) * l)) * toneGain + toneOffset;
    const float li = lit[i], dark = 1 - shadow[i];
    const float alpha = unit(a[i] * keepA + addA);
    r[i] = unit(((cr * keep + add[0]) * (1 - li) + li) * dark) * alpha;
    g[i] = unit(((cg * keep + add[1]) * (1 - li) + li) * dark) * alpha;
    b[i] = unit(((cb * keep + add[2]) * (1 - li) + li) * dark) * alpha;
    a[i] = alpha;
  }
  float* o = rgba + 4 * first;
  for (int i = 0; i < n; ++i) {
    o[4 * i] = r[i];
    o[4 * i + 1] = g[i];
    o[4 * i + 2] = b[i];
    o[4 * i + 3] = a[i];
  }
}


struct LoadState {
  bool defined = false, failed = false;
  tk::FragmentProgramPtr program;
  // Held by the posted load: expired when no load is on its way (also when the loop that held it
  // went away unrun).
  std::weak_ptr<int> pending;
  // Repaints waiting for the load, in the order asked, one per owner.
  std::vector<std::pair<const void*, std::function<void()>>> waiting;
};
LoadState& loadState() {
  static LoadState s;
  return s;
}

void push(std::vector<float>& out, std::initializer_list<double> v) {
  for (double x : v) out.push_back(float(x));
}

}  // namespace

std::vector<float> look(tk::Size size, const tk::BorderRadius& radius, const LiquidGlassStyle& style, const Glow& glow,
                        const std::optional<LiquidGlassRim>& rim) {
  const auto& v = style.values();
  std::vector<float> out;
  out.reserve(kInputCount - kLookStart);
  push(out, {size.width, size.height, v.bevel, v.blur});
  push(out, {radius.topLeft.x, radius.topRight.x, radius.bottomRight.x, radius.bottomLeft.x});
  for (double x : cornerCurves(size, radius)) out.push_back(float(x));
  push(out, {v.refraction, v.saturation, v.brightness, v.tint.r, v.tint.g, v.tint.b, v.tint.a, v.highlight, v.edgeWidth, v.fringe,
             glow.center.dx, glow.center.dy, glow.strength, v.toneShift, glow.radius, glow.falloff, v.shade, v.lensDepth, v.lensBlur,
             v.sheen, v.sheenFocus, v.sheenSpread, style.shadeEnd(), 0});
  out.resize(out.size() + 64, 0.f);  // a rounded pane refracts by its corners, not by a profile
  const double largest = std::max({radius.topLeft.x, radius.topRight.x, radius.bottomRight.x, radius.bottomLeft.x});
  if (rim) {
    for (double x : rim->uniforms(size, radius.topLeft.x)) out.push_back(float(x));
  } else {
    out.resize(out.size() + 40, 0.f);
  }
  out.resize(out.size() + 68, 0.f);
  const tk::Rect r = inner(tk::Rect::fromOffsetSize({}, size), largest, size, style, rim.has_value());
  push(out, {r.left, r.top, r.right, r.bottom});
  return out;
}

std::vector<double> gooUniforms(const std::vector<tk::Rect>& rects, const std::vector<double>& necks, std::optional<double> radius) {
  std::vector<double> u(68, 0.0);
  const size_t shown = std::min<size_t>(6, rects.size());
  for (size_t i = 0; i < shown; ++i) {
    const tk::Rect& r = rects[i];
    const tk::Offset c = r.center();
    u[4 * i] = c.dx;
    u[4 * i + 1] = c.dy;
    u[4 * i + 2] = (r.right - r.left) / 2;
    u[4 * i + 3] = (r.bottom - r.top) / 2;
    const double w = std::abs(r.width()), h = std::abs(r.height());
    const Octant o = superellipseOctant(std::max(w, h) / 2, std::min(w, h) / 2);
    u[32 + 4 * i] = o.n;
    u[32 + 4 * i + 1] = o.joint.dx;
    u[32 + 4 * i + 2] = o.joint.dy;
    u[32 + 4 * i + 3] = o.radius;
    u[56 + 2 * i] = o.center.dx;
    u[56 + 2 * i + 1] = o.center.dy;
  }
  u[24] = double(rects.size());
  for (size_t i = 1; i < shown; ++i) u[25 + i - 1] = i - 1 < necks.size() ? necks[i - 1] : 0;
  u[30] = radius.value_or(0);
  return u;
}

std::optional<std::pair<tk::Rect, double>> gooInscribed(const std::vector<tk::Rect>& rects, std::optional<double> radius) {
  if (rects.empty()) return std::nullopt;
  const tk::Rect& first = rects.front();
  const double half = std::min(std::abs(first.width()), std::abs(first.height())) / 2;
  const double r = radius && *radius > 0 ? std::min(*radius, half) : half;
  return std::make_pair(first, r);
}

// The 40 rim numbers of a pane without corner radii, all zero without a rim.
static void pushRim(std::vector<float>& out, tk::Size size, const std::optional<LiquidGlassRim>& rim) {
  if (!rim) return out.resize(out.size() + 40, 0.f);
  for (double x : rim->uniforms(size, 0)) out.push_back(float(x));
}

std::vector<float> lookGoo(tk::Size size, const std::vector<tk::Rect>& rects, const std::vector<double>& necks,
                           std::optional<double> radius, const LiquidGlassStyle& style, const Glow& glow,
                           const std::optional<LiquidGlassRim>& rim) {
  const auto& v = style.values();
  const auto inscribed = gooInscribed(rects, radius);
  const double r = inscribed ? inscribed->second : 0;
  std::vector<float> out;
  out.reserve(kInputCount - kLookStart);
  push(out, {size.width, size.height, v.bevel, v.blur});
  push(out, {0, 0, 0, 0});
  for (double x : cornerCurves(size, tk::BorderRadius{})) out.push_back(float(x));
  push(out, {v.refraction, v.saturation, v.brightness, v.tint.r, v.tint.g, v.tint.b, v.tint.a, v.highlight, v.edgeWidth, v.fringe,
             glow.center.dx, glow.center.dy, glow.strength, v.toneShift, glow.radius, glow.falloff, v.shade, v.lensDepth, v.lensBlur,
             v.sheen, v.sheenFocus, v.sheenSpread, style.shadeEnd(), 2});
  out.resize(out.size() + 64, 0.f);  // goo refracts by its members' fields
  pushRim(out, size, rim);
  for (double x : gooUniforms(rects, necks, radius)) out.push_back(float(x));
  const tk::Rect in = inscribed ? inner(inscribed->first, r, size, style, false) : tk::Rect(0, 0, 0, 0);
  push(out, {in.left, in.top, in.right, in.bottom});
  return out;
}

std::vector<float> lookOutline(tk::Size size, const std::vector<double>& profile, const LiquidGlassStyle& style, const Glow& glow,
                               const std::optional<LiquidGlassRim>& rim) {
  const auto& v = style.values();
  std::vector<float> out;
  out.reserve(kInputCount - kLookStart);
  push(out, {size.width, size.height, v.bevel, v.blur});
  push(out, {0, 0, 0, 0});
  for (double x : cornerCurves(size, tk::BorderRadius{})) out.push_back(float(x));
  push(out, {v.refraction, v.saturation, v.brightness, v.tint.r, v.tint.g, v.tint.b, v.tint.a, v.highlight, v.edgeWidth, v.fringe,
             glow.center.dx, glow.center.dy, glow.strength, v.toneShift, glow.radius, glow.falloff, v.shade, v.lensDepth, v.lensBlur,
             v.sheen, v.sheenFocus, v.sheenSpread, style.shadeEnd(), 1});
  for (size_t k = 0; k < 64; ++k) out.push_back(float(k < profile.size() ? profile[k] : 0));
  pushRim(out, size, rim);
  out.resize(out.size() + 68 + 4, 0.f);  // no goo, no flat interior
  return out;
}

std::vector<float> inputs(const Capture& c, const std::vector<float>& look) {
  std::vector<float> out;
  out.reserve(kInputCount);
  push(out, {c.image.width, c.image.height, c.paneOrigin.dx, c.paneOrigin.dy, 1, 1});
  auto sampling = [&](const Sampling& s) {
    push(out, {s.origin.dx, s.origin.dy, s.step.dx, s.step.dy, s.clamp.left + 0.5, s.clamp.top + 0.5, s.clamp.right - 0.5,
               s.clamp.bottom - 0.5});
  };
  sampling(c.main);
  push(out, {c.pixel, c.sigma});
  if (c.haze) {
    sampling(*c.haze);
  } else {
    push(out, {0, 0, 1, 1, 0, 0, 0, 0});
  }
  push(out, {c.haze ? c.hazeStrength : 0.0, c.veil.r, c.veil.g, c.veil.b, c.veil.a});
  out.insert(out.end(), look.begin(), look.end());
  return out;
}

void defineProgram() {
  loadState().defined = true;
  tk::FragmentPrograms::define(kProgramAsset, [] { return std::make_shared<const LiquidGlassProgram>(); });
}

namespace {

void load() {
  LoadState& s = loadState();
  if (s.program || s.failed) return;
  try {
    if (!s.defined) defineProgram();
    s.program = tk::FragmentPrograms::load(kProgramAsset);
  } catch (...) {
    s.failed = true;
    s.waiting.clear();
    tk::ErrorReporter::reportCurrent(QStringLiteral("tessel"), QStringLiteral("loading the liquid glass program"));
    return;
  }
  const auto waiting = std::exchange(s.waiting, {});
  for (const auto& [owner, repaint] : waiting)
    if (repaint) repaint();
}

}  // namespace

tk::FragmentProgramPtr requestProgram(const void* owner, std::function<void()> repaint) {
  LoadState& s = loadState();
  if (s.program) return s.program;
  if (s.failed || !tk::FragmentPrograms::supported()) return nullptr;
  const auto kept = std::find_if(s.waiting.begin(), s.waiting.end(), [owner](const auto& w) { return w.first == owner; });
  if (kept == s.waiting.end()) s.waiting.emplace_back(owner, std::move(repaint));
  if (s.pending.expired()) {
    auto token = std::make_shared<int>(0);
    s.pending = token;
    // Loaded between frames: the panes that asked draw their fallback meanwhile.
    rt::post([token] { load(); });
  }
  return nullptr;
}

void forgetProgram(const void* owner) {
  auto& waiting = loadState().waiting;
  waiting.erase(std::remove_if(waiting.begin(), waiting.end(), [owner](const auto& w) { return w.first == owner; }), waiting.end());
}

void resetProgramForTesting() {
  LoadState& s = loadState();
  s.failed = false;
  s.program.reset();
  s.pending.reset();
  s.waiting.clear();
}

size_t Glow::hash() const {
  size_t h = 0;
  for (double v : {center.dx, center.dy, radius, strength, falloff}) h = h * 1000003u ^ std::hash<double>{}(v);
  return h;
}

}  // namespace tessel::glass

namespace tessel {

std::vector<double> liquidGlassProfile(const QPainterPath& path, tk::Offset center) {
  std::vector<double> profile(64, 0.0);
  constexpr double step = 2 * M_PI / 64;
  auto segment = [&](QPointF p0, QPointF p1) {
    const double a0 = std::atan2(p0.y(), p0.x());
    double d = std::atan2(p1.y(), p1.x()) - a0;
    if (d > M_PI) d -= 2 * M_PI;
    else if (d <= -M_PI) d += 2 * M_PI;
    const double a1 = a0 + d;
    const QPointF e = p1 - p0;
    for (int k = int(std::ceil(std::min(a0, a1) / step)); k <= int(std::floor(std::max(a0, a1) / step)); ++k) {
      const double theta = k * step;
      const double den = std::cos(theta) * e.y() - std::sin(theta) * e.x();
      const double r = std::abs(den) >= 1e-9 ? (p0.x() * e.y() - p0.y() * e.x()) / den
                                             : std::max(std::hypot(p0.x(), p0.y()), std::hypot(p1.x(), p1.y()));
      profile[size_t(((k % 64) + 64) % 64)] = r;
    }
  };
  const QPointF c = center.qt();
  // Each contour on its own, curves kept, so that it is walked along its true length.
  std::vector<QPainterPath> contours;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isMoveTo() || contours.empty()) {
      contours.emplace_back();
      contours.back().moveTo(e.x, e.y);
    } else if (e.isLineTo()) {
      contours.back().lineTo(e.x, e.y);
    } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
      const QPainterPath::Element c1 = path.elementAt(i + 1), c2 = path.elementAt(i + 2);
      contours.back().cubicTo(e.x, e.y, c1.x, c1.y, c2.x, c2.y);
      i += 2;
    }
  }
  for (const QPainterPath& one : contours) {
    const double length = one.length();
    if (length <= 0) continue;
    const int n = std::max(int(std::ceil(length)), 256);
    QPointF p0 = one.pointAtPercent(0) - c;
    for (int i = 1; i <= n; ++i) {
      const QPointF p1 = one.pointAtPercent(one.percentAtLength(i * length / n)) - c;
      segment(p0, p1);
      p0 = p1;
    }
  }
  return profile;
}

}  // namespace tessel
