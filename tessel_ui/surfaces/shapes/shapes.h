#pragma once
// Rounded polygons: closed outlines of straight edges and rounded, smoothed corners, as
// features and as one closed chain of cubics; and the kit's preset shapes in the unit square.
#include "tessel_ui/surfaces/shapes/corner_rounding.h"
#include "tessel_ui/surfaces/shapes/cubic.h"

#include <QPainterPath>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace tessel {

// A piece of the outline: a rounded corner (convex or not) or a straight edge.
struct Feature {
  enum class Kind { corner, edge };
  Kind kind = Kind::edge;
  std::vector<Cubic> cubics;
  bool convex = false;  // corners only
  bool isCorner() const { return kind == Kind::corner; }
};
using FeaturePtr = std::shared_ptr<const Feature>;

class RoundedPolygon;
using RoundedPolygonPtr = std::shared_ptr<const RoundedPolygon>;

// An immutable rounded polygon. Its outline never is empty: without a drawable segment it is
// one point cubic at the centre.
class RoundedPolygon {
 public:
  // The centre marker for "not given": the smallest positive double.
  static constexpr double kUnset = std::numeric_limits<double>::denorm_min();
  // Fails with ks::ArgumentError for fewer than 3 vertices, an odd list or a per-vertex list of
  // another length.
  static RoundedPolygon fromVertices(const std::vector<double>& vertices, CornerRounding rounding = {},
                                     const std::vector<CornerRounding>* perVertex = nullptr, double centerX = kUnset,
                                     double centerY = kUnset);
  // Fails with ks::ArgumentError for fewer than 2 features; a NaN centre is the start anchors' average.
  static RoundedPolygon fromFeatures(std::vector<FeaturePtr> features, double centerX, double centerY);
  // A regular polygon of `numVertices` vertices at `radius` about the centre, vertex j at angle
  // j * 2pi / n, with this rounding. Fails like fromVertices for fewer than 3 vertices.
  static RoundedPolygon fromVerticesNum(int numVertices, double radius = 1, double centerX = 0, double centerY = 0,
                                        CornerRounding rounding = {});
  // Radius 0.5 about (0.5, 0.5).
  static RoundedPolygon circle();
  // n outer vertices at radius 1, n inner at 0.8, corners rounded 0.5, about (0, 0).
  static RoundedPolygon star(int n);
  // The square of side 0.9 about (0.5, 0.5), corners 0.28 with full smoothing.
  static RoundedPolygon rectangle();

  const std::vector<FeaturePtr>& features() const { return features_; }
  const std::vector<Cubic>& cubics() const { return cubics_; }
  Point center() const { return center_; }
  double centerX() const { return center_.x; }
  double centerY() const { return center_.y; }

  RoundedPolygon transformed(const PointTransformer& f) const;
  // Scaled uniformly into the unit square, centred along its smaller extent.
  RoundedPolygon normalized() const;
  // minX, minY, maxX, maxY of the cubics' control polygons.
  std::array<double, 4> calculateBounds() const;
  QPainterPath toPath() const;

 private:
  RoundedPolygon(std::vector<FeaturePtr> features, Point center);
  std::vector<FeaturePtr> features_;
  Point center_;
  std::vector<Cubic> cubics_;
};

// A closed path through the cubics; an empty list gives an empty path.
QPainterPath pathFromCubics(const std::vector<Cubic>& cubics);

// The shared presets, each built on first use.
namespace MaterialShapes {
const RoundedPolygonPtr& circle();
const RoundedPolygonPtr& cookie6Sided();
const RoundedPolygonPtr& cookie9Sided();
const RoundedPolygonPtr& cookie12Sided();
const RoundedPolygonPtr& clover4Leaf();
const RoundedPolygonPtr& rectangle();
}  // namespace MaterialShapes

}  // namespace tessel
