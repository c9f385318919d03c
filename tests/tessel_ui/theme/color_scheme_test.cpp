/*
 * Checks the colour schemes derived from one seed colour: the tones and chroma of their roles for
 * each style and brightness, the status and pure black variants, copying and blending, and the
 * cache of finished schemes. Most tests build a scheme with seededColorScheme and compare its
 * roles with fixed tones or with colours worked out again through Hct and DynamicScheme. A tone
 * read back from an 8-bit colour misses the requested one slightly, which is why many comparisons
 * allow about 0.6. The cache tests count generator calls and compare pointers to tell a kept
 * scheme from a new one.
 */
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/scheme_cache.h"

#include "platform/toolkit/foundation/geometry.h"

#include "tessel_ui/theme/hct/dynamic_color.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tessel {
namespace {
using namespace ColorSchemeExtension;
namespace CE = ColorExtension;

double toneOf(const Color& c) { return CE::tone(c); }
// Goes through the packed 8-bit value, so this is the chroma of the rounded colour, not of the one
// first asked for.
double chromaOf(const Color& c) { return Hct::fromInt(argbOf(c)).chroma(); }

// A seed of the given hue and chroma whose tone is close to the wanted one.
Color seedNear(double hue, double chroma, double tone) { return colorOf(Hct::from(hue, chroma, tone).argb()); }

TEST(ColorExtension, HexToneAndOpacity) {
  EXPECT_EQ(CE::hex(colorOf(0xFF4CAF50u)), "#4CAF50");
  EXPECT_EQ(CE::hex(colorOf(0xFFFF9800u)), "#FF9800");
  // Alpha is left out of the text, so half opacity still prints six digits.
  EXPECT_EQ(CE::hex(colorOf(0xFF4CAF50u).withOpacity(0.5)), "#4CAF50");
  // Leading zeros are kept: a blue of 0x0A alone gives #00000A, not #A.
  EXPECT_EQ(CE::hex(colorOf(0xFF00000Au)), "#00000A");
  EXPECT_NEAR(toneOf(colorOf(0xFFFF0000u)), 53.233, 0.001);

  // An alpha of 0x80 is 128/255, about 0.502. Multiplying would turn opacity80 into about 0.40
  // instead of 0.8.
  Color c = colorOf(0x806750A4u);
  EXPECT_EQ(CE::opacity0(c).a, 0.0);
  EXPECT_EQ(CE::opacity38(c).a, 0.38);
  EXPECT_EQ(CE::opacity80(c).a, 0.8);  // replaced, not multiplied
  EXPECT_EQ(CE::opacity12(c).r, c.r);
}

TEST(ColorExtension, ShiftTone) {
  Color translucent = colorOf(0x806750A4u);
  Color same = CE::shiftTone(translucent, 0);
  // Even a shift of 0 makes the colour opaque, so shiftTone cannot be used where the alpha has to
  // survive.
  EXPECT_EQ(same.a, 1.0);
  EXPECT_NEAR(toneOf(same), toneOf(translucent), 0.5);
  // Tones run from 0 to 100 and the shifted tone is clamped, so -200 ends at black and +200 at
  // white.
  EXPECT_EQ(argbOf(CE::shiftTone(translucent, -200)), 0xFF000000u);
  EXPECT_EQ(argbOf(CE::shiftTone(translucent, 200)), 0xFFFFFFFFu);
  // NaN gets a defined result as well, the same white as the upper limit.
  EXPECT_EQ(argbOf(CE::shiftTone(translucent, NAN)), 0xFFFFFFFFu);
  EXPECT_NEAR(toneOf(CE::shiftTone(colorOf(0xFF007AFFu), -20)), toneOf(colorOf(0xFF007AFFu)) - 20, 0.6);
}

// Seven seeds, four styles and two brightnesses give 56 schemes. A near grey and pure black are
// among the seeds because they have little or no chroma to derive the roles from.
TEST(ColorScheme, SeededSchemesForEveryStyleAndBrightness) {
  const Argb seeds[] = {0xFF007AFFu, 0xFF6750A4u, 0xFFFF2D55u, 0xFF34C759u, 0xFFFFCC00u, 0xFF8E8E93u, 0xFF000000u};
  const ColorStyle styles[] = {ColorStyle::vivid, ColorStyle::tinted, ColorStyle::soft, ColorStyle::monochrome};
  for (Argb seed : seeds) {
    for (ColorStyle style : styles) {
      for (Brightness b : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(testing::Message() << std::hex << seed << " style " << int(style) << " dark " << int(b));
        ColorSchemePtr s = seededColorScheme(b, colorOf(seed), style);
        EXPECT_EQ(s->brightness, b);
        // No role may be translucent, whatever the seed.
        for (int i = 0; i < ColorScheme::kRoleCount; ++i) EXPECT_EQ(s->role(i).a, 1.0) << ColorScheme::roleName(i);
        EXPECT_EQ(s->surfaceTint, s->primary);
        bool dark = b == Brightness::dark;
        // Text roles stay readable on their surfaces.
        EXPECT_GE(std::abs(toneOf(s->onSurface) - toneOf(s->surface)), 60);
        // The container sits at tone 90 or 30. A text role 60 tones away can lose a little to
        // rounding on both colours, so the limit is 59.
        EXPECT_GE(std::abs(toneOf(s->onPrimaryContainer) - toneOf(s->primaryContainer)), 59);
        EXPECT_NEAR(toneOf(s->primaryContainer), dark ? 30 : 90, 0.6);
        EXPECT_NEAR(toneOf(s->onSurface), dark ? 97 : 10, 0.6);
        // In dark schemes these three containers have fixed tones, 15, 21 and 27, in steps of six.
        if (dark) {
          EXPECT_NEAR(toneOf(s->surfaceContainer), 15, 0.6);
          EXPECT_NEAR(toneOf(s->surfaceContainerHigh), 21, 0.6);
          EXPECT_NEAR(toneOf(s->surfaceContainerHighest), 27, 0.6);
        }
        EXPECT_GE(chromaOf(s->primaryContainer), 0);
        // A light/dark pair of one seed is the same as a scheme computed on its own.
        EXPECT_EQ(*s, *seededColorScheme(b, colorOf(seed), style));
      }
    }
  }
}

// Asks for one dark scheme three times with other requests in between. If a remembered scheme were
// matched by seed alone or by brightness alone, one of the later answers would be wrong.
TEST(ColorScheme, LastSchemeSlotDoesNotLeakBetweenSeeds) {
  ColorSchemePtr a = seededColorScheme(Brightness::dark, colorOf(0xFF34C759u));
  // The result is dropped on purpose: the call only puts another seed and brightness between the
  // two equal requests.
  seededColorScheme(Brightness::light, colorOf(0xFF007AFFu));
  ColorSchemePtr afterOther = seededColorScheme(Brightness::dark, colorOf(0xFF34C759u));
  // Same seed, other brightness: the harder case, since only the brightness tells the two apart.
  seededColorScheme(Brightness::light, colorOf(0xFF34C759u));
  ColorSchemePtr afterLight = seededColorScheme(Brightness::dark, colorOf(0xFF34C759u));
  EXPECT_EQ(*a, *afterOther);
  EXPECT_EQ(*a, *afterLight);
  EXPECT_NE(*seededColorScheme(Brightness::dark, colorOf(0xFF34C759u), ColorStyle::soft), *a);
}

TEST(ColorScheme, AccentOfVividAndTinted) {
  // whiteOn means that onPrimary is pure white; otherwise it is a dark colour near tone 10.
  // seedItself means that primary is the seed, unchanged.
  struct Case { double tone; Brightness b; double accentTone; bool whiteOn; bool seedItself; };
  // In the light cases the accent keeps the tone 50, while 70 comes down to 60 and 20 goes up to
  // 35. In the dark cases it gains 3, so 50 gives 53 and 70 gives 73, but 80 stops at 75 instead
  // of 83. The two accents above 70 take dark text.
  const Case cases[] = {
      {50, Brightness::light, 50, true, true},   {50, Brightness::dark, 53, true, false},
      {70, Brightness::dark, 73, false, false},  {70, Brightness::light, 60, true, false},
      {20, Brightness::light, 35, true, false},  {80, Brightness::dark, 75, false, false},
  };
  for (ColorStyle style : {ColorStyle::vivid, ColorStyle::tinted}) {
    for (const auto& c : cases) {
      Color seed = seedNear(250, 40, c.tone);
      double t = toneOf(seed);
      // seedNear only comes close to the tone it is asked for, so where the accent follows the
      // seed the measured tone is used. With a measured 50.2 the light case expects 50.2 and the
      // dark one 53.2; the 80 case matches neither form and expects 75 as listed.
      double expected = c.accentTone == c.tone ? t : (c.accentTone == c.tone + 3 ? t + 3 : c.accentTone);
      ColorSchemePtr s = seededColorScheme(c.b, seed, style);
      SCOPED_TRACE(testing::Message() << "tone " << c.tone << " dark " << int(c.b));
      if (c.seedItself) { EXPECT_EQ(s->primary, seed); }
      EXPECT_NEAR(toneOf(s->primary), expected, 0.6);
      if (c.whiteOn) EXPECT_EQ(argbOf(s->onPrimary), 0xFFFFFFFFu);
      else EXPECT_NEAR(toneOf(s->onPrimary), 10, 0.6);
    }
  }
  // A translucent seed keeps its own alpha when it is used as it is.
  Color translucent = seedNear(250, 40, 50).withOpacity(0.5);
  EXPECT_EQ(seededColorScheme(Brightness::light, translucent)->primary, translucent);
}

TEST(ColorScheme, SoftAndMonochromeTakePrimaryFromTheRoles) {
  namespace M = MaterialDynamicColors;
  Color seed = colorOf(0xFF6750A4u);
  Hct src = Hct::fromInt(0xFF6750A4u);
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    bool dark = b == Brightness::dark;
    // The expected colours are worked out apart from seededColorScheme, from the same seed. Soft
    // must match them exactly, so the accent limits of vivid and tinted do not apply to it.
    auto spot = DynamicScheme::tonalSpot(dark, src);
    ColorSchemePtr soft = seededColorScheme(b, seed, ColorStyle::soft);
    EXPECT_EQ(argbOf(soft->primary), M::primary().getArgb(*spot));
    EXPECT_EQ(argbOf(soft->onPrimary), M::onPrimary().getArgb(*spot));
    EXPECT_EQ(argbOf(soft->secondaryContainer), M::secondaryContainer().getArgb(*spot));
    ColorSchemePtr mono = seededColorScheme(b, seed, ColorStyle::monochrome);
    // Monochrome ignores the seed's hue here: black on light, white on dark.
    EXPECT_EQ(argbOf(mono->primary), dark ? 0xFFFFFFFFu : 0xFF000000u);
  }
  ColorSchemePtr light = seededColorScheme(Brightness::light, seed, ColorStyle::soft);
  ColorSchemePtr dark = seededColorScheme(Brightness::dark, seed, ColorStyle::soft);
  // The two brightnesses mirror each other: the dark container is the very colour of the light
  // container's text.
  EXPECT_EQ(dark->primaryContainer, light->onPrimaryContainer);
  EXPECT_LE(chromaOf(light->primaryContainer), 48.5);
}

TEST(ColorScheme, SystemBlueVivid) {
  Color seed = colorOf(0xFF007AFFu);
  double t = toneOf(seed);
  ColorSchemePtr light = seededColorScheme(Brightness::light, seed);
  EXPECT_EQ(light->primary, seed);
  EXPECT_EQ(argbOf(light->onPrimary), 0xFFFFFFFFu);
  ColorSchemePtr dark = seededColorScheme(Brightness::dark, seed);
  EXPECT_NEAR(toneOf(dark->primary), t + 3, 0.6);
  // The line before ties the accent to the seed and this one to a number: the blue has a tone of
  // about 53, and 3 more make 56.
  EXPECT_NEAR(toneOf(dark->primary), 56, 0.6);
  EXPECT_EQ(argbOf(dark->onPrimary), 0xFFFFFFFFu);
}

TEST(ColorScheme, TintedNeutralsTakeTheTintedChroma) {
  namespace M = MaterialDynamicColors;
  const Argb seedArgb = 0xFFFF2D55u;
  Hct src = Hct::fromInt(seedArgb);
  // A sixth of the seed's chroma, but at most 10: a chroma of 48 would give 8, one of 90 would
  // give 10 and not 15.
  double tinted = std::min(src.chroma() / 6, 10.0);
  ASSERT_GT(tinted, 4.0);  // above every per-field maximum
  for (bool dark : {false, true}) {
    ColorSchemePtr s = seededColorScheme(dark ? Brightness::dark : Brightness::light, colorOf(seedArgb), ColorStyle::tinted);
    auto content = DynamicScheme::content(dark, src);
    // A darkTone of -1 means that the role's own tone from the content scheme applies in both
    // brightnesses; another value replaces it in dark schemes only.
    struct Field { const Color ColorScheme::*member; const DynamicColor* role; double darkTone; };
    const Field fields[] = {
        {&ColorScheme::surface, &M::surface(), -1}, {&ColorScheme::surfaceDim, &M::surfaceDim(), -1},
        {&ColorScheme::surfaceBright, &M::surfaceBright(), -1},
        {&ColorScheme::surfaceContainerLowest, &M::surfaceContainerLowest(), -1},
        {&ColorScheme::surfaceContainerLow, &M::surfaceContainerLow(), -1},
        {&ColorScheme::surfaceContainer, &M::surfaceContainer(), 15},
        {&ColorScheme::surfaceContainerHigh, &M::surfaceContainerHigh(), 21},
        {&ColorScheme::surfaceContainerHighest, &M::surfaceContainerHighest(), 27},
        {&ColorScheme::outlineVariant, &M::outlineVariant(), -1}};
    for (const auto& f : fields) {
      // For surfaceContainer this is 15 in dark and the role's tone in light; for surface it is
      // the role's tone both times.
      double tone = dark && f.darkTone >= 0 ? f.darkTone : f.role->getTone(*content);
      SCOPED_TRACE(f.role->name());
      // Only the tone differs from field to field. Hue and chroma are the same for all of them, so
      // the result can be matched exactly.
      EXPECT_EQ(argbOf((*s).*f.member), Hct::from(src.hue(), tinted, tone).argb());
    }
    // Mid tones can show the full tinted chroma.
    EXPECT_NEAR(chromaOf(dark ? s->surfaceContainerHighest : s->outlineVariant), tinted, 1.0);
    ColorSchemePtr vivid = seededColorScheme(dark ? Brightness::dark : Brightness::light, colorOf(seedArgb));
    EXPECT_LT(chromaOf(vivid->surfaceContainerHighest), chromaOf(s->surfaceContainerHighest));
  }
}

TEST(ColorSchemeExtension, StatusColours) {
  ColorSchemePtr light = seededColorScheme(Brightness::light, colorOf(0xFF007AFFu));
  ColorSchemePtr dark = seededColorScheme(Brightness::dark, colorOf(0xFF007AFFu));
  Hct orange = Hct::fromInt(0xFFFF9800u);
  // Pins the values of the source orange first, so a change in the Hct conversion shows here and
  // not only in the derived colours.
  EXPECT_NEAR(orange.hue(), 64.26, 0.01);
  EXPECT_NEAR(orange.chroma(), 62.31, 0.01);
  EXPECT_NEAR(orange.tone(), 72.04, 0.01);
  // Warning keeps the orange's hue and chroma and changes just the tone, 40 in light and 80 in
  // dark. Success does the same with its green.
  EXPECT_EQ(argbOf(warning(*light)), Hct::from(orange.hue(), orange.chroma(), 40).argb());
  EXPECT_EQ(argbOf(warning(*dark)), Hct::from(orange.hue(), orange.chroma(), 80).argb());
  EXPECT_NEAR(toneOf(onWarning(*light)), 100, 0.01);
  EXPECT_NEAR(toneOf(onWarning(*dark)), 20, 0.6);
  // The containers are much paler than their source, whose chroma is about 62.
  EXPECT_LE(chromaOf(warningContainer(*light)), 16.5);
  EXPECT_NEAR(toneOf(warningContainer(*dark)), 30, 0.6);
  EXPECT_NEAR(toneOf(onWarningContainer(*light)), 30, 0.6);
  Hct green = Hct::fromInt(0xFF4CAF50u);
  EXPECT_NEAR(green.hue(), 145.91, 0.01);
  EXPECT_NEAR(green.chroma(), 61.24, 0.01);
  EXPECT_EQ(argbOf(success(*light)), Hct::from(green.hue(), green.chroma(), 40).argb());
  EXPECT_NEAR(toneOf(successContainer(*light)), 90, 0.6);
  EXPECT_LE(chromaOf(successContainer(*light)), 16.5);
  EXPECT_NEAR(toneOf(onSuccess(*dark)), 20, 0.6);
  EXPECT_NEAR(toneOf(onSuccessContainer(*dark)), 90, 0.6);
  // These two are fixed colours, one for each brightness, so they are compared bit for bit.
  EXPECT_EQ(argbOf(destructive(*light)), 0xFFFF383Cu);
  EXPECT_EQ(argbOf(destructive(*dark)), 0xFFFF4245u);
  EXPECT_EQ(alertScrim(*light).a, 0.2);
  EXPECT_EQ(alertScrim(*dark).a, 0.48);
  // Only the alpha is set by alertScrim; the red channel checked here is still the scheme's own.
  EXPECT_EQ(alertScrim(*dark).r, dark->scrim.r);
}

TEST(ColorSchemeExtension, PureBlack) {
  ColorSchemePtr light = seededColorScheme(Brightness::light, colorOf(0xFF007AFFu));
  ColorSchemePtr dark = seededColorScheme(Brightness::dark, colorOf(0xFF007AFFu));
  // The pointers are compared: with a light scheme, or with the switch off, the very same object
  // comes back and no copy is made.
  EXPECT_EQ(toPureBlack(light, true), light);
  EXPECT_EQ(toPureBlack(dark, false), dark);
  ColorSchemePtr black = toPureBlack(dark, true);
  ASSERT_NE(black, dark);
  // The surface's own tone is the distance by which the surfaces move down. Were it 6, a container
  // at 15 would land on 9, so the steps between the surfaces survive.
  double shift = toneOf(dark->surface);
  EXPECT_EQ(argbOf(black->surface), 0xFF000000u);
  // A role no lighter than the surface would fall to 0 or below and stops at black.
  EXPECT_EQ(argbOf(black->surfaceDim), 0xFF000000u);
  EXPECT_EQ(argbOf(black->surfaceContainerLowest), 0xFF000000u);
  EXPECT_NEAR(toneOf(black->surfaceContainer), toneOf(dark->surfaceContainer) - shift, 0.6);
  EXPECT_NEAR(toneOf(black->surfaceContainerHighest), toneOf(dark->surfaceContainerHighest) - shift, 0.6);
  EXPECT_NEAR(toneOf(black->surfaceBright), toneOf(dark->surfaceBright) - shift, 0.6);
  // Accents and text colours are not shifted, only the surfaces.
  EXPECT_EQ(black->primary, dark->primary);
  EXPECT_EQ(black->onSurface, dark->onSurface);
}

TEST(ColorStyle, NamesInOrder) {
  EXPECT_EQ(ks::enumWire(ColorStyle::vivid), "vivid");
  EXPECT_EQ(ks::enumFromWire<ColorStyle>("monochrome"), ColorStyle::monochrome);
  // The numeric position is pinned too, so reordering the styles fails here.
  EXPECT_EQ(int(ColorStyle::soft), 2);
  EXPECT_EQ(ks::enumValues<ColorStyle>().size(), 4u);
  // An unknown name throws and does not fall back to a default style.
  EXPECT_THROW(ks::enumFromWire<ColorStyle>("neon"), ks::ArgumentError);
}

TEST(ColorScheme, CopyWithLerpAndEquality) {
  ColorSchemePtr light = seededColorScheme(Brightness::light, colorOf(0xFF6750A4u), ColorStyle::soft);
  ColorSchemePtr dark = seededColorScheme(Brightness::dark, colorOf(0xFF6750A4u), ColorStyle::soft);
  // Only the fields set here replace those of the scheme; the others are taken over, as primary
  // and brightness show.
  ColorSchemeChanges changes;
  changes.surface = tk::colors::red;
  ColorScheme copy = light->copyWith(changes);
  EXPECT_EQ(copy.surface, tk::colors::red);
  EXPECT_EQ(copy.primary, light->primary);
  EXPECT_EQ(copy.brightness, light->brightness);
  EXPECT_NE(copy, *light);
  EXPECT_EQ(light->copyWith({}), *light);
  // Equal schemes must have equal hashes, or lookups keyed by a scheme would miss.
  EXPECT_EQ(light->copyWith({}).hashCode(), light->hashCode());

  // Blending a scheme with itself hands back the same object, whatever the position.
  EXPECT_EQ(ColorScheme::lerp(light, light, 0.3), light);
  ColorSchemePtr mid = ColorScheme::lerp(light, dark, 0.5);
  // Brightness cannot be blended, so it switches at the halfway point: 0.49 is still light, 0.5 is
  // already dark.
  EXPECT_EQ(mid->brightness, Brightness::dark);
  EXPECT_EQ(ColorScheme::lerp(light, dark, 0.49)->brightness, Brightness::light);
  for (int i = 0; i < ColorScheme::kRoleCount; ++i)
    EXPECT_DOUBLE_EQ(mid->role(i).g, (light->role(i).g + dark->role(i).g) / 2) << ColorScheme::roleName(i);
  ColorSchemePtr end = ColorScheme::lerp(light, dark, 1.0);
  // Compared as packed 8-bit values, so tiny floating-point remainders of the blend do not count.
  for (int i = 0; i < ColorScheme::kRoleCount; ++i) EXPECT_EQ(argbOf(end->role(i)), argbOf(dark->role(i)));

  ColorScheme otherBrightness = *light;
  otherBrightness.brightness = Brightness::dark;
  EXPECT_NE(otherBrightness, *light);
  // The channels stay equal and only the colour space differs, which must be enough to make the
  // schemes unequal.
  ColorScheme otherSpace = *light;
  otherSpace.scrim.space = tk::ColorSpace::displayP3;
  EXPECT_NE(otherSpace, *light);
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

TEST(ColorSchemeCache, KeepsTheSixtyFourMostRecentSchemes) {
  int generated = 0;
  ColorSchemeCache cache([&](const SchemeSeed& s) {
    // Counts the misses, since the generator runs only for a scheme the cache does not hold.
    ++generated;
    return seededColorScheme(s.brightness, colorOf(s.seed));
  });
  auto seed = [](Argb argb) { return SchemeSeed{argb, Brightness::light, ColorStyle::vivid, false}; };
  const auto first = cache.get(seed(0xFF000000));
  EXPECT_EQ(cache.get(seed(0xFF000000)), first) << "the same seed gives the same scheme";
  // With the first seed this makes 65 different ones for 64 places, so the first, not used since,
  // has to go. The repeated request above added nothing to the count.
  for (Argb i = 1; i <= 64; ++i) cache.get(seed(0xFF000000 + i));
  EXPECT_EQ(cache.size(), 64u);
  EXPECT_EQ(generated, 65);
  // Bringing the first seed back costs one more generation and pushes out the seed that is now the
  // oldest, number 1. Number 64 is still held, so the next request leaves the count at 66.
  cache.get(seed(0xFF000000));
  EXPECT_EQ(generated, 66) << "the least recent was dropped";
  cache.get(seed(0xFF000000 + 64));
  EXPECT_EQ(generated, 66);
  // Each part of the seed makes a scheme of its own.
  const SchemeSeed base{0xFF336699, Brightness::dark, ColorStyle::vivid, false};
  // Each entry differs from base in one field. The generator reads only the seed and the
  // brightness, so for the last two entries the colours are equal and only separate objects prove
  // separate entries.
  for (SchemeSeed other : {SchemeSeed{0xFF336690, Brightness::dark, ColorStyle::vivid, false},
                           SchemeSeed{0xFF336699, Brightness::light, ColorStyle::vivid, false},
                           SchemeSeed{0xFF336699, Brightness::dark, ColorStyle::soft, false},
                           SchemeSeed{0xFF336699, Brightness::dark, ColorStyle::vivid, true}})
    EXPECT_NE(cache.get(base), cache.get(other));
}

TEST(ColorSchemeCache, TheProcessCacheGeneratesTheSeededSchemeOnce) {
  const SchemeSeed seed{0xFF7A3B11, Brightness::dark, ColorStyle::tinted, true};
  const auto scheme = cachedColorScheme(seed);
  EXPECT_EQ(cachedColorScheme(seed), scheme) << "one object for the whole process";
  // The last field of the seed asks for pure black, which is applied after the seeded scheme is
  // made. This comparison is by value, as the right side is built without the cache.
  EXPECT_EQ(*scheme, *toPureBlack(seededColorScheme(Brightness::dark, colorOf(0xFF7A3B11), ColorStyle::tinted), true));
}

}  // namespace
}  // namespace tessel
