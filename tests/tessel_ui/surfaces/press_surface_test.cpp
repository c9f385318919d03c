// The press surface on the virtual clock: press looks over time, the delayed press inside a
// scrollable, cancelling, disabled surfaces, keyboard activation and the focus ring.
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/widget_states.h"
#include "platform/toolkit/painting/fragment_program.h"
#include "tessel_ui/surfaces/press_sparkle.h"
#include "tessel_ui/surfaces/press_surface.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tests/tessel_ui/support/surface_harness.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using tessel::testing::onPage;
using tessel::testing::pinnedTheme;
using tk::test::Tester;

// Surfaces made by one harness share its controller and its count, so a test can pump a second,
// changed surface and go on reading the same state.
struct Harness {
  tk::WidgetStatesController states;
  int presses = 0;
  std::shared_ptr<PressSurface> surface(PressLook look, bool enabled = true) {
    auto s = tk::mk<PressSurface>(tk::mk<tk::SizedBox>(100, 60));
    s->color = Color::fromARGB32(0xFFDDDDDD);
    s->customBorder = AppShape::all(12);
    s->look = look;
    s->statesController = &states;
    // A disabled surface is one without a callback; there is no separate flag for it.
    if (enabled) s->onPressed = [this] { ++presses; };
    return s;
  }
  bool pressed() const { return states.value().contains(tk::WidgetState::pressed); }
};

// Press value, border side and sparkles are read from the render object, which shows what is
// painted at the moment and not what the view was given.
RenderCardSurface* cardOf(Tester& t) { return dynamic_cast<RenderCardSurface*>(t.renderBox(tk::test::byType<CardSurface>())); }

// Each case plays its steps on a fresh clock and checks two things after every one: how strong the
// press looks, and whether the pressed state is still set. The two differ during a fade, when the
// state stays on until the value reaches zero.
TEST(PressTimeline, EachLookShowsAndEndsItsPressOnTheClock) {
  struct Step {
    int atMs;          // since the previous step
    bool up;           // release the pointer at this step
    double value;      // press value afterwards
    bool pressed;      // the pressed state afterwards
  };
  struct Case {
    const char* name;
    PressLook look;
    tk::PointerDeviceKind kind;
    bool reducedMotion;
    std::vector<Step> steps;
  };
  using K = tk::PointerDeviceKind;
  // In the tint row the release leaves the value at 1. After 125 of 250 ms it is 0.5, and after
  // 265 it is 0 and the pressed state goes. Ink needs 200 ms each way, so 100 ms gives 0.5 and 220
  // ms the end value. The touch row has no release among its steps, because it checks just the
  // wait.
  const Case cases[] = {
      {"tint shows at once and fades out over 250 ms", PressLook::tint, K::mouse, false,
       {{0, false, 1, true}, {50, false, 1, true}, {0, true, 1, true}, {125, false, 0.5, true}, {140, false, 0, false}}},
      {"mouse ink fades in and out over 200 ms", PressLook::ink, K::mouse, false,
       {{0, false, 0, true}, {100, false, 0.5, true}, {120, false, 1, true}, {0, true, 1, true}, {100, false, 0.5, true},
        {120, false, 0, false}}},
      {"touch ink waits for the tap", PressLook::ink, K::touch, false, {{0, false, 0, false}, {50, false, 0, false}}},
      {"none drops at once", PressLook::none, K::mouse, false, {{0, false, 1, true}, {30, true, 0, false}}},
      {"reduced motion ends the tint in the same frame", PressLook::tint, K::mouse, true,
       {{0, false, 1, true}, {30, true, 0, false}}},
  };
  for (const auto& c : cases) {
    Tester t({300, 200});
    // Set before the first frame, so the surface is built with the setting in place.
    t.setDisableAnimations(c.reducedMotion);
    Harness h;
    t.pumpView(onPage(h.surface(c.look), pinnedTheme(Brightness::light)));
    auto g = t.startGesture({50, 30}, c.kind);
    bool released = false;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      // The release comes before the clock moves, so the time of an `up` step counts from the
      // release: {30, true} means lift, then wait 30 ms.
      if (s.up) {
        g.up();
        released = true;
      }
      t.pump(tk::ms(s.atMs));
      auto* r = cardOf(t);
      // With a 200 ms fade, 0.03 allows for about 6 ms of drift.
      EXPECT_NEAR(r->pressValue(), s.value, 0.03) << c.name << " step " << i;
      EXPECT_EQ(h.pressed(), s.pressed) << c.name << " step " << i;
    }
    // Lifts the pointer for cases whose steps did not, so every case ends as one completed tap and
    // the count below holds for all of them.
    if (!released) g.up();
    t.pumpAndSettle();
    EXPECT_FALSE(h.pressed()) << c.name;
    EXPECT_EQ(h.presses, 1) << c.name;
  }
}

// A tall list whose first row is a tint surface; with `nested`, the surface sits in a short
// horizontal list inside that row, which cannot scroll itself.
tk::ViewPtr inScrollable(Harness& h, bool nested = false) {
  tk::ViewPtr first = h.surface(PressLook::tint);
  if (nested) {
    // The surface is 100 wide in a 300 wide row, so this inner list has nothing to scroll.
    auto row = tk::ListView::children({first});
    row->scrollDirection = tk::Axis::horizontal;
    first = tk::mk<tk::SizedBox>(300, 60, row);
  }
  tk::Views rows{first};
  // With the first row this makes 21 rows of 60, 1260 in all against a view of 200, so the outer
  // list can scroll.
  for (int i = 0; i < 20; ++i) rows.push_back(tk::mk<tk::SizedBox>(100, 60));
  return onPage(tk::mk<tk::SizedBox>(300, 200, tk::ListView::children(rows)),
                pinnedTheme(Brightness::light));
}

TEST(PressTimeline, InsideAScrollableTheTintWaitsAndAScrollCancelsIt) {
  // The nested round shows that the wait does not depend on the nearest scrollable alone: that one
  // cannot move, but the list around it can.
  for (bool nested : {false, true}) {
    SCOPED_TRACE(nested ? "in a row that cannot scroll, inside the list" : "in the list");
    Tester t({300, 200});
    Harness h;
    t.pumpView(inScrollable(h, nested));
    auto g = t.startGesture({50, 30}, tk::PointerDeviceKind::touch);
    // Checks at 100 ms here and at 160 ms below put the end of the wait between the two.
    t.pump(tk::ms(100));
    EXPECT_FALSE(h.pressed());
    g.up();
    // Time after the release, in which a late tint would show. The tap itself counts although the
    // press was not yet visible.
    t.pump(tk::ms(100));
    EXPECT_EQ(h.presses, 1);
    EXPECT_EQ(cardOf(t)->pressValue(), 0);  // the quick tap never tinted
  }
  {
    Tester t({300, 200});
    Harness h;
    t.pumpView(inScrollable(h));
    auto g = t.startGesture({50, 30}, tk::PointerDeviceKind::touch);
    t.pump(tk::ms(160));
    EXPECT_TRUE(h.pressed());
    // Six moves of 10 make 60 upwards, enough for the list to take the gesture from the surface.
    for (int i = 0; i < 6; ++i) {
      g.moveBy({0, -10});
      t.pump(tk::ms(16));
    }
    EXPECT_FALSE(h.pressed());  // the scroll won: the tint dropped at once
    EXPECT_EQ(cardOf(t)->pressValue(), 0);
    g.up();
    t.pumpAndSettle();
    // Once the scroll has won, lifting the finger is no tap.
    EXPECT_EQ(h.presses, 0);
  }
}

TEST(PressSurfaceStates, DisabledSurfacesTakeNoPressesAndASecondFingerIsIgnored) {
  // The flag is also passed as `enabled`, so each round has one reason to be disabled: first no
  // callback, then a callback on an inert surface.
  for (bool inert : {false, true}) {
    Tester t({300, 200});
    Harness h;
    // Without a press callback, or inert with one.
    auto s = h.surface(PressLook::tint, inert);
    s->inert = inert;
    t.pumpView(onPage(s, pinnedTheme(Brightness::light)));
    EXPECT_TRUE(h.states.value().contains(tk::WidgetState::disabled));
    t.tapAt({50, 30});
    t.pumpAndSettle();
    EXPECT_EQ(h.presses, 0);
    EXPECT_FALSE(cardOf(t)->interactive());
  }
  Tester t({300, 200});
  Harness h;
  t.pumpView(onPage(h.surface(PressLook::tint), pinnedTheme(Brightness::light)));
  auto first = t.startGesture({50, 30}, tk::PointerDeviceKind::touch);
  auto second = t.startGesture({60, 30}, tk::PointerDeviceKind::touch);
  // The second finger goes down and up while the first still holds the surface. Its release must
  // neither press nor end the first finger's press, which counts when that finger lifts.
  second.up();
  t.pump(tk::ms(10));
  EXPECT_EQ(h.presses, 0);
  first.up();
  t.pumpAndSettle();
  EXPECT_EQ(h.presses, 1);
}

TEST(PressSurfaceStates, DisablingWhilePressedDropsATintAtOnce) {
  Tester t({300, 200});
  Harness h;
  t.pumpView(onPage(h.surface(PressLook::tint), pinnedTheme(Brightness::light)));
  auto g = t.startGesture({50, 30});
  t.pump();
  EXPECT_TRUE(h.pressed());
  // The same harness makes the new surface, so the controller carries over and must lose its
  // pressed state in the update.
  t.pumpView(onPage(h.surface(PressLook::tint, false), pinnedTheme(Brightness::light)));
  EXPECT_FALSE(h.pressed());
  // No time has been pumped since, so the 250 ms fade of an ordinary release is skipped.
  EXPECT_EQ(cardOf(t)->pressValue(), 0);
  g.up();
}

// Counts its own builds; a new state starts again at one.
class BuildCounter : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};
class BuildCounterState : public tk::State<BuildCounter> {
 public:
  tk::ViewPtr build(tk::BuildContext&) override {
    ++builds;
    return tk::mk<tk::SizedBox>(100, 60);
  }
  int builds = 0;
};
// Defined here because make_unique needs the complete state class, which itself derives from
// State<BuildCounter>.
std::unique_ptr<tk::StateBase> BuildCounter::createState() const { return std::make_unique<BuildCounterState>(); }

// If a wrapper appeared around the content on the first colour change, the content would be
// mounted anew and lose its state. Comparing state pointers across two shows catches that.
TEST(PressSurfaceLooks, TheContentKeepsItsStateWhenTheLookFirstChanges) {
  Tester t({300, 200});
  auto show = [&](Color content) {
    auto s = tk::mk<PressSurface>(tk::mk<BuildCounter>());
    s->customBorder = AppShape::all(12);
    s->foregroundColor = content;
    s->onPressed = [] {};
    t.pumpView(onPage(s, pinnedTheme(Brightness::light)));
    // Long enough for a colour change to run, so the pointer is compared after the animation and
    // not just at its start.
    t.pump(tk::ms(300));
  };
  show(Color::fromARGB32(0xFF000000));
  auto* first = t.state<BuildCounterState>(tk::test::byType<BuildCounter>());
  show(Color::fromARGB32(0xFFFF0000));
  EXPECT_EQ(t.state<BuildCounterState>(tk::test::byType<BuildCounter>()), first);
}

TEST(PressSurfaceKeys, AMouseClickTakesTheRingAwayAndTheNextKeyBringsItBack) {
  Tester t({300, 200});
  Harness h;
  const auto theme = pinnedTheme(Brightness::light);
  t.pumpView(onPage(h.surface(PressLook::tint), theme));
  // Taken from the theme that is pumped, so the comparison follows the scheme and not a fixed
  // colour.
  const auto ring = focusRingSide(*theme->colorScheme());
  t.sendKey(Qt::Key_Tab);
  t.pumpAndSettle();
  EXPECT_EQ(cardOf(t)->side(), ring);
  t.tapAt({250, 150});  // beside the surface, which keeps its focus
  t.pumpAndSettle();
  EXPECT_TRUE(h.states.value().contains(tk::WidgetState::focused));
  // Focus and ring are separate: the surface is still focused, but its border is hidden after
  // pointer input.
  EXPECT_EQ(cardOf(t)->side().style, tk::BorderStyle::none) << "a mouse user sees no ring";
  // The ring returns without a change of focus, since the surface held it throughout.
  t.sendKey(Qt::Key_Down);
  t.pumpAndSettle();
  EXPECT_EQ(cardOf(t)->side(), ring);
}

TEST(PressSurfaceKeys, TabShowsTheRingAndEnterActivates) {
  Tester t({300, 200});
  Harness h;
  const auto theme = pinnedTheme(Brightness::light);
  t.pumpView(onPage(h.surface(PressLook::ink), theme));
  EXPECT_EQ(cardOf(t)->side().style, tk::BorderStyle::none);
  t.sendKey(Qt::Key_Tab);
  t.pumpAndSettle();
  EXPECT_TRUE(h.states.value().contains(tk::WidgetState::focused));
  EXPECT_EQ(cardOf(t)->side(), focusRingSide(*theme->colorScheme()));
  testing::saveToGallery(t.renderToImage(), "press_surface_focus_ring");
  // A key press has no pointer to hold or release, so the surface shows a short flash. Settling
  // runs it to its end.
  t.sendKey(Qt::Key_Return);
  t.pumpAndSettle();
  EXPECT_EQ(h.presses, 1);
  EXPECT_FALSE(h.pressed());  // the flash has faded
}

TEST(PressSurfaceLook, AChangedFillAnimatesFromWhatIsShown) {
  Tester t({300, 200});
  Harness h;
  const auto theme = pinnedTheme(Brightness::light);
  auto a = h.surface(PressLook::ink);
  a->color = Color::fromARGB32(0xFF000000);
  t.pumpView(onPage(a, theme));
  // A second view with another fill, pumped in the same place, updates the mounted surface and
  // starts the change from black to white.
  auto b = h.surface(PressLook::ink);
  b->color = Color::fromARGB32(0xFFFFFFFF);
  t.pumpView(onPage(b, theme));
  t.pump(tk::ms(100));
  const Color mid = tk::test::pixelAt(t.renderToImage(), {50, 30});
  // Wide bounds, which do not tie the test to a curve: red is 0 at the start and 1 at the end, and
  // either would fail.
  EXPECT_GT(mid.r, 0.3);
  EXPECT_LT(mid.r, 0.97);
  t.pumpAndSettle();
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {50, 30}), tk::colors::white));
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

TEST(PressSparkles, RunOnAndroidThemesAndEndAfterTheirTime) {
  struct Case {
    const char* name;
    bool reducedMotion;
    int runningAfter100;
  };
  for (const Case& c : {Case{"a tap sparkles for 617 ms", false, 1}, Case{"reduced motion ends it at once", true, 0}}) {
    Tester t({300, 200});
    t.setDisableAnimations(c.reducedMotion);
    ThemeDataOptions o;
    // The platform of the theme selects the sparkle here, not the system the test runs on.
    o.platform = TargetPlatform::android;
    Harness h;
    auto s = h.surface(PressLook::ink);
    // On a white fill, any pixel that is not white comes from the press.
    s->color = Color::fromARGB32(0xFFFFFFFF);
    t.pumpView(onPage(s, pinnedTheme(Brightness::light, o)));
    t.tapAt({20, 20}, tk::kPrimaryButton, tk::PointerDeviceKind::touch);
    // Seven frames make 112 ms, well inside the 617. The 40 frames further down bring the total to
    // 752, past the end.
    for (int i = 0; i < 7; ++i) t.pump(tk::ms(16));
    auto* card = cardOf(t);
    EXPECT_EQ(h.presses, 1) << c.name;
    EXPECT_EQ(card->sparkles()->count(), c.runningAfter100) << c.name;
    // Errors caught while drawing would otherwise go unnoticed, so each is turned into a test
    // failure.
    for (const auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
    // The sparkles are owned by the surface; the glow shows in the picture while one runs.
    const QImage img = t.renderToImage();
    testing::saveToGallery(img, QString("press_sparkle_%1").arg(c.reducedMotion ? "still" : "running"));
    // Glowing means that more than 1% of the surface differs from white.
    const bool glowing = tk::test::fractionMatching(img, {0, 0, 100, 60}, tk::colors::white, 0.01) < 0.99;
    EXPECT_NO_THROW(tk::FragmentPrograms::load(kInkSparkleAsset));
    EXPECT_EQ(glowing, c.runningAfter100 > 0) << c.name;
    for (int i = 0; i < 40; ++i) t.pump(tk::ms(16));
    EXPECT_EQ(card->sparkles()->count(), 0) << c.name;
    EXPECT_GT(tk::test::fractionMatching(t.renderToImage(), {0, 0, 100, 60}, tk::colors::white, 0.01), 0.999) << c.name;
  }
}

TEST(PressSparkles, InputsFollowTheirFixedOrder) {
  // Color takes alpha first, so this is red at half alpha, while the floats hold red at index 0
  // and alpha at 3.
  const auto u = PressSparkles::uniformsOf(0, 100, std::nullopt, {}, {200, 100}, Color(0.5, 1, 0, 0));
  ASSERT_EQ(u.size(), 28u);
  EXPECT_FLOAT_EQ(u[0], 1);
  EXPECT_FLOAT_EQ(u[3], 0.5);
  EXPECT_FLOAT_EQ(u[6], 1);
  EXPECT_FLOAT_EQ(u[8], 100);  // no position: centred
  EXPECT_FLOAT_EQ(u[9], 50);
  // Half the diagonal times 2.3: for 200 by 100 that is 223.6 / 2 * 2.3, about 257.1.
  EXPECT_NEAR(u[10], std::sqrt(200.0 * 200 + 100 * 100) / 2 * 2.3, 1e-3);
  EXPECT_NEAR(PressSparkles::alphaAt(0.13), 1, 1e-9);
  {
    // This test mounts no surface, so it defines the program itself before loading it.
    defineInkSparkleProgram();
    tk::FragmentInputs in;
    in.floats = PressSparkles::uniformsOf(0.3, 100, tk::Offset{20, 20}, {}, {100, 60}, Color(0.1, 0, 0, 0));
    const QImage img = tk::shadeImage(*tk::FragmentPrograms::load(kInkSparkleAsset), in, {100, 60}, 1);
    // The picture's centre, away from the touch at {20, 20}. The colour has alpha 0.1, so above
    // 0.02 the program has clearly drawn there.
    EXPECT_GT(img.pixelColor(50, 30).alphaF(), 0.02);
  }
  EXPECT_NEAR(PressSparkles::alphaAt(1), 0, 1e-9);
  EXPECT_NEAR(PressSparkles::radiusScaleAt(0.75), 1, 1e-9);
  EXPECT_NEAR(PressSparkles::sparkleAlphaAt(1), 0, 1e-9);
  // A straight fade from 40/90 to the end: at 0.9 it has covered 0.456 of 0.556, or 0.82, which
  // leaves 0.18.
  EXPECT_NEAR(PressSparkles::sparkleAlphaAt(0.9), 1 - (0.9 - 40.0 / 90) / (50.0 / 90), 1e-9);
}

}  // namespace
}  // namespace tessel
