/*
 * Pairs the outlines of two polygons segment by segment, so that blending each pair gives a shape
 * between them. Each outline is measured, so that a place on it becomes a progress from 0 to 1
 * that wraps round. Corners that lie close together are matched into a mapper between the two
 * progresses, and the second outline is cut to begin where the first one's start maps to. Morph
 * then walks both outlines together, cutting whichever segment ends later, and asCubics blends the
 * stored pairs without measuring again.
 */
#include "tessel_ui/surfaces/shapes/morph.h"

#include "platform/base/errors.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace tessel {

namespace {

// (parameter, length) where the chord length along the cubic reaches `threshold`.
std::pair<double, double> closestProgressTo(const Cubic& c, double threshold) {
  // Measures three chords, ending at t = 1/3, 2/3 and 1. On a straight segment with chords of 1, a
  // threshold of 1.5 uses up the first chord and half the second: 2/3 - (1 - 0.5) / 3 = 0.5.
  double total = 0, remainder = threshold;
  Point prev = c.anchor0();
  for (int i = 1; i <= 3; ++i) {
    const Point p = c.pointOnCurve(i / 3.0);
    const double segment = (p - prev).distance();
    if (segment >= remainder) {
      if (segment <= 0) return {(i - 1) / 3.0, threshold};
      return {i / 3.0 - (1 - remainder / segment) / 3.0, threshold};
    }
    remainder -= segment;
    total += segment;
    prev = p;
  }
  return {1, total};
}

MeasuredCubic measured(const Cubic& c, double start, double end) {
  return {c, start, end, LengthMeasurer::measureCubic(c)};
}

// Both ends count as inside. A range from 0.8 to 0.2 passes through 0, so it holds 0.9 and 0.1 but
// not 0.5.
bool inCircularRange(double from, double to, double x) {
  return to >= from ? (from <= x && x <= to) : (x >= from || x <= to);
}

QString joined(const std::vector<double>& v) {
  QStringList s;
  for (double d : v) s << QString::number(d);
  return s.join(", ");
}

}  // namespace

double LengthMeasurer::measureCubic(const Cubic& c) { return closestProgressTo(c, std::numeric_limits<double>::infinity()).second; }

double LengthMeasurer::findCubicCutPoint(const Cubic& c, double length) { return closestProgressTo(c, length).first; }

std::pair<MeasuredCubic, MeasuredCubic> MeasuredCubic::cutAtProgress(double p) const {
  const double bounded = std::clamp(p, startOutlineProgress, endOutlineProgress);
  const double span = endOutlineProgress - startOutlineProgress;
  // Progress is taken as proportional to length within the segment: a cut at 0.3 in one from 0.2
  // to 0.6 with length 10 falls 2.5 along. An empty span is cut at its start.
  const double length = span > 0 ? (bounded - startOutlineProgress) / span * measuredSize : 0;
  const double t = LengthMeasurer::findCubicCutPoint(cubic, length);
  if (t < 0 || t > 1) throw ks::ArgumentError(QStringLiteral("Cubic cut point is expected to be between 0 and 1."));
  auto [a, b] = cubic.split(t);
  return {measured(a, startOutlineProgress, bounded), measured(b, bounded, endOutlineProgress)};
}

MeasuredPolygon::MeasuredPolygon(std::vector<ProgressableFeature> features, const std::vector<Cubic>& cubics,
                                 const std::vector<double>& progress)
    : features_(std::move(features)) {
  double start = 0;
  for (size_t k = 0; k < cubics.size(); ++k) {
    // Drops segments too short to matter. `start` moves only when one is kept, so the next takes
    // over the dropped stretch and no gap opens: ends at 0.4, 0.400001 and 1 give 0 to 0.4 and 0.4
    // to 1. `progress` must hold one entry more than `cubics`.
    if (progress[k + 1] - progress[k] > kDistanceEpsilon) {
      cubics_.push_back(measured(cubics[k], start, progress[k + 1]));
      start = progress[k + 1];
    }
  }
  if (cubics_.empty()) {
    // Nothing long enough survived: one point segment keeps the outline whole.
    cubics_.push_back(measured(cubics.empty() ? Cubic() : cubics.front(), 0, 1));
    return;
  }
  if (cubics_.back().startOutlineProgress > 1)
    throw ks::ArgumentError(QStringLiteral("endOutlineProgress is expected to be equal or greater than startOutlineProgress"));
  // Closes the range even if the last segments were dropped or the sums were rounded.
  cubics_.back().endOutlineProgress = 1;
}

MeasuredPolygon MeasuredPolygon::measurePolygon(const RoundedPolygon& polygon) {
  std::vector<Cubic> cubics;
  std::vector<std::pair<FeaturePtr, size_t>> corners;
  for (const auto& f : polygon.features()) {
    // Points at the corner's middle cubic, so it must run before the corner's cubics are appended:
    // three cubics starting at index 4 give 5.
    if (f->isCorner() && !f->cubics.empty()) corners.push_back({f, cubics.size() + f->cubics.size() / 2});
    cubics.insert(cubics.end(), f->cubics.begin(), f->cubics.end());
  }
  std::vector<double> sums{0};
  for (const Cubic& c : cubics) {
    const double m = LengthMeasurer::measureCubic(c);
    if (m < 0) throw ks::StateError(QStringLiteral("Measured cubic is expected to be greater or equal to zero"));
    sums.push_back(sums.back() + m);
  }
  const double total = sums.back();
  if (!(total > 0) || !std::isfinite(total)) {
    // A point outline: one segment, no corners to pair.
    return MeasuredPolygon({}, {Cubic::empty(polygon.center())}, {0, 1});
  }
  std::vector<double> progress;
  for (double s : sums) progress.push_back(s / total);
  std::vector<ProgressableFeature> features;
  for (const auto& [f, ix] : corners) features.push_back({positiveModulo((progress[ix] + progress[ix + 1]) / 2), f});
  return MeasuredPolygon(std::move(features), cubics, progress);
}

MeasuredPolygon MeasuredPolygon::cutAndShift(double cuttingPoint) const {
  if (cuttingPoint < 0 || cuttingPoint > 1)
    throw ks::ArgumentError(QStringLiteral("Cutting point is expected to be between 0 and 1"));
  if (cuttingPoint < kDistanceEpsilon) return *this;
  const int n = size();
  int target = 0;
  for (int i = 0; i < n; ++i) {
    if (cubics_[i].startOutlineProgress <= cuttingPoint && cuttingPoint <= cubics_[i].endOutlineProgress) {
      target = i;
      break;
    }
  }
  // The target's second part opens the new outline and its first part closes it. Two halves cut at
  // 0.25 give the progress 0, 0.25, 0.75, 1. A cut on a joint makes an empty piece, which the
  // constructor drops.
  auto [b1, b2] = cubics_[target].cutAtProgress(cuttingPoint);
  std::vector<Cubic> cubics{b2.cubic};
  for (int k = 1; k < n; ++k) cubics.push_back(cubics_[(target + k) % n].cubic);
  cubics.push_back(b1.cubic);
  std::vector<double> progress{0};
  for (int k = 1; k <= n; ++k) progress.push_back(positiveModulo(cubics_[(target + k - 1) % n].endOutlineProgress - cuttingPoint));
  progress.push_back(1);
  std::vector<ProgressableFeature> features;
  for (const auto& f : features_) features.push_back({positiveModulo(f.progress - cuttingPoint), f.feature});
  return MeasuredPolygon(std::move(features), cubics, progress);
}

double progressDistance(double a, double b) {
  const double d = std::abs(a - b);
  return std::min(d, 1 - d);
}

// fmod keeps the sign, so the added 1 lifts -0.25 to 0.75, and the outer fmod brings 1.25 back to
// 0.25. The result is at least 0 and below 1.
double positiveModulo(double x) { return std::fmod(std::fmod(x, 1.0) + 1.0, 1.0); }

void validateProgress(const std::vector<double>& v) {
  if (v.empty()) throw ks::ArgumentError(QStringLiteral("List is empty."));
  // Starting from the last value treats the list as a circle: 0.6, 0.9, 0.2 wraps once and passes.
  // A single value is compared with itself and throws, so a map needs at least two pairs.
  double prev = v.back();
  int wraps = 0;
  for (double x : v) {
    if (x < 0 || x >= 1) throw ks::ArgumentError(QStringLiteral("FloatMapping - Progress outside of range: ") + joined(v));
    if (progressDistance(x, prev) <= kDistanceEpsilon)
      throw ks::ArgumentError(QStringLiteral("FloatMapping - Progress repeats a value: ") + joined(v));
    if (x < prev && ++wraps > 1)
      throw ks::ArgumentError(QStringLiteral("FloatMapping - Progress wraps more than once: ") + joined(v));
    prev = x;
  }
}

double linearMap(const std::vector<double>& xs, const std::vector<double>& ys, double x) {
  const size_t n = xs.size();
  size_t start = n;
  for (size_t i = 0; i < n; ++i)
    if (inCircularRange(xs[i], xs[(i + 1) % n], x)) {
      start = i;
      break;
    }
  if (start == n) throw ks::StateError(QStringLiteral("segmentStartIndex not found."));
  const size_t end = (start + 1) % n;
  // Spans run forwards round the circle. With xs 0, 0.5 and ys 0.2, 0.6, an x of 0.75 is halfway
  // from 0.5 to 0; the y span from 0.6 to 0.2 is 0.6, which gives 0.9.
  const double sizeX = positiveModulo(xs[end] - xs[start]), sizeY = positiveModulo(ys[end] - ys[start]);
  const double position = sizeX < 0.001 ? 0.5 : positiveModulo(x - xs[start]) / sizeX;
  return positiveModulo(ys[start] + sizeY * position);
}

DoubleMapper::DoubleMapper(const std::vector<std::pair<double, double>>& m) {
  for (const auto& [a, b] : m) {
    source_.push_back(a);
    target_.push_back(b);
  }
  validateProgress(source_);
  validateProgress(target_);
}

double DoubleMapper::map(double x) const { return linearMap(source_, target_, x); }
double DoubleMapper::mapBack(double x) const { return linearMap(target_, source_, x); }

namespace {

Point representative(const Feature& f) {
  return (f.cubics.front().anchor0() + f.cubics.back().anchor1()) / 2;
}

double featureDistSquared(const Feature& a, const Feature& b) {
  if (a.isCorner() && b.isCorner() && a.convex != b.convex) return std::numeric_limits<double>::max();
  const Point d = representative(a) - representative(b);
  return d.dot(d);
}

std::vector<std::pair<double, double>> halfTurn(const ProgressableFeature& a, const ProgressableFeature& b) {
  // The opposite point gives the mapper the second pair it needs: 0.2 and 0.9 add 0.7 and 0.4.
  return {{a.progress, b.progress}, {positiveModulo(a.progress + 0.5), positiveModulo(b.progress + 0.5)}};
}

}  // namespace

DoubleMapper featureMapper(const std::vector<ProgressableFeature>& f1, const std::vector<ProgressableFeature>& f2) {
  std::vector<const ProgressableFeature*> a, b;
  for (const auto& f : f1)
    if (f.feature->isCorner()) a.push_back(&f);
  for (const auto& f : f2)
    if (f.feature->isCorner()) b.push_back(&f);
  struct Vertex {
    double distance;
    const ProgressableFeature *x, *y;
  };
  std::vector<Vertex> vertices;
  for (auto* x : a)
    for (auto* y : b) {
      const double d = featureDistSquared(*x->feature, *y->feature);
      if (d != std::numeric_limits<double>::max()) vertices.push_back({d, x, y});
    }
  // The nearest pairs choose first; equal distances keep their outline order, so the result is
  // repeatable.
  std::stable_sort(vertices.begin(), vertices.end(), [](const Vertex& l, const Vertex& r) { return l.distance < r.distance; });
  if (vertices.empty()) return DoubleMapper({{0, 0}, {0.5, 0.5}});
  if (vertices.size() == 1) return DoubleMapper(halfTurn(*vertices[0].x, *vertices[0].y));

  std::vector<std::pair<double, double>> mapping;
  std::set<const ProgressableFeature*> usedFirst, usedSecond;
  for (const Vertex& v : vertices) {
    if (usedFirst.count(v.x) || usedSecond.count(v.y)) continue;
    const double p1 = v.x->progress, p2 = v.y->progress;
    auto it = std::lower_bound(mapping.begin(), mapping.end(), p1, [](const auto& m, double k) { return m.first < k; });
    // Two corners at one place would make a map that is not one to one: keep the first.
    if (it != mapping.end() && it->first == p1) continue;
    const size_t insertion = size_t(it - mapping.begin());
    const size_t n = mapping.size();
    if (n >= 1) {
      const auto& before = mapping[(insertion + n - 1) % n];
      const auto& after = mapping[insertion % n];
      if (progressDistance(p1, before.first) < kDistanceEpsilon || progressDistance(p1, after.first) < kDistanceEpsilon ||
          progressDistance(p2, before.second) < kDistanceEpsilon || progressDistance(p2, after.second) < kDistanceEpsilon)
        continue;
      // Keeps the order round the second outline the same as round the first. Between (0.1, 0.1)
      // and (0.6, 0.6), the pair (0.3, 0.8) would cross and is passed over.
      if (n >= 2 && !inCircularRange(before.second, after.second, p2)) continue;
    }
    mapping.insert(mapping.begin() + long(insertion), {p1, p2});
    // Marked only once accepted, so a corner from a rejected pair can still match a farther one.
    usedFirst.insert(v.x);
    usedSecond.insert(v.y);
  }
  // A single surviving pair gets its half-turn partner, as a single candidate does.
  if (mapping.size() == 1) {
    const auto [p1, p2] = mapping[0];
    mapping = {{p1, p2}, {positiveModulo(p1 + 0.5), positiveModulo(p2 + 0.5)}};
    std::sort(mapping.begin(), mapping.end());
  }
  return DoubleMapper(mapping);
}

Morph::Morph(const RoundedPolygon& start, const RoundedPolygon& end) {
  const MeasuredPolygon m1 = MeasuredPolygon::measurePolygon(start), m2 = MeasuredPolygon::measurePolygon(end);
  const DoubleMapper mapper = featureMapper(m1.features(), m2.features());
  const double cut = mapper.map(0);
  const MeasuredPolygon& bs1 = m1;
  const MeasuredPolygon bs2 = m2.cutAndShift(cut);
  int i1 = 0, i2 = 0;
  std::optional<MeasuredCubic> b1, b2;
  if (auto* c = bs1.getOrNull(i1++)) b1 = *c;
  if (auto* c = bs2.getOrNull(i2++)) b2 = *c;
  while (b1 && b2) {
    const double b1a = i1 == bs1.size() ? 1 : b1->endOutlineProgress;
    // Takes b2's end to the first outline's progress: adding `cut` undoes the shift and mapBack
    // does the rest. i2 already points past b2, so equality marks the last segment, whose end
    // would otherwise map to 0, not 1.
    const double b2a = i2 == bs2.size() ? 1 : mapper.mapBack(positiveModulo(b2->endOutlineProgress + cut));
    const double minb = std::min(b1a, b2a);
    MeasuredCubic seg1, seg2;
    std::optional<MeasuredCubic> next1, next2;
    // The side that ends later is cut at minb and its rest kept for the next pass. A difference
    // within the tolerance counts as equal, which avoids slivers.
    if (b1a > minb + kAngleEpsilon) {
      auto [s, rest] = b1->cutAtProgress(minb);
      seg1 = s;
      next1 = rest;
    } else {
      seg1 = *b1;
      if (auto* c = bs1.getOrNull(i1++)) next1 = *c;
    }
    if (b2a > minb + kAngleEpsilon) {
      // minb is a progress on the first outline, while b2 is measured on the shifted second one.
      // If 0 maps to 0.2 and 0.5 to 0.7, the cut falls at 0.7 - 0.2 = 0.5.
      auto [s, rest] = b2->cutAtProgress(positiveModulo(mapper.map(minb) - cut));
      seg2 = s;
      next2 = rest;
    } else {
      seg2 = *b2;
      if (auto* c = bs2.getOrNull(i2++)) next2 = *c;
    }
    pairs_.push_back({seg1.cubic, seg2.cubic});
    b1 = next1;
    b2 = next2;
  }
  // Segments left on one side shrink into the point where the other outline ended.
  const Point end1 = pairs_.empty() ? start.center() : pairs_.back().first.anchor1();
  const Point end2 = pairs_.empty() ? end.center() : pairs_.back().second.anchor1();
  while (b1) {
    pairs_.push_back({b1->cubic, Cubic::empty(end2)});
    b1.reset();
    if (auto* c = bs1.getOrNull(i1++)) b1 = *c;
  }
  while (b2) {
    pairs_.push_back({Cubic::empty(end1), b2->cubic});
    b2.reset();
    if (auto* c = bs2.getOrNull(i2++)) b2 = *c;
  }
}

// Blends coordinate by coordinate: 10 and 20 at 0.25 give 12.5. `t` is not clamped, so values
// outside 0 to 1 extrapolate.
std::vector<Cubic> Morph::asCubics(double t) const {
  std::vector<Cubic> out;
  out.reserve(pairs_.size());
  for (const auto& [a, b] : pairs_) {
    Cubic c;
    for (int i = 0; i < 8; ++i) c.points[i] = a.points[i] * (1 - t) + b.points[i] * t;
    out.push_back(c);
  }
  if (!out.empty()) {
    // Reuses the first anchor, so that the outline closes exactly despite rounding.
    out.back().points[6] = out.front().anchor0X();
    out.back().points[7] = out.front().anchor0Y();
  }
  return out;
}

}  // namespace tessel
