// The switch: thumb geometry, taps and drags, right to left, accessibility, repaint-only motion
// and pictures of its states.
#include "tests/tessel_ui/support/controls_harness.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/padding.h"
#include "tessel_ui/controls/switch.h"
#include "tessel_ui/surfaces/liquid_glass_host.h"
#include "tessel_ui/theme/kit_scopes.h"
#include <gtest/gtest.h>
#include <vector>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

namespace {
// Drives the switch as an owner would: the callback reports the wished value, Owner records it and
// takes it or not, and the picture follows once a new view carries the owner's value. Tests
// therefore send input, pump the owner again, and then compare reports and pixels at the thumb's
// two resting places. The callback refers to the Owner, so it is declared before the Tester and
// outlives the view. Later tests look at single frames, at each state's colours and at the glass
// lens of a pressed thumb.
struct Owner {
  bool value = false;
  bool accepts = true;
  std::vector<bool> reports;
};

tk::ViewPtr switchOf(Owner& o, bool enabled = true) {
  auto s = tk::mk<Switch>(o.value);
  s->semanticLabel = "Proxy";
  // Leaving onChanged unset is what disables the switch; there is no separate flag.
  if (enabled)
    s->onChanged = [&o](bool v) {
      // Recorded before the owner decides, so a refused change still counts as a report.
      o.reports.push_back(v);
      if (o.accepts) o.value = v;
    };
  return tk::mk<tk::Padding>(tk::EdgeInsets{20, 20, 0, 0}, s);
}
// The switch box is 60 x 40 at (20, 20) on a desktop theme: the track 52 x 32 at (24, 24).
constexpr double kTrackLeft = 24, kCentreY = 40;
// On and right to left cancel each other out: on sits at 24 + 36 = 60 when reading left to right
// and at 24 + 16 = 40 when reading right to left, and off is the other way round.
tk::Offset thumbAt(bool on, bool rtl = false) {
  double d = on != rtl ? 36 : 16;
  return {kTrackLeft + d, kCentreY};
}
void pumpOwner(Tester& t, Owner& o, bool rtl = false) { t.pumpView(kitPage(switchOf(o), Brightness::light, rtl)); }
}  // namespace

TEST(SwitchGeometry, ThumbSizesAndOffsetsByTable) {
  struct Case {
    double t, q;
    tk::Size size;
  };
  // The two inputs add up: at the middle of the first the thumb is 10 wider and 2 lower, taking 24
  // x 24 to 34 x 22, and with the second at 1 taking 40 x 40 to 50 x 38.
  for (const Case& c : {Case{0, 0, {24, 24}}, Case{1, 0, {24, 24}}, Case{0.5, 0, {34, 22}}, Case{0, 1, {40, 40}},
                        Case{0.5, 1, {50, 38}}}) {
    tk::Size s = switch_geometry::thumbSize(c.t, c.q);
    EXPECT_NEAR(s.width, c.size.width, 1e-9) << c.t << " " << c.q;
    EXPECT_NEAR(s.height, c.size.height, 1e-9) << c.t << " " << c.q;
  }
  // thumbAt uses the same 16 and 36 as literals, so a change to these offsets has to be made there
  // too, or the pixel checks sample the wrong spot.
  EXPECT_DOUBLE_EQ(switch_geometry::thumbOffset(0), 16);
  EXPECT_DOUBLE_EQ(switch_geometry::thumbOffset(1), 36);
}

TEST(Switch, TapsAndDragsReportAtMostOnce) {
  struct Case {
    const char* name;
    bool rtl, from, accepts;
    double dragBy;  // 0: a tap
    bool dragBack;
    std::vector<bool> reports;
    bool endsOn;
  };
  // Reports and the end value are listed apart because they differ when the owner refuses: a tap
  // on a switch that is on reports false, yet it stays on. In the last case the thumb starts at
  // 40, since on is the left end there, and dragging right takes it to off.
  const Case cases[] = {
      {"a tap", false, false, true, 0, false, {true}, true},
      {"a tap the owner ignores", false, true, false, 0, false, {false}, true},
      {"a drag back to where it began", false, false, true, 36, true, {}, false},
      {"a drag past the middle", false, false, true, 36, false, {true}, true},
      {"a drag past the middle the owner ignores", false, false, false, 36, false, {true}, false},
      {"right to left: dragging right goes off", true, true, true, 36, false, {false}, false},
  };
  for (const auto& c : cases) {
    Owner o;
    o.value = c.from;
    o.accepts = c.accepts;
    Tester t({120, 80});
    pumpOwner(t, o, c.rtl);
    if (c.dragBy == 0) {
      t.tapAt(thumbAt(c.from, c.rtl));
    } else {
      auto g = t.startGesture(thumbAt(c.from, c.rtl), tk::PointerDeviceKind::touch);
      t.pump(tk::ms(16));
      // Six moves of 6 px with a frame after each, like a finger. The 36 px in all are more than
      // the 20 px between the thumb's ends, so the drag surely passes the middle.
      for (int i = 0; i < 6; ++i) {
        g.moveBy({c.dragBy / 6, 0});
        t.pump(tk::ms(16));
      }
      // Takes the pointer back to where it went down before it lifts, all in one gesture, so
      // nothing has changed and nothing may be reported.
      if (c.dragBack)
        for (int i = 0; i < 6; ++i) {
          g.moveBy({-c.dragBy / 6, 0});
          t.pump(tk::ms(16));
        }
      g.up();
    }
    // Mounts whatever value the owner now holds. When it refused, that is the old value, and the
    // thumb has to return to it.
    pumpOwner(t, o, c.rtl);
    t.pumpAndSettle();
    EXPECT_EQ(o.reports, c.reports) << c.name;
    // The thumb rests at the shown value's end: white-ish on the primary track when on.
    const ColorScheme& s = *pinnedTheme(Brightness::light)->colorScheme();
    QImage img = t.renderToImage();
    // Looks where the owner's value puts the thumb, not where the table says; the last check of
    // the loop ties that value to the table.
    Color thumb = tk::test::pixelAt(img, thumbAt(o.value, c.rtl));
    EXPECT_TRUE(tk::test::colorsClose(thumb, o.value ? s.onPrimary : s.outline, 0.06)) << c.name;
    EXPECT_EQ(o.value, c.endsOn) << c.name;
  }
}

TEST(Switch, DisabledTakesNoInputAndAnnouncesItsState) {
  Owner o;
  Tester t({120, 80});
  t.binding().enableSemantics(true);
  pumpOwner(t, o);
  auto* owner = t.binding().semantics();
  auto* node = owner->findByLabel("Proxy");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->config.isToggled, false);
  EXPECT_EQ(node->config.isEnabled, true);
  // The accessibility action must end in the same callback as a tap, hence one report of true.
  EXPECT_TRUE(owner->performAction(node->id, tk::SemanticsAction::tap));
  EXPECT_EQ(o.reports, std::vector<bool>{true});
  // The announced state follows the mounted value, so the accepted change is pumped before the
  // node is read again.
  pumpOwner(t, o);
  EXPECT_EQ(owner->findByLabel("Proxy")->config.isToggled, true);

  t.pumpView(kitPage(switchOf(o, false)));
  node = owner->findByLabel("Proxy");
  EXPECT_EQ(node->config.isEnabled, false);
  // The value is true by now, so the thumb is at the on end. The count stays at the one report
  // made through accessibility.
  t.tapAt(thumbAt(true));
  t.pumpAndSettle();
  EXPECT_EQ(o.reports.size(), 1u);
}

TEST(Switch, TravelOnlyRepaints) {
  Owner o;
  Tester t({120, 80});
  pumpOwner(t, o);
  o.value = true;  // the owner changes the value: the thumb travels
  pumpOwner(t, o);
  int frames = 0;
  // The frame that mounts the new value belongs to pumpOwner above, so these ten hold nothing but
  // the travel.
  for (int i = 0; i < 10; ++i) {
    t.pump(tk::ms(16));
    const auto& st = t.binding().lastFrameStats();
    EXPECT_EQ(st.rebuilds, 0) << i;
    EXPECT_EQ(st.layouts, 0) << i;
    // Adds one for a frame that repainted. The travel may end within these 160 ms, which is why
    // only more than five are asked for.
    frames += st.repaints > 0;
  }
  EXPECT_GT(frames, 5);
}

TEST(Switch, ReducedMotionStillReportsOneChange) {
  Owner o;
  Tester t({120, 80});
  t.setDisableAnimations(true);
  pumpOwner(t, o);
  t.tapAt(thumbAt(false));
  pumpOwner(t, o);
  // One plain frame and no settling: a thumb that still travelled would be caught away from its
  // end here.
  t.pump();
  EXPECT_EQ(o.reports, std::vector<bool>{true});
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), thumbAt(true)),
                                    pinnedTheme(Brightness::light)->colorScheme()->onPrimary, 0.06));
}

TEST(Switch, PicturesOfItsStates) {
  struct Case {
    const char* name;
    Brightness brightness;
    bool value, enabled, rtl, pressed, focused;
  };
  const Case cases[] = {
      {"switch_off_light", Brightness::light, false, true, false, false, false},
      {"switch_on_light", Brightness::light, true, true, false, false, false},
      {"switch_off_dark", Brightness::dark, false, true, false, false, false},
      {"switch_on_dark", Brightness::dark, true, true, false, false, false},
      {"switch_disabled_on", Brightness::light, true, false, false, false, false},
      {"switch_on_rtl", Brightness::light, true, true, true, false, false},
      {"switch_pressed", Brightness::light, false, true, false, true, false},
      {"switch_focused", Brightness::light, true, true, false, false, true},
  };
  for (const auto& c : cases) {
    Owner o;
    o.value = c.value;
    Tester t({120, 80});
    auto view = [&] { return kitPage(switchOf(o, c.enabled), c.brightness, c.rtl); };
    t.pumpView(view());
    // Only the pressed case has a gesture. It is kept until after the picture, since lifting the
    // pointer would end the state being shown.
    std::optional<tk::test::TestGesture> g;
    if (c.pressed) {
      g.emplace(t.startGesture(thumbAt(c.value), tk::PointerDeviceKind::touch));
      t.pump(tk::ms(200));  // past the tap's down delay
      t.pumpAndSettle();
    }
    if (c.focused) {
      t.sendKey(Qt::Key_Tab);
      t.pumpAndSettle();
    }
    QImage img = t.renderToImage();
    saveToGallery(img, c.name);
    const ColorScheme& s = *pinnedTheme(c.brightness)->colorScheme();
    Color page = pageSurfaceColorOf(s);
    Color trackOn = c.enabled ? s.primary : ColorExtension::opacity12(s.onSurface);
    Color trackOff = s.surfaceContainerHighest;
    Color track = c.value ? trackOn : trackOff;
    // Flattens the track onto the page by its own opacity: at 1 it stays as it is, while the 12
    // percent track of a disabled switch becomes 88 percent page.
    track = Color::lerp(page.withOpacity(1), track.withOpacity(1), track.a);
    // The track beside the thumb, away from it.
    tk::Offset beside = thumbAt(!c.value, c.rtl);
    // Skipped while pressed, because a thumb 40 wide centred at 40 reaches 60, which is just where
    // this sample lies.
    if (!c.pressed) { EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, beside), track, 0.06)) << c.name; }
    // A resting thumb is 24 across in its base colour; a lifted one grows to 40 and turns white.
    tk::Offset centre = thumbAt(c.value, c.rtl), rim{centre.dx + 16, centre.dy};
    Color base = c.enabled ? (c.value ? s.onPrimary : s.outline) : s.surface;
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, centre), c.pressed ? tk::colors::white : base, 0.06)) << c.name;
    // Comparing with the flag checks both ways: white here when pressed, and not white in any
    // other state.
    EXPECT_EQ(tk::test::colorsClose(tk::test::pixelAt(img, rim), tk::colors::white, 0.02), c.pressed) << c.name;
    if (c.focused) {  // the ring stands just outside the track
      // The strip lies above the track's top edge at 24 and keeps 16 px, half the track's height,
      // from either end, so it meets the straight part of the ring.
      EXPECT_GT(tk::test::fractionMatching(img, tk::Rect{40, 20.5, 60, 22.5}, s.primary, 0.1), 0.5) << c.name;
    }
    if (g) g->up();
  }
}

// With glass the pressed thumb is a glass lens over the track: its white fill fades out under the
// lens, which shows the track through; at rest there is no lens and the thumb keeps its colour.
TEST(Switch, WithGlassThePressedThumbIsALens) {
  for (LiquidGlassQuality q : {LiquidGlassQuality::standard, LiquidGlassQuality::ultra}) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      const QString name = QString("switch_lens_%1_%2").arg(q == LiquidGlassQuality::ultra ? "ultra" : "standard",
                                                              b == Brightness::dark ? "dark" : "light");
      SCOPED_TRACE(name.toStdString());
      Owner o;
      Tester t({120, 80});
      t.pumpView(tk::mk<LiquidGlassScope>(true, q, tk::mk<LiquidGlassHost>(true, kitPage(switchOf(o), b))));
      const ColorScheme& s = *pinnedTheme(b)->colorScheme();
      EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), thumbAt(false)), s.outline, 0.06));
      // The layer tree is searched as text, so this name has to match the one the dump prints for
      // a glass layer.
      EXPECT_FALSE(t.dumpLayerTree().contains("LiquidGlassLayer"));
      auto g = t.startGesture(thumbAt(false), tk::PointerDeviceKind::touch);
      // Holding past the down delay and then settling puts the fully grown lens in the picture
      // rather than a stage of its growth.
      t.pump(tk::ms(200));
      t.pumpAndSettle();
      QImage img = t.renderToImage();
      saveToGallery(img, name);
      EXPECT_EQ(t.dumpLayerTree().count("LiquidGlassLayer"), 1);
      // No white thumb: the lens over the track, lighter or darker by the lens, but of its hue.
      const Color centre = tk::test::pixelAt(img, thumbAt(false));
      // Were the white fill still there under the lens, the centre would come out close to white.
      EXPECT_FALSE(tk::test::colorsClose(centre, tk::colors::white, 0.08));
      g.up();
      t.pumpAndSettle();
      EXPECT_FALSE(t.dumpLayerTree().contains("LiquidGlassLayer"));
    }
  }
}
