/*
 * Checks the colour maths the schemes rest on: the viewing constants, the way from an argb value
 * to hue, chroma and tone and back, the lightness and contrast formulas, and the palette cache.
 * Hct::fromInt takes a colour apart, while Hct::from and HctSolver::solveToInt look for the colour
 * that fits given values. Colours have 8 bits a channel, so a solved colour can differ slightly
 * from the values asked for, and tests of that kind allow a margin. A colour's own values,
 * however, must lead back to it exactly.
 */
#include "tessel_ui/theme/hct/contrast.h"
#include "tessel_ui/theme/hct/dynamic_color.h"
#include "tessel_ui/theme/hct/hct.h"
#include "tessel_ui/theme/hct/tonal_palette.h"
#include "tessel_ui/theme/hct/viewing_conditions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace tessel {
namespace {

TEST(ViewingConditions, StandardInstanceMatchesPublishedFactors) {
  const auto& vc = ViewingConditions::sRgb();
  EXPECT_NEAR(vc.n, 0.18418651851244416, 1e-14);
  EXPECT_NEAR(vc.aw, 29.980997194447337, 1e-12);
  EXPECT_NEAR(vc.nbb, 1.0169191804458755, 1e-14);
  EXPECT_EQ(vc.ncb, vc.nbb);
  EXPECT_NEAR(vc.c, 0.69, 1e-15);
  EXPECT_EQ(vc.nc, 1.0);
  EXPECT_NEAR(vc.rgbD[0], 1.02117770275752, 1e-13);
  EXPECT_NEAR(vc.rgbD[1], 0.9863077294280124, 1e-13);
  EXPECT_NEAR(vc.rgbD[2], 0.9339605082802299, 1e-13);
  EXPECT_NEAR(vc.fl, 0.3884814537800353, 1e-14);
  EXPECT_NEAR(vc.z, 1.909169568483652, 1e-14);
}

struct HctCase {
  Argb argb;
  double hue, chroma, tone;
};

TEST(Hct, FromIntGivesPublishedValues) {
  // The expected values carry three decimals, hence the tolerance of 0.001.
  const HctCase cases[] = {
      {0xFFFF0000u, 27.408, 113.358, 53.233},
      {0xFF0000FFu, 282.788, 87.231, 32.303},
      {0xFF00FF00u, 142.140, 108.410, 87.737},
      {0xFF000000u, 0.0, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    Hct h = Hct::fromInt(c.argb);
    SCOPED_TRACE(c.argb);
    EXPECT_NEAR(h.hue(), c.hue, 0.001);
    EXPECT_NEAR(h.chroma(), c.chroma, 0.001);
    EXPECT_NEAR(h.tone(), c.tone, 0.001);
    EXPECT_EQ(h.argb(), c.argb);
  }
  Hct white = Hct::fromInt(0xFFFFFFFFu);
  EXPECT_NEAR(white.tone(), 100.0, 1e-9);
  EXPECT_NEAR(white.chroma(), 2.869, 0.001);  // white is not achromatic here
}

// Every opaque sRGB colour solves back to itself from its own hue, chroma and tone.
TEST(Hct, EveryRgbColourRoundTrips) {
  // hardware_concurrency may return 0 when the count is unknown; the clamp then still leaves one
  // worker.
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::atomic<long> failures{0};
  std::atomic<Argb> firstFailure{0};
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    // w is copied because the loop goes on changing it. The rest is taken by reference, which
    // holds because the threads are joined before those locals end.
    threads.emplace_back([&, w] {
      // Each worker strides by the number of workers: of 8, worker 3 takes 3, 11, 19 and so on.
      // Together they visit each of the 2^24 colours once.
      for (Argb rgb = w; rgb < (1u << 24); rgb += workers) {
        Argb argb = 0xFF000000u | rgb;
        Hct h = Hct::fromInt(argb);
        if (HctSolver::solveToInt(h.hue(), h.chroma(), h.tone()) != argb) {
          // fetch_add returns the count before the addition, so a single thread sees 0 and records
          // its colour. That is the first failure in time, not the lowest value.
          if (failures.fetch_add(1) == 0) firstFailure = argb;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0) << "first failure " << std::hex << firstFailure.load();
}

TEST(HctSolver, GreysForTinyChromaAndExtremeTones) {
  struct Case { double hue, chroma, tone; Argb expected; };
  const Case cases[] = {
      {120, 0, 0, 0xFF000000u},       {120, 0, 100, 0xFFFFFFFFu},
      {120, 0.00005, 50, ColorUtils::argbFromLstar(50)},
      {200, 50, 0.00001, 0xFF000000u}, {200, 50, 99.99999, 0xFFFFFFFFu},
  };
  // A chroma close to 0 gives a plain grey, and a tone next to 0 or 100 gives black or white even
  // with a chroma of 50.
  for (const auto& c : cases) EXPECT_EQ(HctSolver::solveToInt(c.hue, c.chroma, c.tone), c.expected);
  Argb mid = ColorUtils::argbFromLstar(50);
  EXPECT_EQ(ColorUtils::redOf(mid), ColorUtils::greenOf(mid));
  EXPECT_EQ(ColorUtils::greenOf(mid), ColorUtils::blueOf(mid));
  EXPECT_NEAR(ColorUtils::lstarFromArgb(mid), 50.0, 0.5);
}

TEST(HctSolver, OutOfGamutChromaGivesTheMostChromaticColourAtThatTone) {
  for (double hue : {0.0, 27.0, 90.0, 142.0, 210.0, 282.0, 330.0}) {
    for (double tone : {10.0, 30.0, 50.0, 70.0, 90.0}) {
      SCOPED_TRACE(testing::Message() << "hue " << hue << " tone " << tone);
      Hct h = Hct::from(hue, 200.0, tone);
      EXPECT_NEAR(h.tone(), tone, 0.5);  // 8-bit rounding
      double dh = std::abs(h.hue() - hue);
      // Takes the shorter way round the circle: 0 asked and 358 returned is 2 degrees apart, not
      // 358.
      EXPECT_LT(std::min(dh, 360.0 - dh), 6.0);
      // Nothing of the same hue and tone is noticeably more chromatic.
      double best = 0;
      // Tries each whole chroma up to 200 and keeps the highest one reached, as a yardstick for
      // the single request above.
      for (double c = 1; c <= 200; c += 1) best = std::max(best, Hct::from(hue, c, tone).chroma());
      EXPECT_GE(h.chroma(), best - 1.5);
    }
  }
}

TEST(HctSolver, HueIsTakenModulo360) {
  EXPECT_EQ(HctSolver::solveToInt(360, 40, 50), HctSolver::solveToInt(0, 40, 50));
  EXPECT_EQ(HctSolver::solveToInt(-30, 40, 50), HctSolver::solveToInt(330, 40, 50));
  EXPECT_DOUBLE_EQ(MathUtils::sanitizeDegreesDouble(-30), 330);
  EXPECT_DOUBLE_EQ(MathUtils::sanitizeDegreesDouble(360), 0);
  EXPECT_DOUBLE_EQ(MathUtils::sanitizeDegreesDouble(725), 5);
}

TEST(Hct, SolvingAColoursOwnValuesGivesItBack) {
  for (Argb c : {0xFF6750A4u, 0xFF4CAF50u, 0xFFFF0000u, 0xFF0000FFu}) {
    Hct h = Hct::fromInt(c);
    EXPECT_EQ(Hct::from(h.hue(), h.chroma(), h.tone()).argb(), c);
  }
}

TEST(ColorUtils, TransferFunctionsAndLstar) {
  EXPECT_DOUBLE_EQ(ColorUtils::linearized(0), 0);
  EXPECT_NEAR(ColorUtils::linearized(255), 100, 1e-9);
  // Linear values run from 0 to 100, and each of the 256 channel values must survive the trip
  // there and back.
  for (int c = 0; c < 256; ++c) EXPECT_EQ(ColorUtils::delinearized(ColorUtils::linearized(c)), c);
  // Input outside 0 to 100 is clamped: -5 gives 0 and 150 gives 255.
  EXPECT_EQ(ColorUtils::delinearized(-5), 0);
  EXPECT_EQ(ColorUtils::delinearized(150), 255);
  // 8 is included because the lightness formula passes from its linear to its cubic part there.
  for (double l : {0.0, 5.0, 8.0, 50.0, 99.0, 100.0})
    EXPECT_NEAR(ColorUtils::lstarFromY(ColorUtils::yFromLstar(l)), l, 1e-9);
  Vec3 lab = ColorUtils::labFromArgb(0xFFFFFFFFu);
  EXPECT_NEAR(lab[0], 100, 1e-6);
  EXPECT_NEAR(lab[1], 0, 1e-3);
  EXPECT_NEAR(lab[2], 0, 1e-3);
}

TEST(Contrast, RatiosAndTargets) {
  // The ratio is (lighter + 5) / (darker + 5) in luminance, so white on black gives 105 / 5 = 21.
  // Tones outside 0 to 100 are clamped first.
  EXPECT_DOUBLE_EQ(Contrast::ratioOfTones(0, 100), 21.0);
  EXPECT_DOUBLE_EQ(Contrast::ratioOfTones(40, 40), 1.0);
  EXPECT_DOUBLE_EQ(Contrast::ratioOfTones(-10, 120), 21.0);
  // -1 means that no tone will do: white on 50 reaches about 4.48, just short of 4.5. The Unsafe
  // form returns the end of the range instead.
  EXPECT_EQ(Contrast::lighter(50, 4.5), -1.0);
  EXPECT_EQ(Contrast::lighterUnsafe(50, 4.5), 100.0);
  // The exact answer would be about 1.844; the result lies 0.4 further down, which leaves a margin
  // for rounding.
  EXPECT_NEAR(Contrast::darker(50, 4.5), 1.444, 0.001);
  EXPECT_EQ(Contrast::darker(-1, 2), -1.0);
  EXPECT_EQ(Contrast::lighter(101, 2), -1.0);
  EXPECT_EQ(Contrast::darkerUnsafe(5, 21), 0.0);
  // A reachable target meets the ratio.
  double l = Contrast::lighter(20, 3);
  ASSERT_GT(l, 0);
  EXPECT_GE(Contrast::ratioOfTones(20, l), 3.0);
  double d = Contrast::darker(90, 7);
  // Needed before the ratio check: a result of -1 would be clamped to black there and would pass.
  ASSERT_GT(d, 0);
  EXPECT_GE(Contrast::ratioOfTones(90, d), 7.0);
}

TEST(TonalPalette, CachesIntegerTonesOnly) {
  TonalPalette p(270, 36);
  Argb first = p.get(40);
  EXPECT_EQ(p.cacheSize(), 1u);
  EXPECT_EQ(p.get(40), first);
  EXPECT_EQ(p.cacheSize(), 1u);
  EXPECT_EQ(p.getHct(40).argb(), first);
  // A fractional tone is worked out without being stored, so the size stays at 1.
  p.getHct(41.5);
  EXPECT_EQ(p.cacheSize(), 1u);
  EXPECT_NEAR(Hct::fromInt(first).tone(), 40, 0.5);
  auto fromHct = TonalPalette::fromHct(Hct::fromInt(0xFF6750A4u));
  EXPECT_NEAR(fromHct->hue(), Hct::fromInt(0xFF6750A4u).hue(), 1e-12);
}

}  // namespace
}  // namespace tessel
