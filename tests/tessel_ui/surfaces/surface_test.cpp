// Surface levels and their fills, the elevated scheme, the plain surface and the focus ring.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/stack.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tests/tessel_ui/support/surface_harness.h"

#include <QSet>
#include <gtest/gtest.h>

namespace tessel {
namespace {
using tessel::testing::onPage;
using tessel::testing::pinnedTheme;
using tk::test::Tester;

// Reads the level and raised level where it is built.
struct LevelProbe : tk::StatelessView {
  // The results go out through pointers because build is const. The test owns both variables, and
  // they must outlive the pumped view.
  SurfaceLevel* level;
  SurfaceLevel* raised;
  LevelProbe(SurfaceLevel* l, SurfaceLevel* r) : level(l), raised(r) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    *level = SurfaceScope::of(ctx);
    *raised = SurfaceScope::raisedOf(ctx);
    return tk::mk<tk::SizedBox>(1, 1);
  }
};

TEST(SurfaceLevels, FillsFollowTheTableInBothBrightnesses) {
  const auto light = seededColorScheme(Brightness::light, Color::fromARGB32(0xFF3366CC));
  const auto dark = seededColorScheme(Brightness::dark, Color::fromARGB32(0xFF3366CC));
  struct Case {
    SurfaceLevel level;
    // Each row names a role as a pointer to member, so one row can be read from the light and the
    // dark scheme without copying colours into the table.
    Color ColorScheme::*light;
    Color ColorScheme::*dark;
  };
  const Case cases[] = {
      {SurfaceLevel::page, &ColorScheme::surfaceContainer, &ColorScheme::surface},
      {SurfaceLevel::card, &ColorScheme::surfaceBright, &ColorScheme::surfaceContainer},
      {SurfaceLevel::block, &ColorScheme::surfaceContainer, &ColorScheme::surfaceContainerHigh},
      {SurfaceLevel::inset, &ColorScheme::surfaceContainerHighest, &ColorScheme::surfaceContainerHighest},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(surfaceLevelColorOf(c.level, *light), (*light).*c.light) << int(c.level);
    EXPECT_EQ(surfaceLevelColorOf(c.level, *dark), (*dark).*c.dark) << int(c.level);
  }
  // In light mode blocks return to the page tone; in dark mode every step is lighter.
  EXPECT_EQ(surfaceLevelColorOf(SurfaceLevel::page, *light), surfaceLevelColorOf(SurfaceLevel::block, *light));
  // Only the difference between the two tones is checked here, not which of them is lighter.
  EXPECT_NE(surfaceLevelColorOf(SurfaceLevel::page, *dark), surfaceLevelColorOf(SurfaceLevel::block, *dark));
  // The chrome fill isn't a level of its own: in light mode it shares the inset's role, in dark
  // mode it uses one that no level in the table has.
  EXPECT_EQ(chromeSurfaceOf(*light), light->surfaceContainerHighest);
  EXPECT_EQ(chromeSurfaceOf(*dark), dark->surfaceContainerLow);
}

TEST(SurfaceLevels, ScopesSetTheLevelAndRaiseOneStep) {
  struct Case {
    // Without a value the probe is pumped with no scope above it, which must read the same as a
    // page scope.
    std::optional<SurfaceLevel> scope;
    SurfaceLevel level, raised;
  };
  // The raised level of each scoped row is the level of the next one, until inset, which has
  // nothing above it and raises to itself.
  const Case cases[] = {
      {std::nullopt, SurfaceLevel::page, SurfaceLevel::card},
      {SurfaceLevel::page, SurfaceLevel::page, SurfaceLevel::card},
      {SurfaceLevel::card, SurfaceLevel::card, SurfaceLevel::block},
      {SurfaceLevel::block, SurfaceLevel::block, SurfaceLevel::inset},
      {SurfaceLevel::inset, SurfaceLevel::inset, SurfaceLevel::inset},
  };
  for (const auto& c : cases) {
    Tester t({100, 100});
    SurfaceLevel level{}, raised{};
    tk::ViewPtr probe = tk::mk<LevelProbe>(&level, &raised);
    if (c.scope) probe = tk::mk<SurfaceScope>(*c.scope, probe);
    t.pumpView(probe);
    EXPECT_EQ(level, c.level);
    EXPECT_EQ(raised, c.raised);
  }
}

TEST(ElevatedScheme, DarkSchemesMoveOnlyTheSurfaceRolesOneStepUp) {
  const auto light = seededColorScheme(Brightness::light, Color::fromARGB32(0xFF3366CC));
  // The pointers are compared: a light scheme comes back as the same object, not as an equal copy.
  EXPECT_EQ(elevatedScheme(light).get(), light.get());

  const auto dark = seededColorScheme(Brightness::dark, Color::fromARGB32(0xFF3366CC));
  const auto up = elevatedScheme(dark);
  // Three roles take the colour of the next rung unchanged, so they can be compared exactly.
  EXPECT_EQ(up->surface, dark->surfaceContainer);
  EXPECT_EQ(up->surfaceContainer, dark->surfaceContainerHigh);
  EXPECT_EQ(up->surfaceContainerHigh, dark->surfaceContainerHighest);
  using ColorExtension::tone;
  // The top rung has no next one to borrow from, so the last step is repeated above it. With tones
  // of 20 and 25, for example, the step is 5 and the elevated tone is 30.
  const double step = tone(dark->surfaceContainerHighest) - tone(dark->surfaceContainerHigh);
  EXPECT_NEAR(tone(up->surfaceContainerHighest), tone(dark->surfaceContainerHighest) + step, 0.6);
  // The roles beside the ladder move by the distance from surface to surfaceContainer, the same
  // step that surface itself takes. Tones are compared with a tolerance because a shifted colour
  // is rounded.
  const double d = tone(dark->surfaceContainer) - tone(dark->surface);
  EXPECT_NEAR(tone(up->surfaceBright), tone(dark->surfaceBright) + d, 0.6);
  EXPECT_NEAR(tone(up->surfaceContainerLow), tone(dark->surfaceContainerLow) + d, 0.6);
  // This set exempts the roles that may change. The loop below goes through the roles by index and
  // holds all others to their old colour, so a role added to the scheme is covered without a
  // change here.
  const QSet<QString> moved{"surface", "surfaceContainer", "surfaceContainerHigh", "surfaceContainerHighest",
                            "surfaceDim", "surfaceBright", "surfaceContainerLowest", "surfaceContainerLow"};
  for (int i = 0; i < ColorScheme::kRoleCount; ++i) {
    const QString name = ColorScheme::roleName(i);
    if (!moved.contains(name)) { EXPECT_EQ(up->role(i), dark->role(i)) << name.toStdString(); }
  }
}

TEST(ElevatedScheme, AFlatLadderKeepsTheOffLadderRolesAndTonesStopAtTheEnds) {
  const auto dark = seededColorScheme(Brightness::dark, Color::fromARGB32(0xFF3366CC));
  ColorSchemeChanges flat;
  flat.surfaceContainer = dark->surface;  // d = 0
  // If the surface has tone s, the ladder is s, s, s + 40 and s + 90. The last step of 50 would
  // then carry the top rung to s + 140, so it has to stop at 100.
  flat.surfaceContainerHigh = ColorExtension::shiftTone(dark->surface, 40);
  flat.surfaceContainerHighest = ColorExtension::shiftTone(dark->surface, 90);  // the next step passes 100
  const auto scheme = std::make_shared<const ColorScheme>(dark->copyWith(flat));
  const auto up = elevatedScheme(scheme);
  EXPECT_EQ(up->surface, scheme->surfaceContainer);
  // A step of 0 must leave these four where they were, whatever the upper rungs do.
  for (auto role : {&ColorScheme::surfaceDim, &ColorScheme::surfaceBright, &ColorScheme::surfaceContainerLowest,
                    &ColorScheme::surfaceContainerLow})
    EXPECT_NEAR(ColorExtension::tone((*up).*role), ColorExtension::tone((*scheme).*role), 0.6);
  EXPECT_NEAR(ColorExtension::tone(up->surfaceContainerHighest), 100, 0.6);
}

// Reads the scheme and whether the context is in an elevated theme.
struct ThemeProbe : tk::StatelessView {
  // As with the level probe, the test owns both targets, and build fills them while the view is
  // pumped.
  ColorSchemePtr* scheme;
  bool* inside;
  ThemeProbe(ColorSchemePtr* s, bool* in) : scheme(s), inside(in) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    *scheme = Theme::of(ctx)->colorScheme();
    *inside = ElevatedSurfaceTheme::isIn(ctx);
    return tk::mk<tk::SizedBox>(1, 1);
  }
};

TEST(ElevatedScheme, TheThemeSwitchUsesTheStoredSchemeAndMarksTheSubtree) {
  for (bool withElevated : {false, true}) {
    ThemeDataOptions o;
    const auto dark = seededColorScheme(Brightness::dark, Color::fromARGB32(0xFF3366CC));
    o.colorScheme = dark;
    // Without a stored elevated scheme the subtree keeps the dark one, yet it must still be marked
    // as elevated.
    if (withElevated) o.elevatedColorScheme = elevatedScheme(dark);
    const auto theme = pinnedTheme(Brightness::dark, o);
    Tester t({100, 100});
    ColorSchemePtr seen;
    // Both flags start at the opposite of what is expected, so the checks can't pass unless both
    // probes were built.
    bool inside = false, outside = true;
    ColorSchemePtr outer;
    // The two probes are siblings, and only the second stands under the elevated theme. This shows
    // that the mark doesn't leak to its neighbours.
    auto content = tk::mk<tk::Column>(tk::Views{tk::mk<ThemeProbe>(&outer, &outside),
                                                tk::mk<ElevatedSurfaceTheme>(tk::mk<ThemeProbe>(&seen, &inside))});
    t.pumpView(tk::mk<Theme>(theme, content));
    EXPECT_TRUE(inside);
    EXPECT_FALSE(outside);
    // Comparing pointers proves that the stored scheme itself is used and none is computed during
    // the build.
    EXPECT_EQ(seen.get(), withElevated ? o.elevatedColorScheme.get() : dark.get());
  }
  EXPECT_EQ(elevatedTheme(pinnedTheme(Brightness::light)).get() != nullptr, true);
  const auto light = pinnedTheme(Brightness::light);
  EXPECT_EQ(elevatedTheme(light).get(), light.get());
}

TEST(PlainSurface, FillsClipsAndDrawsTheShapeLine) {
  const auto theme = pinnedTheme(Brightness::light);
  const Color fill = Color::fromARGB32(0xFF2050A0), content = Color::fromARGB32(0xFFE04020);
  struct Case {
    const char* name;
    std::optional<Color> color;
    bool shape;
    tk::Clip clip;
    // In the last row the corner must be white and not the fill colour, which shows that the fill,
    // too, stays within the shape.
    Color atCorner, atCentre;
  };
  // The content fills the box; the corner shows whether the shape clips it.
  const Case cases[] = {
      {"no colour, no shape", std::nullopt, false, tk::Clip::none, content, content},
      {"shape clips without colour", std::nullopt, true, tk::Clip::antiAlias, tk::colors::white, content},
      {"shape without clipping", std::nullopt, true, tk::Clip::none, content, content},
      {"colour in a shape, clipped", fill, true, tk::Clip::antiAlias, tk::colors::white, content},
  };
  for (const auto& c : cases) {
    Tester t({120, 120});
    auto s = tk::mk<Surface>(tk::mk<tk::ColoredBox>(content, tk::mk<tk::SizedBox>(100, 100)));
    s->color = c.color;
    if (c.shape) s->shape = AppShape::all(30);
    s->clipBehavior = c.clip;
    t.pumpView(onPage(tk::mk<tk::Padding>(tk::EdgeInsets::all(10), s), theme));
    const QImage img = t.renderToImage();
    // The case name becomes a file name: "no colour, no shape" is saved as
    // surface_no_colour_no_shape.
    testing::saveToGallery(img, QString("surface_") + QString(c.name).replace(' ', '_').replace(',', ""));
    // The padding puts the box at 10 to 110, and a radius of 30 puts the centre of the corner's
    // arc at (40, 40). The point (12, 12) is about 39.6 away from it, so it lies in the box but
    // outside the rounded shape.
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {12, 12}), c.atCorner, 0.06)) << c.name;
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {60, 60}), c.atCentre)) << c.name;
  }
}

TEST(PlainSurface, AbsorbsHitsOnlyWhenAsked) {
  for (bool absorbs : {false, true}) {
    Tester t({200, 200});
    int behind = 0;
    auto under = tk::mk<tk::GestureDetector>(tk::mk<tk::SizedBox>(200, 200));
    // The box inside draws nothing, so the detector has to be opaque to take taps over its whole
    // area.
    under->behavior = tk::HitTestBehavior::opaque;
    under->onTap = [&] { ++behind; };
    auto s = tk::mk<Surface>(tk::mk<tk::SizedBox>(100, 100));
    s->absorbsHits = absorbs;
    // The surface comes last in the stack and so lies above the detector. The tap falls on both,
    // and the counter tells whether it got through.
    t.pumpView(onPage(tk::mk<tk::Stack>(tk::Views{under, s}), pinnedTheme(Brightness::light)));
    t.tapAt({50, 50});
    EXPECT_EQ(behind, absorbs ? 0 : 1);
  }
}

TEST(FocusRingSide, StandsInsideUnlessAskedOtherwise) {
  const auto scheme = seededColorScheme(Brightness::light, Color::fromARGB32(0xFF3366CC));
  const tk::BorderSide inside = focusRingSide(*scheme), off = focusRingSide(*scheme, true);
  EXPECT_EQ(inside.color, scheme->primary);
  EXPECT_EQ(inside.width, 2);
  // The line's middle moves by half its width for each unit of alignment. At a width of 2, an
  // alignment of -1 covers the 2 pixels inside the outline, while 2 covers 1 to 3 pixels outside
  // it and leaves a gap of 1.
  EXPECT_EQ(inside.strokeAlign, -1);
  EXPECT_EQ(off.strokeAlign, 2);
  EXPECT_EQ(inside.style, tk::BorderStyle::solid);
  // A shape made from a radius alone has no line; a border has to be set separately.
  const auto square = AppShape::all(0);
  EXPECT_TRUE(square->radius.isZero());
  EXPECT_EQ(square->side.style, tk::BorderStyle::none);
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

TEST(ShapeBadges, FillTheirSquareTurnAboutTheCentreAndShareThePath) {
  struct Case {
    double rotation;
    // The points are in pixels of a 100 px badge. Unturned, the triangle spans 5 to 95 at y = 90
    // but only 45 to 55 at y = 10. After the quarter turn its base is on the left, so (10, 50) is
    // covered, which it wasn't before. A turn the wrong way would put the base on the right and
    // ink (90, 10).
    tk::Offset inked, clear;
  };
  // A triangle pointing up: a quarter turn clockwise makes it point right.
  const auto triangle = std::make_shared<const RoundedPolygon>(RoundedPolygon::fromVertices({0.5, 0, 1, 1, 0, 1}));
  // The angles are in radians, and the full turn has to look like no turn at all.
  for (const Case& c : {Case{0, {50, 90}, {10, 10}}, Case{M_PI / 2, {10, 50}, {90, 10}}, Case{2 * M_PI, {50, 90}, {10, 10}}}) {
    Tester t({100, 100});
    auto badge = tk::mk<ShapeBadge>(triangle, tk::colors::black, 100);
    badge->rotation = c.rotation;
    t.pumpView(testing::onPage(badge, pinnedTheme(Brightness::light)));
    const QImage turned = t.renderToImage();
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(turned, c.inked), tk::colors::black, 0.1)) << c.rotation;
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(turned, c.clear), tk::colors::white, 0.1)) << c.rotation;
  }
  EXPECT_EQ(shapePathOf(triangle), shapePathOf(triangle));
  Tester t({50, 50});
  // A badge of size 0 must still lay out and paint without failing, and must take up no room.
  t.pumpView(testing::onPage(tk::mk<ShapeBadge>(triangle, tk::colors::black, 0), pinnedTheme(Brightness::light)));
  EXPECT_EQ(t.renderBox(tk::test::byType<ShapeBadge>())->size, tk::Size(0, 0));
}

}  // namespace
}  // namespace tessel
