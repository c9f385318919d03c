/*
 * Checks how a source colour becomes a scheme and how a scheme's roles become tones and colours. A
 * variant's factory takes the brightness and the source and fills the palettes; a role then picks
 * a palette and a tone, and getHct or getArgb turns the two into a colour. The first tests pin the
 * palettes and the helpers analogue and fixIfDisliked, the later ones pin the tones of single
 * roles and the role cache, and a sweep holds all roles to contrast and distance rules. In these
 * tests tone() is where a role starts and getTone() where it ends after adjustment.
 */
#include "tessel_ui/theme/hct/contrast.h"
#include "tessel_ui/theme/hct/dynamic_color.h"
#include "tessel_ui/theme/hct/dynamic_scheme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

namespace tessel {
namespace {
namespace M = MaterialDynamicColors;

// Searches real 8-bit colours, so the hue, chroma and tone tested are exactly those fromInt
// reports, with no rounding by the solver in between. Steps of 3 give 86 values a channel, 0 and
// 255 included, or 636,056 colours at most; nullopt means none of them fits.
std::optional<Hct> findColour(const std::function<bool(const Hct&)>& want) {
  for (int r = 0; r < 256; r += 3)
    for (int g = 0; g < 256; g += 3)
      for (int b = 0; b < 256; b += 3) {
        Hct h = Hct::fromInt(ColorUtils::argbFromRgb(r, g, b));
        if (want(h)) return h;
      }
  return std::nullopt;
}

// Compares channels instead of asking for zero chroma, because even white has a chroma of about
// 2.9 in this colour space.
bool isGrey(Argb c) {
  return ColorUtils::redOf(c) == ColorUtils::greenOf(c) && ColorUtils::greenOf(c) == ColorUtils::blueOf(c);
}

TEST(DynamicScheme, PalettesOfTheVariants) {
  Hct source = Hct::fromInt(0xFF6750A4u);
  double h = source.hue(), c = source.chroma();
  // Expected chroma of the primary, secondary, neutral and neutral variant palettes. For content
  // the secondary is the larger of c - 32 and c / 2: a chroma of 48 gives 24, and from 64 upwards
  // c - 32 takes over.
  struct Row { DynamicSchemePtr s; double p, s2, n, nv; };
  const Row rows[] = {
      {DynamicScheme::monochrome(false, source), 0, 0, 0, 0},
      {DynamicScheme::tonalSpot(false, source), 36, 16, 6, 8},
      {DynamicScheme::content(false, source), c, std::max(c - 32, c * 0.5), c / 8, c / 8 + 4},
  };
  for (const auto& r : rows) {
    EXPECT_DOUBLE_EQ(r.s->primaryPalette()->chroma(), r.p);
    EXPECT_DOUBLE_EQ(r.s->secondaryPalette()->chroma(), r.s2);
    EXPECT_DOUBLE_EQ(r.s->neutralPalette()->chroma(), r.n);
    EXPECT_DOUBLE_EQ(r.s->neutralVariantPalette()->chroma(), r.nv);
    EXPECT_DOUBLE_EQ(r.s->primaryPalette()->hue(), h);
    // The error palette does not depend on the source or the variant.
    EXPECT_DOUBLE_EQ(r.s->errorPalette()->hue(), 25);
    EXPECT_DOUBLE_EQ(r.s->errorPalette()->chroma(), 84);
  }
  // The sum can pass 360 and has to wrap: a hue of 330 would give 390, hence 30.
  EXPECT_NEAR(rows[1].s->tertiaryPalette()->hue(), MathUtils::sanitizeDegreesDouble(h + 60), 1e-12);
  EXPECT_DOUBLE_EQ(rows[1].s->tertiaryPalette()->chroma(), 24);
  // Every scheme makes its own error palette.
  EXPECT_NE(rows[0].s->errorPalette(), rows[1].s->errorPalette());
}

TEST(DynamicScheme, BlackSourceInContent) {
  Hct black = Hct::fromInt(0xFF000000u);
  auto s = DynamicScheme::content(false, black);
  EXPECT_EQ(s->primaryPalette()->chroma(), 0);
  // With no chroma, c - 32 would be negative; c / 2 keeps the secondary at 0. The neutral variant
  // still gets 0 / 8 + 4 = 4.
  EXPECT_EQ(s->secondaryPalette()->chroma(), 0);
  EXPECT_EQ(s->neutralPalette()->chroma(), 0);
  EXPECT_EQ(s->neutralVariantPalette()->chroma(), 4);
  // All 361 candidates are black; the walk stops at the first step.
  Hct a = analogue(black);
  EXPECT_EQ(a.argb(), 0xFF000000u);
  EXPECT_EQ(a, Hct::from(1, 0, 0));
}

TEST(DynamicScheme, AnalogueTurnsTowardsIncreasingHue) {
  for (Argb c : {0xFF007AFFu, 0xFFFF0000u, 0xFF4CAF50u, 0xFF6750A4u}) {
    Hct src = Hct::fromInt(c);
    Hct a = analogue(src);
    // Measures the turn forwards round the circle, so crossing 360 does no harm: from 350 to 20 is
    // -330, which becomes 30. A turn backwards would come out above 180 and fail.
    double turn = MathUtils::sanitizeDegreesDouble(a.hue() - src.hue());
    SCOPED_TRACE(c);
    EXPECT_GT(turn, 0.5);
    EXPECT_LT(turn, 180);
    EXPECT_NEAR(a.tone(), src.tone(), 1.0);
  }
}

TEST(DynamicScheme, FixIfDisliked) {
  // The solver may return a slightly different hue and chroma from those asked for, so the
  // expected value below is built from what olive really has.
  Hct olive = Hct::from(100, 39, 40);
  ASSERT_NEAR(olive.hue(), 100, 3);
  ASSERT_GT(std::round(olive.chroma()), 16);
  Hct fixed = fixIfDisliked(olive);
  EXPECT_EQ(fixed, Hct::from(olive.hue(), olive.chroma(), 70));
  EXPECT_NEAR(fixed.tone(), 70, 0.5);

  // Each of the first three colours misses one condition by the smallest rounded step: hue 112,
  // chroma 16 and tone 65 are just outside and stay as they are. Hue 90 is just inside and is
  // changed.
  auto hue112 = findColour([](const Hct& h) { return std::round(h.hue()) == 112 && h.chroma() > 20 && h.tone() < 60; });
  auto chroma16 = findColour([](const Hct& h) { return std::round(h.hue()) == 100 && std::round(h.chroma()) == 16 && h.tone() < 60; });
  auto tone65 = findColour([](const Hct& h) { return std::round(h.hue()) == 100 && h.chroma() > 20 && std::round(h.tone()) == 65; });
  auto hue90 = findColour([](const Hct& h) { return std::round(h.hue()) == 90 && h.chroma() > 20 && h.tone() < 60; });
  // Guards the dereferences below, as a search may come back empty.
  ASSERT_TRUE(hue112 && chroma16 && tone65 && hue90);
  EXPECT_EQ(fixIfDisliked(*hue112), *hue112);
  EXPECT_EQ(fixIfDisliked(*chroma16), *chroma16);
  EXPECT_EQ(fixIfDisliked(*tone65), *tone65);
  EXPECT_NE(fixIfDisliked(*hue90), *hue90);
}

TEST(DynamicColor, LightTonalSpotPrimaryKeepsItsTones) {
  auto s = DynamicScheme::tonalSpot(false, Hct::fromInt(0xFF6750A4u));
  EXPECT_DOUBLE_EQ(M::surfaceDim().getTone(*s), 87);
  EXPECT_DOUBLE_EQ(M::primary().getTone(*s), 40);
  EXPECT_DOUBLE_EQ(M::primaryContainer().getTone(*s), 90);
  // Shows why primary stays at 40: 4.62 against the surface already meets 4.5, and the container
  // at 90 is far more than 10 tones away. Likewise 12.24 leaves onSurface at 10.
  EXPECT_NEAR(Contrast::ratioOfTones(40, 87), 4.62, 0.01);
  EXPECT_DOUBLE_EQ(M::onSurface().getTone(*s), 10);
  EXPECT_NEAR(Contrast::ratioOfTones(10, 87), 12.24, 0.01);
  auto d = DynamicScheme::tonalSpot(true, Hct::fromInt(0xFF6750A4u));
  // Roles are handed out by reference to one object each, so comparing addresses tells which role
  // was chosen.
  EXPECT_EQ(&M::highestSurface(*d), &M::surfaceBright());
  EXPECT_EQ(&M::highestSurface(*s), &M::surfaceDim());
  EXPECT_DOUBLE_EQ(M::onSurface().getTone(*d), 90);
}

TEST(DynamicColor, ContentPrimaryContainerLeavesTheMiddleBand) {
  Hct seed = Hct::fromInt(0xFF007AFFu);
  // The case needs a seed between 50 and 60. A container starting there moves down to 49 in a
  // light scheme and up to 60 in a dark one, and primary then keeps 10 tones away, at 39 or at 70
  // and above.
  ASSERT_GE(seed.tone(), 50);
  ASSERT_LT(seed.tone(), 60);
  auto light = DynamicScheme::content(false, seed);
  EXPECT_DOUBLE_EQ(M::primaryContainer().tone(*light), seed.tone());
  EXPECT_DOUBLE_EQ(M::primaryContainer().getTone(*light), 49);
  EXPECT_DOUBLE_EQ(M::primary().getTone(*light), 39);
  // The analogous colour is not disliked, so it is the tertiary palette as is.
  Hct a = analogue(seed);
  EXPECT_EQ(fixIfDisliked(a), a);
  EXPECT_DOUBLE_EQ(light->tertiaryPalette()->hue(), a.hue());
  EXPECT_DOUBLE_EQ(light->tertiaryPalette()->chroma(), a.chroma());
  // The secondary container searches downwards from 90 in light schemes.
  EXPECT_LE(M::secondaryContainer().tone(*light), 90);
  auto dark = DynamicScheme::content(true, seed);
  EXPECT_DOUBLE_EQ(M::primaryContainer().getTone(*dark), 60);
  EXPECT_GE(M::primary().getTone(*dark), 70);
  EXPECT_GE(M::secondaryContainer().tone(*dark), 30);
}

TEST(DynamicColor, MonochromeIsGreyExceptErrors) {
  // Makes sure that the error role has a visible colour of its own; the loop below compares
  // palettes only for the error roles.
  auto check = DynamicScheme::monochrome(true, Hct::fromInt(0xFF007AFFu));
  EXPECT_FALSE(isGrey(M::error().getArgb(*check)));
  for (bool dark : {false, true}) {
    auto s = DynamicScheme::monochrome(dark, Hct::fromInt(0xFF007AFFu));
    for (const DynamicColor* role : M::allRoles()) {
      bool isError = role == &M::error() || role == &M::onError() || role == &M::errorContainer() ||
                     role == &M::onErrorContainer();
      SCOPED_TRACE(role->name());
      if (isError) EXPECT_EQ(role->palette(*s), s->errorPalette());
      else EXPECT_TRUE(isGrey(role->getArgb(*s)));
    }
    EXPECT_EQ(M::primary().getArgb(*s), dark ? 0xFFFFFFFFu : 0xFF000000u);
  }
}

TEST(DynamicColor, RoleCacheHoldsAtMostFiveSchemes) {
  const DynamicColor& role = M::tertiaryFixedDim();
  std::vector<DynamicSchemePtr> schemes;
  // Brightness alternates and the source rises by one each time, so no two of the six schemes are
  // alike.
  for (int i = 0; i < 6; ++i) schemes.push_back(DynamicScheme::tonalSpot(i % 2, Hct::fromInt(0xFF102030u + i)));
  for (int i = 0; i < 5; ++i) role.getHct(*schemes[i]);
  // The role object outlives a single test and may hold entries from earlier ones, so the exact
  // size is not known here.
  EXPECT_LE(role.cacheSize(), 5u);
  // Fill to exactly five distinct schemes, then the sixth empties the cache first.
  while (role.cacheSize() < 5) role.getHct(*DynamicScheme::tonalSpot(false, Hct::fromInt(0xFF445566u)));
  role.getHct(*schemes[5]);
  // The full cache is emptied, not trimmed by one entry, so the size goes from 5 to 1.
  EXPECT_EQ(role.cacheSize(), 1u);
  // Asking again is a cache hit.
  Hct again = role.getHct(*schemes[5]);
  EXPECT_EQ(role.cacheSize(), 1u);
  // The cached colour has to equal the one worked out directly from the role's palette and tone.
  EXPECT_EQ(again, role.palette(*schemes[5])->getHct(role.getTone(*schemes[5])));
}

// Every role of every variant and brightness, for several sources: a colour at the tone the
// role asks for, with the contrast and tone distances the roles promise.
TEST(DynamicColor, EveryRoleOfEveryVariantMeetsItsRules) {
  const Argb sources[] = {0xFF6750A4u, 0xFF007AFFu, 0xFFFF0000u, 0xFF4CAF50u, 0xFFFFCC00u,
                          0xFF000000u, 0xFFFFFFFFu, 0xFF8E8E93u, 0xFF6B7A00u};
  using Make = DynamicSchemePtr (*)(bool, const Hct&);
  // The factories share one signature, so a single loop covers 9 sources, 3 variants and 2
  // brightnesses: 54 schemes.
  const Make makers[] = {&DynamicScheme::monochrome, &DynamicScheme::tonalSpot, &DynamicScheme::content};
  struct Needs { const DynamicColor* fg; const DynamicColor* bg; double ratio; };
  for (Argb src : sources) {
    for (Make make : makers) {
      for (bool dark : {false, true}) {
        auto s = make(dark, Hct::fromInt(src));
        SCOPED_TRACE(testing::Message() << std::hex << src << " variant " << int(s->variant()) << " dark " << dark);
        for (const DynamicColor* role : M::allRoles()) {
          double tone = role->getTone(*s);
          EXPECT_GE(tone, 0) << role->name();
          EXPECT_LE(tone, 100) << role->name();
          Argb argb = role->getArgb(*s);
          EXPECT_EQ(argb >> 24, 0xFFu);
          // The tone is measured back from the 8-bit colour, whose rounding shifts it a little.
          EXPECT_NEAR(ColorUtils::lstarFromArgb(argb), tone, 0.6) << role->name();
        }
        const DynamicColor& hs = M::highestSurface(*s);
        // Least ratio for each foreground on its background. onPrimaryFixed is listed against both
        // fixed tones, as it has to be readable on either.
        const Needs needs[] = {
            {&M::onSurface(), &hs, 7},           {&M::onSurfaceVariant(), &hs, 4.5},
            {&M::primary(), &hs, 4.5},           {&M::secondary(), &hs, 4.5},
            {&M::tertiary(), &hs, 4.5},          {&M::error(), &hs, 4.5},
            {&M::onPrimary(), &M::primary(), 7}, {&M::onSecondary(), &M::secondary(), 7},
            {&M::onTertiary(), &M::tertiary(), 7}, {&M::onError(), &M::error(), 7},
            {&M::onSecondaryContainer(), &M::secondaryContainer(), 4.5},
            {&M::onTertiaryContainer(), &M::tertiaryContainer(), 4.5},
            {&M::onErrorContainer(), &M::errorContainer(), 4.5},
            {&M::inverseOnSurface(), &M::inverseSurface(), 7},
            {&M::onPrimaryFixed(), &M::primaryFixedDim(), 7}, {&M::onPrimaryFixed(), &M::primaryFixed(), 7},
        };
        // Either the ratio is met or the foreground went as far as the range allows.
        for (const auto& n : needs) {
          double fg = n.fg->getTone(*s);
          double ratio = Contrast::ratioOfTones(fg, n.bg->getTone(*s));
          // Some ratios are out of reach. On a background of tone 50 black gives about 4.7 and
          // white about 4.5, so a demand for 7 ends at 0 or 100, and that is accepted.
          EXPECT_TRUE(ratio >= n.ratio - 0.05 || fg == 0 || fg == 100)
              << n.fg->name() << " on " << n.bg->name() << " ratio " << ratio << " tone " << fg;
        }
        const std::pair<const DynamicColor*, const DynamicColor*> pairs[] = {
            {&M::primaryContainer(), &M::primary()}, {&M::secondaryContainer(), &M::secondary()},
            {&M::tertiaryContainer(), &M::tertiary()}, {&M::errorContainer(), &M::error()},
            {&M::primaryFixed(), &M::primaryFixedDim()}, {&M::tertiaryFixed(), &M::tertiaryFixedDim()}};
        // The two tones of a pair stay at least 10 apart; the tiny allowance is for floating-point
        // error when they are exactly 10 apart, as with 49 and 39.
        for (const auto& [a, b] : pairs)
          EXPECT_GE(std::abs(a->getTone(*s) - b->getTone(*s)), 10 - 1e-9) << a->name() << " / " << b->name();
      }
    }
  }
}

// The background's tone picks the side, and the ratio then sets how far to go. For 40 and a ratio
// of 7 even white reaches only about 6.5, so the check below asks for no more than 4.
TEST(DynamicColor, ForegroundToneChoosesTheReadableSide) {
  struct Case { double bg, ratio; bool lighter; };
  const Case cases[] = {{10, 4.5, true}, {90, 4.5, false}, {50, 3, true}, {65, 3, false}, {40, 7, true}, {70, 7, false}};
  for (const auto& c : cases) {
    double t = DynamicColor::foregroundTone(c.bg, c.ratio);
    EXPECT_EQ(t > c.bg, c.lighter) << c.bg;
    EXPECT_GE(Contrast::ratioOfTones(t, c.bg), std::min(c.ratio, 4.0));
  }
  // The limit is 60 after rounding: 59.4 counts as 59 and takes a light foreground, 59.5 counts as
  // 60 and does not.
  EXPECT_TRUE(DynamicColor::tonePrefersLightForeground(59.4));
  EXPECT_FALSE(DynamicColor::tonePrefersLightForeground(59.5));
}

}  // namespace
}  // namespace tessel
