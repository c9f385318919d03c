/*
 * Checks the blend arithmetic of crossFadePixel first, then the whole fade by pumping frames,
 * reading one page pixel back and asking the render object whether it holds or drew a picture of
 * the old look. The fixture makes a light and a dark theme with backgrounds far apart, so a single
 * pixel tells which look is on screen. The widget tests show one theme, pump a frame, show another
 * and pump again; that second frame starts the fade and later pumps move it along. The
 * animationsDisabled flag sits on the shared scheduler, so the fixture resets it around each test.
 */
#include "tests/tessel_ui/support/frame_harness.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/rendering/render_view.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/services/platform_dispatcher.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/element.h"

#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/theme_cross_fade.h"

#include <functional>
#include <gtest/gtest.h>

namespace tessel {
namespace {
using testing::FrameHarness;
using testing::channelDistance;

// The new colour is the first argument, the old one the second. At t = 0.25 red is 0.25 * 0.1 +
// 0.75 * 0.9 = 0.7.
TEST(CrossFadePixel, BlendsNewAndOldByProgress) {
  const Rgba light{0.9, 0.8, 0.7, 1}, dark{0.1, 0.2, 0.3, 1};
  struct Case { double t; Rgba expected; };
  const Case cases[] = {{0, light}, {1, dark}, {0.5, {0.5, 0.5, 0.5, 1}}, {0.25, {0.7, 0.65, 0.6, 1}}};
  for (const auto& c : cases) {
    Rgba p = crossFadePixel(dark, light, c.t);
    EXPECT_NEAR(p.r, c.expected.r, 1e-12) << c.t;
    EXPECT_NEAR(p.g, c.expected.g, 1e-12);
    EXPECT_NEAR(p.b, c.expected.b, 1e-12);
    EXPECT_NEAR(p.a, 1, 1e-12);
  }
}

class CrossFadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ThemeDataOptions dark;
    dark.brightness = Brightness::dark;
    light = ThemeData::create();
    darkTheme = ThemeData::create(dark);
    lightColour = light->scaffoldBackgroundColor().qt().rgb();
    darkColour = darkTheme->scaffoldBackgroundColor().qt().rgb();
    // The tests accept distances of 1 to 3, which mean something only while the two backgrounds
    // are far apart. A fatal failure here also skips the test body.
    ASSERT_GT(channelDistance(lightColour, darkColour), 100);
    tk::Scheduler::instance().animationsDisabled = false;
  }
  void TearDown() override { tk::Scheduler::instance().animationsDisabled = false; }
  // The 200 ms here is what the pump times in the tests are measured against.
  tk::ViewPtr app(const ThemeDataPtr& theme) {
    return tk::mk<Theme>(theme, tk::mk<ThemeCrossFade>(tk::ms(200), fill));
  }
  QRgb centre(FrameHarness& h) { return h.render().pixel(100, 50); }
  // Walks the whole render tree and keeps the last match, or null if there is none. Callers use
  // the result unchecked, so a tree must have been shown and pumped first.
  RenderThemeCrossFade* fadeBox(FrameHarness& h) {
    RenderThemeCrossFade* found = nullptr;
    std::function<void(tk::RenderObject*)> walk = [&](tk::RenderObject* r) {
      if (auto* f = dynamic_cast<RenderThemeCrossFade*>(r)) found = f;
      r->visitChildren(walk);
    };
    walk(h.renderView());
    return found;
  }

  ThemeDataPtr light, darkTheme;
  QRgb lightColour = 0, darkColour = 0;
  tk::ViewPtr fill = testing::pageFill();
};

TEST_F(CrossFadeTest, ThemeChangeFadesFromTheOldLookToTheNew) {
  FrameHarness h;
  h.show(app(light));
  h.pump();
  EXPECT_LE(channelDistance(centre(h), lightColour), 1);
  EXPECT_FALSE(fadeBox(h)->snapshot());  // the first theme starts no fade

  h.show(app(darkTheme));
  h.pump();
  ASSERT_TRUE(fadeBox(h)->snapshot());
  EXPECT_LE(channelDistance(centre(h), lightColour), 2);  // t = 0: the old picture only

  // Halfway through the 200 ms, so each channel should be the average of the two themes, give or
  // take rounding.
  h.pump(tk::ms(100));
  QRgb mid = centre(h);
  for (auto [m, a, b] : {std::tuple{qRed(mid), qRed(lightColour), qRed(darkColour)},
                          std::tuple{qGreen(mid), qGreen(lightColour), qGreen(darkColour)},
                          std::tuple{qBlue(mid), qBlue(lightColour), qBlue(darkColour)}})
    EXPECT_NEAR(m, (a + b) / 2.0, 3);
  EXPECT_TRUE(fadeBox(h)->drewSnapshot());

  // 100 + 150 ms is past the end of the fade; one more frame runs before the checks, so a release
  // that follows the last fade frame counts too.
  h.pump(tk::ms(150));
  h.pump(tk::ms(16));
  EXPECT_FALSE(fadeBox(h)->snapshot());  // released once the fade completed
  EXPECT_LE(channelDistance(centre(h), darkColour), 1);
  EXPECT_FALSE(fadeBox(h)->drewSnapshot());
}

TEST_F(CrossFadeTest, EqualContentButNewObjectStillFades) {
  FrameHarness h;
  h.show(app(light));
  h.pump();
  // Default options give the same colours as the light theme in another object, so it is the
  // change of object that starts the fade, not a difference in colour.
  h.show(app(ThemeData::create()));
  h.pump();
  EXPECT_TRUE(fadeBox(h)->snapshot());
  // No expectation follows: the step just has to get through a change in mid-fade, and the harness
  // is then torn down with a fade just begun.
  h.show(app(light));
  h.pump();
}

TEST_F(CrossFadeTest, NoFadeWhenAnimationsAreOffOrTheAppIsNotShown) {
  {
    FrameHarness h;
    h.show(app(light));
    h.pump();
    // Set after the first frame, so that it is the theme change that meets the flag.
    tk::Scheduler::instance().animationsDisabled = true;
    h.show(app(darkTheme));
    h.pump();
    EXPECT_FALSE(fadeBox(h)->snapshot());
    EXPECT_LE(channelDistance(centre(h), darkColour), 1);  // the new theme at once
    // The states below need animations on, or the inactive case could not fade.
    tk::Scheduler::instance().animationsDisabled = false;
  }
  // The life-cycle state the window host reports to the binding's platform.
  for (auto state : {tk::AppLifecycleState::hidden, tk::AppLifecycleState::paused, tk::AppLifecycleState::detached,
                     tk::AppLifecycleState::inactive}) {
    SCOPED_TRACE(tk::toText(state).toStdString());
    tk::test::Tester t({200, 100});
    t.pumpView(app(light));
    // The state has to be in place before the new theme is pumped, because that frame decides
    // whether a fade starts.
    t.binding().platform().setLifecycleState(state);
    t.pumpView(app(darkTheme));
    RenderThemeCrossFade* box = nullptr;
    std::function<void(tk::RenderObject*)> walk = [&](tk::RenderObject* r) {
      if (auto* f = dynamic_cast<RenderThemeCrossFade*>(r)) box = f;
      r->visitChildren(walk);
    };
    walk(t.binding().renderView());
    ASSERT_TRUE(box);
    // Shown but not in front (inactive) still fades.
    EXPECT_EQ(bool(box->snapshot()), state == tk::AppLifecycleState::inactive);
    const QImage now = t.renderToImage();
    // In the inactive case the fade is at its start and still shows the old colour, so there is no
    // dark pixel to expect.
    if (state != tk::AppLifecycleState::inactive) {
      EXPECT_LE(channelDistance(now.pixel(100, 50), darkColour), 1);
    }
  }
}

TEST_F(CrossFadeTest, SecondChangeDuringAFadeRestartsFromTheMix) {
  FrameHarness h;
  h.show(app(light));
  h.pump();
  h.show(app(darkTheme));
  h.pump();
  h.pump(tk::ms(100));
  auto first = fadeBox(h)->snapshot();
  QRgb mixed = centre(h);
  h.show(app(light));
  h.pump();
  auto second = fadeBox(h)->snapshot();
  ASSERT_TRUE(second);
  EXPECT_NE(first, second);
  EXPECT_LE(channelDistance(centre(h), mixed), 3);  // starts again from what was shown
  // 300 ms outlasts a full fade counted from the second change, so the light theme must stand
  // alone by then.
  h.pump(tk::ms(300));
  h.pump(tk::ms(16));
  EXPECT_LE(channelDistance(centre(h), lightColour), 1);
}

TEST_F(CrossFadeTest, ResizeDuringAFadeShowsTheNewContentAlone) {
  FrameHarness h;
  h.show(app(light));
  h.pump();
  h.show(app(darkTheme));
  h.pump();
  // The size changes once the fade has its picture, which then no longer fits the view.
  h.renderView()->setConfiguration({180, 100}, 1.0);
  h.pump(tk::ms(50));
  // Only 50 of the 200 ms have passed, so the dark pixel comes from leaving the old picture out,
  // not from the fade having ended. The pixel read is the middle of the new 180 width.
  EXPECT_FALSE(fadeBox(h)->drewSnapshot());
  EXPECT_LE(channelDistance(h.render().pixel(90, 50), darkColour), 1);
}

}  // namespace
}  // namespace tessel
