// Cubics, rounded polygons and the preset shapes: geometry as tables of cases.
#include "platform/base/errors.h"
#include "tessel_ui/surfaces/shapes/shapes.h"

#include <gtest/gtest.h>

#include <limits>

namespace tessel {
namespace {

void expectPoint(Point p, Point q, const char* what, double tol = 1e-4) {
  EXPECT_NEAR(p.x, q.x, tol) << what;
  EXPECT_NEAR(p.y, q.y, tol) << what;
}

TEST(Cubics, LinesArcsSplitsAndBounds) {
  const Cubic line = Cubic::straightLine(0, 0, 3, 0);
  expectPoint(line.control0(), {1, 0}, "line control 0");
  expectPoint(line.control1(), {2, 0}, "line control 1");
  const Cubic dot = Cubic::straightLine(2, 3, 2, 3);
  EXPECT_TRUE(dot.zeroLength());
  EXPECT_EQ(dot.calculateBounds(), (std::array<double, 4>{2, 3, 2, 3}));
  EXPECT_FALSE(Cubic(0, 0, 5, 5, 5, 5, 0.00001, 0).zeroLength());

  const double k = 4.0 / 3 * (std::sqrt(2.0) - 1);
  const Cubic arc = Cubic::circularArc(0, 0, 1, 0, 0, 1);
  expectPoint(arc.control0(), {1, k}, "arc control 0");
  expectPoint(arc.control1(), {k, 1}, "arc control 1");
  const Cubic shallow = Cubic::circularArc(0, 0, 1, 0, std::cos(0.04), std::sin(0.04));
  expectPoint(shallow.control0(), Point{1, 0} * (2.0 / 3) + Point{std::cos(0.04), std::sin(0.04)} * (1.0 / 3), "shallow arc is a line");

  for (double t : {0.25, 0.5, 0.8}) {
    auto [a, b] = arc.split(t);
    EXPECT_EQ(a.anchor1(), b.anchor0());
    for (double u : {0.0, 0.3, 1.0}) {
      expectPoint(a.pointOnCurve(u), arc.pointOnCurve(u * t), "first half");
      expectPoint(b.pointOnCurve(u), arc.pointOnCurve(t + u * (1 - t)), "second half");
    }
  }
  EXPECT_EQ(arc.reverse().reverse(), arc);
  expectPoint(Point{1, 0}.rotate(90), {1, 1}, "rotation about the centre");
  expectPoint(calculateCenter({0, 0, 2, 0, 2, 2, 0, 2}), {1, 1}, "average of vertices");
}

// The arc radius of a corner feature: the distance of its arc's ends from their midpoint
// direction is not needed; the outline of a circle stays at radius 0.5 everywhere.
double maxDistanceFrom(const RoundedPolygon& p, Point c) {
  double worst = 0;
  for (const Cubic& cubic : p.cubics())
    for (double t : {0.0, 0.25, 0.5, 0.75})
      worst = std::max(worst, std::abs((cubic.pointOnCurve(t) - c).distance() - 0.5));
  return worst;
}

TEST(RoundedPolygons, SidesAreSharedBetweenTheirCorners) {
  const std::vector<double> square{0, 0, 1, 0, 1, 1, 0, 1};
  struct Case {
    const char* name;
    CornerRounding rounding;
    double flankStart;   // where the first corner's outline leaves the side, from the vertex
    bool circle;
  };
  const Case cases[] = {
      {"radius 0.5 makes a circle", {0.5, 0}, 0.5, true},
      {"radius 0.8 shrinks to what the side holds", {0.8, 0}, 0.5, true},
      {"radius 0.2 with full smoothing", {0.2, 1}, 0.4, false},
      {"radius 0.3 with smoothing scaled to 2/3", {0.3, 1}, 0.3 * (1 + 2.0 / 3), false},
  };
  for (const auto& c : cases) {
    const RoundedPolygon p = RoundedPolygon::fromVertices(square, c.rounding);
    const Feature& corner = *p.features()[0];
    ASSERT_TRUE(corner.isCorner());
    // The corner at (0, 0) starts on the side towards (0, 1).
    EXPECT_NEAR(corner.cubics.front().anchor0Y(), c.flankStart, 1e-6) << c.name;
    if (c.circle) { EXPECT_LT(maxDistanceFrom(p, {0.5, 0.5}), 0.002) << c.name; }
    EXPECT_EQ(p.cubics().back().anchor1(), p.cubics().front().anchor0()) << c.name;
  }
}

TEST(RoundedPolygons, DegenerateCornersStaySharpAndBadInputIsRefused) {
  // A vertex in the middle of a straight side and a corner of radius 0 give one point cubic.
  const RoundedPolygon p = RoundedPolygon::fromVertices({0, 0, 0.5, 0, 1, 0, 1, 1, 0, 1}, {0.2, 0});
  EXPECT_EQ(p.features()[2]->cubics.size(), 1u);
  EXPECT_TRUE(p.features()[2]->cubics[0].zeroLength());
  const RoundedPolygon sharp = RoundedPolygon::fromVertices({0, 0, 1, 0, 0, 1});
  for (const auto& f : sharp.features())
    if (f->isCorner()) { EXPECT_TRUE(f->cubics[0].zeroLength()); }
  EXPECT_EQ(sharp.cubics().size(), 3u);  // three straight edges

  struct Bad {
    std::vector<double> vertices;
    size_t perVertex;
    const char* message;
  };
  const Bad bad[] = {
      {{0, 0, 1, 0}, 0, "Polygons must have at least 3 vertices."},
      {{0, 0, 1, 0, 1, 1, 0}, 0, "The vertices array should have even size."},
      {{0, 0, 1, 0, 1, 1}, 2,
       "perVertexRounding list should be either null or the same size as the number of vertices (vertices.size / 2)."},
  };
  for (const auto& b : bad) {
    std::vector<CornerRounding> per(b.perVertex);
    try {
      RoundedPolygon::fromVertices(b.vertices, {}, b.perVertex ? &per : nullptr);
      ADD_FAILURE() << b.message;
    } catch (const ks::ArgumentError& e) {
      EXPECT_EQ(e.message(), QString(b.message));
    }
  }
  EXPECT_THROW(RoundedPolygon::fromFeatures({p.features()[0]}, 0, 0), ks::ArgumentError);
}

TEST(RoundedPolygons, NormalizeTransformAndBounds) {
  const RoundedPolygon wide = RoundedPolygon::fromVertices({-1, 0, 1, 0, 1, 1, -1, 1});
  const auto b = wide.normalized().calculateBounds();
  EXPECT_NEAR(b[0], 0, 1e-9);
  EXPECT_NEAR(b[2], 1, 1e-9);
  EXPECT_NEAR(b[1], 0.25, 1e-9);
  EXPECT_NEAR(b[3], 0.75, 1e-9);
  const RoundedPolygon negative = RoundedPolygon::fromVertices({-3, -3, -1, -3, -1, -1});
  EXPECT_NEAR(negative.calculateBounds()[2], -1, 1e-9);
  const RoundedPolygon mirrored = MaterialShapes::cookie9Sided()->transformed([](double x, double y) { return std::pair{-x, y}; });
  for (size_t i = 0; i < mirrored.features().size(); ++i)
    EXPECT_EQ(mirrored.features()[i]->convex, MaterialShapes::cookie9Sided()->features()[i]->convex);
}

// The centre is computed only for the smallest positive double (5e-324); every other value,
// even the smallest normal one, is the centre given.
TEST(RoundedPolygons, TheCentreMarkerIsTheSmallestPositiveDouble) {
  const std::vector<double> square{2, 2, 4, 2, 4, 4, 2, 4};
  const RoundedPolygon computed = RoundedPolygon::fromVertices(square, {}, nullptr, 5e-324, 7);
  expectPoint(computed.center(), {3, 3}, "computed");
  const double normal = std::numeric_limits<double>::min();
  const RoundedPolygon given = RoundedPolygon::fromVertices(square, {}, nullptr, normal, normal);
  EXPECT_EQ(given.centerX(), normal);
  EXPECT_EQ(given.centerY(), normal);
}

// A regular polygon: n vertices at the radius about the centre, the first on the +x axis.
TEST(RoundedPolygons, ARegularPolygonTakesItsCountRadiusAndCentre) {
  struct Case {
    int n;
    double radius, cx, cy;
  };
  for (const Case& c : {Case{3, 1, 0, 0}, Case{4, 2, 5, -1}, Case{10, 0.5, 0.5, 0.5}}) {
    SCOPED_TRACE(c.n);
    const RoundedPolygon p = RoundedPolygon::fromVerticesNum(c.n, c.radius, c.cx, c.cy);
    expectPoint(p.center(), {c.cx, c.cy}, "centre");
    const auto b = p.calculateBounds();
    EXPECT_NEAR(b[2], c.cx + c.radius, 1e-9);  // vertex 0 at angle 0
    int corners = 0;
    for (const auto& f : p.features()) corners += f->kind == Feature::Kind::corner;
    EXPECT_EQ(corners, c.n);
  }
  EXPECT_THROW(RoundedPolygon::fromVerticesNum(2), ks::ArgumentError);
}

// Paths fill non-zero, so a frame that crosses itself is solid where odd-even would leave holes;
// an empty cubic list is a bug upstream and fails rather than drawing nothing.
TEST(RoundedPolygons, PathsFillNonZeroAndNeedCubics) {
  EXPECT_EQ(RoundedPolygon::circle().toPath().fillRule(), Qt::WindingFill);
  EXPECT_EQ(pathFromCubics({Cubic::empty(Point{0.5, 0.5})}).fillRule(), Qt::WindingFill);
  EXPECT_THROW(pathFromCubics({}), ks::StateError);
}

TEST(PresetShapes, CountsConvexityAndNormalisation) {
  struct Case {
    const char* name;
    const RoundedPolygonPtr& shape;
    int corners, convex;
    bool normalised;
  };
  const Case cases[] = {
      {"circle", MaterialShapes::circle(), 10, 10, false},
      {"cookie6Sided", MaterialShapes::cookie6Sided(), 12, -1, true},
      {"cookie9Sided", MaterialShapes::cookie9Sided(), 18, 9, true},
      {"cookie12Sided", MaterialShapes::cookie12Sided(), 24, 12, true},
      {"clover4Leaf", MaterialShapes::clover4Leaf(), 12, -1, true},
      {"rectangle", MaterialShapes::rectangle(), 4, 4, false},
  };
  for (const auto& c : cases) {
    int corners = 0, convex = 0;
    for (const auto& f : c.shape->features())
      if (f->isCorner()) {
        ++corners;
        convex += f->convex;
      }
    EXPECT_EQ(corners, c.corners) << c.name;
    if (c.convex >= 0) { EXPECT_EQ(convex, c.convex) << c.name; }
    const auto b = c.shape->calculateBounds();
    if (c.normalised) {
      EXPECT_NEAR(std::max(b[2] - b[0], b[3] - b[1]), 1, 1e-9) << c.name;
      EXPECT_GE(std::min(b[0], b[1]), -1e-9) << c.name;
      EXPECT_LE(std::max(b[2], b[3]), 1 + 1e-9) << c.name;
    }
  }
  EXPECT_EQ(MaterialShapes::cookie9Sided().get(), MaterialShapes::cookie9Sided().get());
  EXPECT_LT(maxDistanceFrom(*MaterialShapes::circle(), {0.5, 0.5}), 0.002);
}

}  // namespace
}  // namespace tessel
