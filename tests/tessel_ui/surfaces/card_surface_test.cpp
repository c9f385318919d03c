// The card surface render object: its geometry, hit test, press claims, tint layers, hover and
// semantics.
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "tessel_ui/surfaces/card_surface.h"
#include "tessel_ui/surfaces/shape.h"
#include "tests/tessel_ui/support/surface_harness.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using tessel::testing::onPage;
using tessel::testing::pinnedTheme;
using tk::test::Tester;

// A mutable value the surface listens to, standing in for an animation controller.
class Value : public tk::Animation {
 public:
  explicit Value(double v) : v_(v) {}
  double value() const override { return v_; }
  // The status stays the same whatever set() does, so a listener can follow the press through
  // value() alone.
  tk::AnimationStatus status() const override { return tk::AnimationStatus::forward; }
  void set(double v) {
    // Stored before the listeners run, so they read the new value. They are told even when v
    // equals the old one.
    v_ = v;
    notifyListeners();
  }

 private:
  double v_;
};

// Gives null when the render object found is not a RenderCardSurface. The pointer is borrowed from
// the tester's tree and must not be used after the tester is gone.
RenderCardSurface* surfaceOf(Tester& t) {
  return dynamic_cast<RenderCardSurface*>(t.renderBox(tk::test::byType<CardSurface>()));
}

TEST(CardSurfaceGeometry, LaysOutInsidePaddingMinimumAndTapTarget) {
  struct Case {
    const char* name;
    tk::BoxConstraints incoming;
    tk::Size child;
    tk::EdgeInsets padding;
    tk::BoxConstraints minimum;
    tk::Size tapTarget;
    bool childFills;
    tk::Size size;
    tk::Rect surface;
    tk::Offset childAt;
  };
  const tk::BoxConstraints loose{0, 400, 0, 400};
  // In the first case the 24 by 16 child plus 8 of padding on each side makes a 40 by 32 surface.
  // The 48 by 48 tap target enlarges the box but not the surface, which is centred with margins of
  // 4 and 8, so the child lands at (4 + 8, 8 + 8) = (12, 16). In the last case the incoming
  // maximum of 50 by 30 overrules both the minimum and the tap target, and the child is centred at
  // (20, 10).
  const Case cases[] = {
      {"a small card centred in its tap target", loose, {24, 16}, tk::EdgeInsets::symmetric(8, 8), {}, {48, 48}, false,
       {48, 48}, {4, 8, 44, 40}, {12, 16}},
      {"tight constraints centre the card", tk::BoxConstraints::tight({100, 60}), {24, 16}, tk::EdgeInsets::all(8),
       {}, {48, 48}, false, {100, 60}, {0, 0, 100, 60}, {38, 22}},
      {"a small child is centred in the minimum", loose, {10, 10}, tk::EdgeInsets::all(4), {64, 400, 40, 400}, {},
       false, {64, 40}, {0, 0, 64, 40}, {27, 15}},
      {"a filling child takes the content area", loose, {10, 10}, tk::EdgeInsets::all(4), {64, 400, 40, 400}, {},
       true, {64, 40}, {0, 0, 64, 40}, {4, 4}},
      {"constraints tighter than the minimum win", {0, 50, 0, 30}, {10, 10}, {}, {64, 400, 40, 400}, {48, 48}, false,
       {50, 30}, {0, 0, 50, 30}, {20, 10}},
  };
  for (const auto& c : cases) {
    Tester t({400, 400});
    auto child = tk::mk<tk::SizedBox>(c.child.width, c.child.height);
    auto s = tk::mk<CardSurface>(child);
    s->padding = c.padding;
    s->minimum = c.minimum;
    s->tapTarget = c.tapTarget;
    s->childFills = c.childFills;
    // With the surface's box at the origin of the page, the child's global position below equals
    // its offset inside that box.
    t.pumpView(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::ConstrainedBox>(c.incoming, s)));
    auto* r = surfaceOf(t);
    EXPECT_EQ(r->size, c.size) << c.name;
    EXPECT_EQ(r->surfaceRect(), c.surface) << c.name;
    EXPECT_EQ(t.globalRect(tk::test::byType<tk::SizedBox>()).topLeft(), c.childAt) << c.name;
    // The dry layout has to agree with the real one, or a parent that measures before laying out
    // would reserve the wrong space.
    EXPECT_EQ(r->getDryLayout(c.incoming), c.size) << c.name;
  }
}

TEST(CardSurfaceGeometry, IntrinsicsNeverFallBelowTheTapTarget) {
  struct Case {
    bool child;
    double minHeight, maxWidth;
  };
  // Without a child the padding alone gives 4 high and 20 wide, and both are raised to 48. With
  // the 40 by 10 child the height is 10 + 4 = 14, still raised to 48, while the width of 40 + 20 =
  // 60 is already above the floor and stays.
  for (const Case& c : {Case{false, 48, 48}, Case{true, 48, 60}}) {
    Tester t({400, 400});
    auto s = tk::mk<CardSurface>(c.child ? tk::mk<tk::SizedBox>(40, 10) : nullptr);
    s->padding = tk::EdgeInsets::symmetric(10, 2);
    s->tapTarget = {48, 48};
    t.pumpView(tk::mk<tk::Align>(tk::Alignment::topLeft(), s));
    auto* r = surfaceOf(t);
    EXPECT_EQ(r->getMinIntrinsicHeight(100), c.minHeight);
    EXPECT_EQ(r->getMaxIntrinsicWidth(100), c.maxWidth);
  }
}

TEST(CardSurfaceHits, TheTapTargetMarginReachesTheSurfaceButNotTheChild) {
  Tester t({200, 200});
  int childTaps = 0, downs = 0, ends = 0;
  auto child = tk::mk<tk::GestureDetector>(tk::mk<tk::SizedBox>(24, 16));
  child->behavior = tk::HitTestBehavior::opaque;
  child->onTap = [&] { ++childTaps; };
  auto s = tk::mk<CardSurface>(child);
  s->padding = tk::EdgeInsets::all(8);
  // The padded child makes a 40 by 32 surface, centred in this target at (4, 8) to (44, 40), with
  // the child at (12, 16) to (36, 32). A tap at (2, 2) therefore misses the visible surface but is
  // still inside its box, and (24, 24) is over the child.
  s->tapTarget = {48, 48};
  s->interactive = true;
  s->onPointerDown = [&](const tk::PointerEvent&) { ++downs; };
  s->onPointerEnd = [&](const tk::PointerEvent&) { ++ends; };
  t.pumpView(tk::mk<tk::Align>(tk::Alignment::topLeft(), s));
  t.tapAt({2, 2});  // in the margin
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(childTaps, 0);
  t.tapAt({24, 24});
  EXPECT_EQ(childTaps, 1);
}

TEST(CardSurfaceHits, ANestedInteractiveSurfaceClaimsThePress) {
  for (bool innerInteractive : {false, true}) {
    Tester t({200, 200});
    int outerDowns = 0, outerEnds = 0, innerDowns = 0;
    auto inner = tk::mk<CardSurface>(tk::mk<tk::SizedBox>(40, 40));
    inner->interactive = innerInteractive;
    inner->onPointerDown = [&](const tk::PointerEvent&) { ++innerDowns; };
    auto outer = tk::mk<CardSurface>(inner);
    // The padding puts the inner surface at (20, 20) to (60, 60), so (40, 40) presses both
    // surfaces and (5, 5) the outer one alone.
    outer->padding = tk::EdgeInsets::all(20);
    outer->interactive = true;
    outer->onPointerDown = [&](const tk::PointerEvent&) { ++outerDowns; };
    outer->onPointerEnd = [&](const tk::PointerEvent&) { ++outerEnds; };
    t.pumpView(tk::mk<tk::Align>(tk::Alignment::topLeft(), outer));
    t.tapAt({40, 40});
    // The inner handler runs even when that surface is not interactive. Being interactive decides
    // whether the press is kept from the outer one.
    EXPECT_EQ(innerDowns, 1);
    EXPECT_EQ(outerDowns, innerInteractive ? 0 : 1);
    EXPECT_EQ(outerEnds, 1);  // the end of the press still arrives
    t.tapAt({5, 5});
    // The second tap adds one in both runs, since the inner surface is not under it: 0 + 1 or 1 +
    // 1.
    EXPECT_EQ(outerDowns, innerInteractive ? 1 : 2);
  }
}

// Each press look reads as "PressLook." and its name.
TEST(CardSurfaceLooks, TextForms) {
  const std::pair<PressLook, const char*> cases[] = {
      {PressLook::ink, "PressLook.ink"}, {PressLook::none, "PressLook.none"}, {PressLook::tint, "PressLook.tint"}};
  for (const auto& [look, text] : cases) EXPECT_EQ(toString(look), QString::fromUtf8(text));
}

TEST(CardSurfacePaint, TintNeedsALayerOnlyWhilePressedAndPaintsByBrightness) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    Tester t({120, 120});
    auto press = std::make_shared<Value>(0);
    const Color fill = Color::fromARGB32(0xFF406080);
    auto s = tk::mk<CardSurface>(tk::mk<tk::SizedBox>(100, 100));
    s->shape = AppShape::all(0);
    // Both fills are the same colour, so no change from one fill to another can mix into the
    // pixels compared below.
    s->fill = s->previousFill = fill;
    s->look = PressLook::tint;
    s->pressed = press;
    s->brightness = b;
    t.pumpView(onPage(s, pinnedTheme(b), tk::colors::black));
    auto* r = surfaceOf(t);
    EXPECT_FALSE(r->tints());
    // At rest the tint must add no layer at all, rather than one that has no visible effect.
    EXPECT_FALSE(t.dumpLayerTree().contains(b == Brightness::dark ? "ColorFilter" : "Opacity"));
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {50, 50}), fill));
    // No new view is pumped here, so the change can reach the screen only through the surface
    // listening to this value.
    press->set(1);
    t.pump();
    EXPECT_TRUE(r->tints());
    const Color seen = tk::test::pixelAt(t.renderToImage(), {50, 50});
    // Dark: 20 % of the way to white; light: faded to 75 % over the black page.
    const Color expected = b == Brightness::dark ? Color(1, fill.r * 0.8 + 0.2, fill.g * 0.8 + 0.2, fill.b * 0.8 + 0.2)
                                                 : Color(1, fill.r * 0.75, fill.g * 0.75, fill.b * 0.75);
    EXPECT_TRUE(tk::test::colorsClose(seen, expected, 0.03)) << int(b);
    testing::saveToGallery(t.renderToImage(), QString("card_surface_tint_%1").arg(b == Brightness::dark ? "dark" : "light"));
    // The press moving on repaints into the same tint layer; a release lets it go.
    const tk::ContainerLayer* tint = r->tintLayer();
    // An assertion that stops the test, because the pointer is dereferenced from here on.
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(tint->kind(), b == Brightness::dark ? tk::LayerKind::colorFilter : tk::LayerKind::opacity);
    press->set(0.5);
    t.pump();
    // Comparing addresses shows that the layer was reused and not replaced by an equal one. The
    // parent check after it shows that the layer is still attached to the tree.
    EXPECT_EQ(r->tintLayer(), tint);
    ASSERT_NE(tint->parent(), nullptr);
    // In the dark run the layer is a colour filter, so the cast to OpacityLayer is valid only
    // here. Half a press gives an alpha of 1 - 0.25 * 0.5 = 0.875.
    if (b == Brightness::light) {
      EXPECT_DOUBLE_EQ(static_cast<const tk::OpacityLayer*>(tint)->alpha, 1 - 0.25 * 0.5);
    }
    press->set(0);
    t.pump();
    EXPECT_EQ(r->tintLayer(), nullptr);
  }
}

TEST(CardSurfacePaint, InkHoverAndTransparentFillsBlendOverTheFill) {
  Tester t({120, 120});
  auto press = std::make_shared<Value>(0);
  const Color fill = Color::fromARGB32(0xFFFFFFFF);
  int hovers = 0;
  // The page is green and the border red, so a sampled pixel tells fill, border and page apart.
  // Each view shares the one press value and the one hover counter.
  auto build = [&](Color f, Color hover) {
    auto s = tk::mk<CardSurface>(tk::mk<tk::SizedBox>(100, 100));
    s->shape = AppShape::all(0);
    s->fill = s->previousFill = f;
    s->side = s->previousSide = tk::BorderSide{Color::fromARGB32(0xFFFF0000), 4};
    s->inkColor = Color(0.5, 0, 0, 0);
    s->hover = hover;
    s->look = PressLook::ink;
    s->pressed = press;
    s->interactive = true;
    s->onHover = [&](bool) { ++hovers; };
    return onPage(s, pinnedTheme(Brightness::light), Color::fromARGB32(0xFF00FF00));
  };
  t.pumpView(build(fill, tk::colors::transparent));
  press->set(1);
  t.pump();
  // Half-transparent black over white leaves 1 * (1 - 0.5) = 0.5 in each channel.
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {50, 50}), Color(1, 0.5, 0.5, 0.5)));
  // One pixel in from the left lies within the border of width 4, which stays pure red under a
  // full press: the ink covers the fill and not the border.
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {1, 50}), Color::fromARGB32(0xFFFF0000)));
  // The press is cleared first, so that the grey expected after the next build can come from the
  // hover colour alone.
  press->set(0);
  t.hover({50, 50});
  t.pump();
  EXPECT_EQ(hovers, 1);  // reported even though the hover colour is clear
  // The pointer has not moved since the hover, so the new colour shows only if the surface keeps
  // its hover state across the update.
  t.pumpView(build(fill, Color(0.5, 0, 0, 0)));
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {50, 50}), Color(1, 0.5, 0.5, 0.5)));
  // A clear fill paints no interior; the border still shows.
  t.pumpView(build(tk::colors::transparent, tk::colors::transparent));
  const QImage img = t.renderToImage();
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {50, 50}), Color::fromARGB32(0xFF00FF00)));
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {1, 50}), Color::fromARGB32(0xFFFF0000)));
}

TEST(CardSurfaceSemantics, ADisabledSurfaceIsANotEnabledButtonWithoutATap) {
  for (bool interactive : {false, true}) {
    Tester t({200, 200});
    int activated = 0;
    auto s = tk::mk<CardSurface>(tk::mk<tk::SizedBox>(40, 40));
    s->interactive = interactive;
    s->selected = true;
    // Set in both runs, so a missing tap action must come from the surface not being interactive
    // and not from a missing callback.
    s->onActivate = [&] { ++activated; };
    t.pumpView(tk::mk<tk::Align>(tk::Alignment::topLeft(), s));
    auto* r = surfaceOf(t);
    tk::SemanticsConfiguration c;
    r->describeSemanticsConfiguration(c);
    EXPECT_TRUE(c.isButton);
    // A disabled surface has to say false. An unset value would compare unequal here, because it
    // means that nothing was said about being enabled.
    EXPECT_EQ(c.isEnabled, std::optional<bool>(interactive));
    EXPECT_TRUE(c.isSelected);
    EXPECT_EQ(c.actions.count(tk::SemanticsAction::tap), interactive ? 1u : 0u);
    EXPECT_EQ(r->cursor(), interactive ? tk::MouseCursor::click : tk::MouseCursor::basic);
  }
}

}  // namespace
}  // namespace tessel
