#pragma once
// Morphs between two rounded polygons: both outlines measured, corners paired, cut into matching
// segments once; each frame interpolates the pairs.
#include "tessel_ui/surfaces/shapes/shapes.h"

#include <QPainterPath>
#include <utility>
#include <vector>

namespace tessel {

// A place on a closed outline of a polygon's corner, as a fraction of the outline's length.
struct ProgressableFeature {
  double progress = 0;
  FeaturePtr feature;
};

// One measured segment of an outline.
struct MeasuredCubic {
  Cubic cubic;
  double startOutlineProgress = 0, endOutlineProgress = 0;
  double measuredSize = 0;
  // Split at outline progress `p`.
  std::pair<MeasuredCubic, MeasuredCubic> cutAtProgress(double p) const;
};

// Chord lengths: three chords per cubic.
namespace LengthMeasurer {
double measureCubic(const Cubic& c);
// The parameter at which the chord length reaches `length`.
double findCubicCutPoint(const Cubic& c, double length);
}  // namespace LengthMeasurer

// An outline measured by length, with its corners' places.
class MeasuredPolygon {
 public:
  static MeasuredPolygon measurePolygon(const RoundedPolygon& polygon);
  // The same outline starting at `cuttingPoint` (0..1; ks::ArgumentError outside).
  MeasuredPolygon cutAndShift(double cuttingPoint) const;
  const std::vector<MeasuredCubic>& cubics() const { return cubics_; }
  const std::vector<ProgressableFeature>& features() const { return features_; }
  const MeasuredCubic* getOrNull(int i) const { return i >= 0 && i < int(cubics_.size()) ? &cubics_[i] : nullptr; }
  int size() const { return int(cubics_.size()); }

 private:
  MeasuredPolygon(std::vector<ProgressableFeature> features, const std::vector<Cubic>& cubics, const std::vector<double>& progress);
  std::vector<MeasuredCubic> cubics_;
  std::vector<ProgressableFeature> features_;
};

// A monotone piecewise-linear map of the circle [0, 1) onto itself.
class DoubleMapper {
 public:
  // ks::ArgumentError when either side is empty, leaves [0, 1), repeats a value or wraps twice.
  explicit DoubleMapper(const std::vector<std::pair<double, double>>& mappings);
  double map(double x) const;
  double mapBack(double x) const;
  const std::vector<double>& sources() const { return source_; }
  const std::vector<double>& targets() const { return target_; }

 private:
  std::vector<double> source_, target_;
};

double progressDistance(double a, double b);
double positiveModulo(double x);
// Fails as DoubleMapper does.
void validateProgress(const std::vector<double>& values);
double linearMap(const std::vector<double>& xs, const std::vector<double>& ys, double x);
// Pairs the corners of two outlines, nearest first, without crossings; never fewer than two pairs.
DoubleMapper featureMapper(const std::vector<ProgressableFeature>& a, const std::vector<ProgressableFeature>& b);

// Holds only the segment pairs, not the polygons. Building one from two valid polygons never throws.
class Morph {
 public:
  Morph(const RoundedPolygon& start, const RoundedPolygon& end);
  // The outline at `progress` (0 start, 1 end; outside extrapolates); closes without a gap.
  std::vector<Cubic> asCubics(double progress) const;
  QPainterPath toPath(double progress) const { return pathFromCubics(asCubics(progress)); }
  const std::vector<std::pair<Cubic, Cubic>>& pairs() const { return pairs_; }

 private:
  std::vector<std::pair<Cubic, Cubic>> pairs_;
};

}  // namespace tessel
