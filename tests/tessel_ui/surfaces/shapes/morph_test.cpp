// Measuring and morphing: progress maps, feature pairing, and morphs that never throw.
#include "platform/base/errors.h"
#include "tessel_ui/surfaces/shapes/morph.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

// An empty message marks a valid list. In {0.9, 0.1, 0.5} the progress drops once, from 0.9 to
// 0.1, which is the single wrap past 1 that a map may have. {0.5, 0.1, 0.7, 0.3} drops twice and
// is refused.
TEST(ProgressMaps, ValidationMessagesAndNarrowSegments) {
  struct Case {
    std::vector<double> values;
    QString message;  // empty: valid
  };
  const Case cases[] = {
      {{}, "List is empty."},
      {{0.2, 0.2}, "FloatMapping - Progress repeats a value: 0.2, 0.2"},
      {{0.5, 0.1, 0.7, 0.3}, "FloatMapping - Progress wraps more than once: 0.5, 0.1, 0.7, 0.3"},
      {{1.2, 0.1}, "FloatMapping - Progress outside of range: 1.2, 0.1"},
      {{0.9, 0.1, 0.5}, ""},
  };
  for (const auto& c : cases) {
    try {
      // Both outcomes are checked: a bad list that is accepted fails on the next line because its
      // message isn't empty, and a valid list that is refused fails in the catch, where the
      // error's text is compared with an empty one.
      validateProgress(c.values);
      EXPECT_TRUE(c.message.isEmpty()) << c.message.toStdString();
    } catch (const ks::ArgumentError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
  // A source segment narrower than 0.001 maps to the middle of its target segment.
  EXPECT_NEAR(linearMap({0.1, 0.1005, 0.6}, {0.2, 0.4, 0.8}, 0.1002), 0.3, 1e-9);
  EXPECT_NEAR(positiveModulo(-0.25), 0.75, 1e-12);
  // The distance goes the shorter way round the outline: 0.05 up to 1 and 0.05 beyond it, not 0.9
  // back.
  EXPECT_NEAR(progressDistance(0.95, 0.05), 0.1, 1e-12);
}

TEST(ProgressMaps, CornerPairingFallsBackToTheIdentityOrAHalfTurn) {
  const RoundedPolygon square = RoundedPolygon::fromVertices({0, 0, 1, 0, 1, 1, 0, 1}, {0.2, 0});
  const auto m1 = MeasuredPolygon::measurePolygon(square);
  EXPECT_EQ(m1.features().size(), 4u);
  // Only one corner on the other side: the second pair lies half a turn further on.
  std::vector<ProgressableFeature> one{m1.features()[1]};
  // With a single target at most one true pair can form, so the second entry of the map has to
  // come from the half-turn rule.
  const DoubleMapper half = featureMapper(m1.features(), one);
  ASSERT_EQ(half.sources().size(), 2u);
  EXPECT_NEAR(progressDistance(half.sources()[0], half.sources()[1]), 0.5, 1e-9);
  EXPECT_NEAR(progressDistance(half.targets()[0], half.targets()[1]), 0.5, 1e-9);
  // With nothing to pair, the sources are the fixed points 0 and 0.5.
  const DoubleMapper none = featureMapper(m1.features(), {});
  EXPECT_EQ(none.sources(), (std::vector<double>{0, 0.5}));
  // Two corners of one shape at the same progress: the first is paired, the second left out, so
  // the map stays one to one.
  ProgressableFeature twin = m1.features()[1];
  // The twin keeps its own corner and borrows only the progress, so the two sources differ in
  // place but collide in the map.
  twin.progress = m1.features()[0].progress;
  const DoubleMapper twins = featureMapper({m1.features()[0], twin}, m1.features());
  EXPECT_EQ(twins.sources().size(), 2u);  // one pair and its half-turn partner
}

TEST(MeasuredPolygons, CuttingKeepsTheOutlineAndRefusesBadPoints) {
  const auto m = MeasuredPolygon::measurePolygon(*MaterialShapes::cookie9Sided());
  // Both ends are compared exactly, since a rounding error here would leave a gap or an overlap
  // where the outline closes.
  EXPECT_EQ(m.cubics().front().startOutlineProgress, 0);
  EXPECT_EQ(m.cubics().back().endOutlineProgress, 1);
  // A cut this close to 0 must not split off a sliver, so the number of cubics stays the same.
  const auto same = m.cutAndShift(0.000001);
  EXPECT_EQ(same.size(), m.size());
  const auto shifted = m.cutAndShift(0.3);
  EXPECT_EQ(shifted.cubics().back().endOutlineProgress, 1);
  // Each cubic has to start at exactly the progress where the one before it ended, also across the
  // place where the old start was joined.
  for (size_t i = 1; i < shifted.cubics().size(); ++i)
    EXPECT_EQ(shifted.cubics()[i].startOutlineProgress, shifted.cubics()[i - 1].endOutlineProgress);
  try {
    m.cutAndShift(1.5);
    ADD_FAILURE();
  } catch (const ks::ArgumentError& e) {
    EXPECT_EQ(e.message(), QString("Cutting point is expected to be between 0 and 1"));
  }
  const Cubic line = Cubic::straightLine(0, 0, 3, 4);
  EXPECT_NEAR(LengthMeasurer::measureCubic(line), 5, 1e-12);
}

// The frame's outline at both ends traces the shapes: every frame point lies near the shape.
double worstDistance(const std::vector<Cubic>& frame, const QPainterPath& shape) {
  // This is the largest of the nearest distances from frame points to the shape. It works one way
  // only: a part of the shape that no frame point comes near doesn't raise it.
  double worst = 0;
  for (const Cubic& c : frame)
    for (double t : {0.0, 0.5}) {
      const Point p = c.pointOnCurve(t);
      double best = 1e9;
      // The shape is sampled at about 250 places, so even a point on the outline measures slightly
      // above 0. On a straight stretch of an outline of length 3 the samples lie 0.012 apart,
      // giving an error of up to 0.006, which the callers' limit of 0.01 allows for.
      for (double u = 0; u <= 1.0; u += 0.004) {
        const QPointF q = shape.pointAtPercent(u);
        best = std::min(best, std::hypot(q.x() - p.x, q.y() - p.y));
      }
      worst = std::max(worst, best);
    }
  return worst;
}

TEST(Morphs, EndsTraceTheShapesAndEveryFrameCloses) {
  struct Case {
    const char* name;
    RoundedPolygonPtr a, b;
  };
  const auto point = std::make_shared<const RoundedPolygon>(RoundedPolygon::fromVertices({0.5, 0.5, 0.5, 0.5, 0.5, 0.5}));
  const auto sharp = std::make_shared<const RoundedPolygon>(RoundedPolygon::fromVertices({0.1, 0.1, 0.9, 0.1, 0.5, 0.9}));
  // Two equal consecutive vertices: a valid polygon whose two corners there lie at one progress.
  const auto doubled = std::make_shared<const RoundedPolygon>(
      RoundedPolygon::fromVertices({0.1, 0.1, 0.1, 0.1, 0.9, 0.1, 0.9, 0.9, 0.1, 0.9}, {0.1, 0}));
  const Case cases[] = {
      {"circle to cookie", MaterialShapes::circle(), MaterialShapes::cookie9Sided()},
      {"cookie to clover", MaterialShapes::cookie12Sided(), MaterialShapes::clover4Leaf()},
      {"rectangle to circle", MaterialShapes::rectangle(), MaterialShapes::circle()},
      {"sharp triangle to cookie", sharp, MaterialShapes::cookie6Sided()},
      {"a point outline to a circle", point, MaterialShapes::circle()},
      {"a circle to a point outline", MaterialShapes::circle(), point},
      {"a square with a doubled corner to a cookie", doubled, MaterialShapes::cookie9Sided()},
  };
  for (const auto& c : cases) {
    // The optional lets the morph be built inside the assertion and still be used after it.
    std::optional<Morph> morph;
    ASSERT_NO_THROW(morph.emplace(*c.a, *c.b)) << c.name;
    for (double t : {0.0, 0.3, 0.5, 1.0}) {
      const auto frame = morph->asCubics(t);
      ASSERT_FALSE(frame.empty()) << c.name;
      // The closing point must be equal, not just near, for the frame to be a closed outline.
      EXPECT_EQ(frame.back().anchor1(), frame.front().anchor0()) << c.name;
    }
    // The point polygon is recognised by its pointer and left out, as an outline without length
    // can't be sampled along its way.
    if (c.a != point) { EXPECT_LT(worstDistance(morph->asCubics(0), c.a->toPath()), 0.01) << c.name; }
    if (c.b != point) { EXPECT_LT(worstDistance(morph->asCubics(1), c.b->toPath()), 0.01) << c.name; }
  }
}

// Both orders and each shape with itself are built. Only the construction is under test; no frame
// is taken.
TEST(Morphs, EveryPresetMorphsIntoEveryPreset) {
  const RoundedPolygonPtr presets[] = {MaterialShapes::circle(),        MaterialShapes::cookie6Sided(), MaterialShapes::cookie9Sided(),
                                       MaterialShapes::cookie12Sided(), MaterialShapes::clover4Leaf(),  MaterialShapes::rectangle()};
  for (const auto& a : presets)
    for (const auto& b : presets) EXPECT_NO_THROW(Morph(*a, *b));
}

TEST(Morphs, ConvexCornersPairOnlyWithConvexOnes) {
  const auto m1 = MeasuredPolygon::measurePolygon(*MaterialShapes::circle());
  const auto m2 = MeasuredPolygon::measurePolygon(*MaterialShapes::cookie9Sided());
  const DoubleMapper mapper = featureMapper(m1.features(), m2.features());
  // The cookie has 9 convex corners and pairs are one to one, so there can't be more than 9. The
  // lower bound of 2 holds even when the half-turn rule has to supply a partner.
  EXPECT_LE(mapper.sources().size(), 9u);
  EXPECT_GE(mapper.sources().size(), 2u);
  for (double target : mapper.targets()) {
    // This stays false when no feature lies at the target, so a target that matches no corner
    // fails as well as one on a concave corner.
    bool convexCorner = false;
    for (const auto& f : m2.features())
      if (std::abs(f.progress - target) < 1e-9) convexCorner = f.feature->convex;
    EXPECT_TRUE(convexCorner);
  }
}

}  // namespace
}  // namespace tessel
