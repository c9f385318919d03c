// The press region: its overlay rule, the 50 ms fade, and what a region without a tap does.
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "tessel_ui/surfaces/press_region.h"
#include "tessel_ui/surfaces/press_surface.h"
#include "tests/tessel_ui/support/surface_harness.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using tessel::testing::onPage;
using tessel::testing::pinnedTheme;
using tk::WidgetState;
using tk::test::Tester;

// The rows pin the order pressed, focused, hovered. Pressed with focused gives the press colour
// under all(). hoverOnly() has no press colour, so the same two states fall through to the focus
// colour, 0x1F.
TEST(StateOverlayRule, FirstMatchWinsByBrightness) {
  using S = tk::WidgetStates;
  struct Case {
    StateOverlay rule;
    S states;
    // An empty optional means the rule yields no colour, which is not the same as a transparent
    // one.
    std::optional<uint32_t> light, dark;
  };
  const Case cases[] = {
      {StateOverlay::all(), {WidgetState::pressed, WidgetState::focused}, 0x66BCBCBC, 0x40CCCCCC},
      {StateOverlay::hoverOnly(), {WidgetState::pressed, WidgetState::focused}, 0x1F000000, 0x1FFFFFFF},
      {StateOverlay::all(), {WidgetState::hovered, WidgetState::focused}, 0x1F000000, 0x1FFFFFFF},
      {StateOverlay::all(), {WidgetState::hovered}, 0x0A000000, 0x0AFFFFFF},
      {StateOverlay::focusOnly(), {WidgetState::hovered}, std::nullopt, std::nullopt},
      {StateOverlay::all(), {}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto l = c.rule.resolveFor(c.states, Brightness::light), d = c.rule.resolveFor(c.states, Brightness::dark);
    // The explicit optional<Color> gives both branches of the conditional a common type with
    // nullopt, so one comparison covers colour and no colour.
    EXPECT_EQ(l, c.light ? std::optional<Color>(Color::fromARGB32(*c.light)) : std::nullopt);
    EXPECT_EQ(d, c.dark ? std::optional<Color>(Color::fromARGB32(*c.dark)) : std::nullopt);
  }
}

TEST(PressRegionOverlay, PressFadesInOver50MsAndHoverColourNeedsHoverAlone) {
  Tester t({200, 100});
  int taps = 0;
  std::vector<bool> highlights;
  auto region = tk::mk<PressRegion>(tk::mk<tk::SizedBox>(100, 50));
  region->onTap = [&] { ++taps; };
  // Keeps every change in order, so the list serves both as the signal that the press has begun
  // and as proof that it ended once.
  region->onHighlightChanged = [&](bool on) { highlights.push_back(on); };
  region->overlay = StateOverlay::all();
  // Opaque blue hides the white page entirely, so any share of it left in the later press colour
  // would be easy to see.
  region->hoverColor = Color::fromARGB32(0xFF0000FF);
  t.pumpView(onPage(region, pinnedTheme(Brightness::light)));
  const Color white = tk::colors::white;
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {50, 25}), white));

  t.hover({50, 25});
  // One frame takes in the hover and starts the fade. The next moves the clock 60 ms, past its 50
  // ms.
  t.pump();
  t.pump(tk::ms(60));
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {50, 25}), Color::fromARGB32(0xFF0000FF)));

  // The press shows once the tap is sure of its down (after the press deadline).
  auto g = t.startGesture({50, 25});
  t.pump();
  // Steps of 5 ms place the start of the fade to within 5 ms. The 200 ms cap turns a press that
  // does not show into a failure below instead of an endless loop.
  int waited = 0;
  while (highlights.empty() && waited < 200) {
    t.pump(tk::ms(5));
    waited += 5;
  }
  ASSERT_EQ(highlights, std::vector<bool>{true});
  // About half of the 50 ms fade. The 40 ms after it bring the total to 65, so the second sample
  // is the finished colour.
  t.pump(tk::ms(25));
  const Color half = tk::test::pixelAt(t.renderToImage(), {50, 25});
  t.pump(tk::ms(40));
  // Alpha 0x66 is 0.4 and 0xBC is 0.737, so over white each channel is 0.4 * 0.737 + 0.6 = 0.895.
  // No blue enters the sum, since the hover colour gives way to the press.
  const Color pressed = tk::test::pixelAt(t.renderToImage(), {50, 25});
  // Pressed over white: 0x66BCBCBC gives about 0.89 grey.
  EXPECT_TRUE(tk::test::colorsClose(pressed, Color(1, 0.894, 0.894, 0.894), 0.02));
  // An overlay that jumped straight to its full colour would make the two samples equal.
  EXPECT_FALSE(tk::test::colorsClose(half, pressed, 0.02));
  g.up();
  t.pumpAndSettle();
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(highlights, (std::vector<bool>{true, false}));
}

TEST(PressRegionOverlay, WithoutOverlayOrColourNothingIsPaintedButTapsWork) {
  Tester t({200, 100});
  int taps = 0;
  auto region = tk::mk<PressRegion>(tk::mk<tk::SizedBox>(100, 50));
  region->onTap = [&] { ++taps; };
  // The dark press overlay lightens what is under it: 0x40CCCCCC over black gives about 0.2 grey.
  // A default overlay would therefore show on this black page.
  t.pumpView(onPage(region, pinnedTheme(Brightness::dark), tk::colors::black));
  auto g = t.startGesture({50, 25});
  // Held for 100 ms, so an overlay would have had time to show before the picture is taken.
  t.pump(tk::ms(100));
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {50, 25}), tk::colors::black));
  g.up();
  t.pump();
  EXPECT_EQ(taps, 1);
}

// A pressable moved to another parent under a global key (as lifted bar items are) is re-activated
// by the element tree: that must not press it.
TEST(PressRegionMoves, MovingAPressableByAGlobalKeyPressesNothing) {
  Tester t({300, 100});
  int regionTaps = 0, surfaceTaps = 0;
  auto key = tk::globalKey<>("moving");
  auto region = tk::mk<PressRegion>(tk::mk<tk::SizedBox>(40, 40));
  region->onTap = [&] { ++regionTaps; };
  auto surface = tk::mk<PressSurface>(region);
  surface->onPressed = [&] { ++surfaceTaps; };
  // Each frame reuses this one keyed view, which lets the tree carry the existing element to its
  // new parent instead of building another.
  tk::ViewPtr moving = tk::keyed(key, surface);
  auto at = [&](bool left) {
    // Both slots exist in every frame and just one holds the child, so the row keeps its layout
    // while the child changes parent.
    auto slot = [&](bool here) -> tk::ViewPtr { return tk::mk<tk::SizedBox>(100, 50, here ? moving : nullptr); };
    return onPage(tk::mk<tk::Row>(tk::Views{slot(left), slot(!left)}), pinnedTheme(Brightness::light));
  };
  t.pumpView(at(true));
  t.pumpView(at(false));
  t.pumpView(at(true));
  t.pumpAndSettle();
  EXPECT_EQ(regionTaps, 0);
  EXPECT_EQ(surfaceTaps, 0);
  // Inside the left slot, where the last frame put the surface.
  t.tapAt({20, 20});
  t.pump();
  // The region sits inside the surface and both accept taps. The sum checks that one of them
  // fires, not which.
  EXPECT_EQ(regionTaps + surfaceTaps, 1) << "still pressable after the moves";
}

TEST(PressRegionSemantics, OnlyAnEnabledRegionOffersATap) {
  struct Case {
    bool enabled, excludeTap;
    bool hasTap;
  };
  // No callback means no tap action, with or without the exclusion. The third row has a callback
  // and still hides the action.
  for (const Case& c : {Case{false, false, false}, Case{true, false, true}, Case{true, true, false}}) {
    Tester t({200, 100});
    auto region = tk::mk<PressRegion>(tk::mk<tk::SizedBox>(100, 50));
    if (c.enabled) region->onTap = [] {};
    region->excludeTapSemantics = c.excludeTap;
    region->semanticsLabel = "Region";
    // Turned on before the first frame, so the nodes exist when they are looked up.
    t.binding().enableSemantics(true);
    t.pumpView(onPage(region, pinnedTheme(Brightness::light)));
    auto* owner = t.binding().semantics();
    ASSERT_NE(owner, nullptr);
    // The label is found in all three cases: a region without a tap action still has its node.
    auto* node = owner->findByLabel("Region");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->config.actions.count(tk::SemanticsAction::tap) > 0, c.hasTap);
  }
}

}  // namespace
}  // namespace tessel
