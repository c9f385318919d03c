// The floating scrollbar's hint pill: shown while the thumb is dragged, following it with the
// label of the fraction, gone half a second after the drag; never for content that fits.
#include "tests/tessel_ui/support/controls_harness.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/floating_scrollbar.h"
#include "tessel_ui/theme/scopes.h"

#include <gtest/gtest.h>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

namespace {
// Drags the thumb of a FloatingScrollbar with a simulated pointer and checks when its hint pill
// exists and where it stands. Harness builds a page in which the list and the bar share one
// ScrollController, so a drag on the bar scrolls the list, while the label builder logs each
// fraction it is asked to name. Set options and floatingBar before calling view(), which reads
// them as it builds. Declare the Harness before the Tester, so that the controller and the log
// outlive the tree that points at them.
struct Harness {
  tk::ScrollController controller;
  std::vector<double> fractions;
  ThemeDataOptions options;
  double floatingBar = 0;  // the height of a floating top bar over the view
  tk::ViewPtr view(int rows) {
    tk::Views items;
    // Rows are 50 high, so the count decides whether the list scrolls in the 400 high view: 100
    // rows make 5000 and scroll, 3 make 150 and fit.
    for (int i = 0; i < rows; ++i) items.push_back(tk::mk<tk::SizedBox>(-1, 50, tk::mk<tk::Text>(QString("line %1").arg(i))));
    auto list = tk::ListView::children(items, &controller);
    auto bar = tk::mk<FloatingScrollbar>(&controller, list);
    bar->thumbVisible = true;
    bar->labelBuilder = [this](double f) -> std::optional<QString> {
      fractions.push_back(f);
      // int() cuts instead of rounding, so a fraction of 0.379 is labelled "37 %".
      return QString("%1 %").arg(int(f * 100));
    };
    tk::ViewPtr body = bar;
    if (floatingBar > 0) body = tk::mk<FloatingBarScope>(floatingBar, body);
    return kitPage(tk::mk<tk::SizedBox>(300, 400, body), Brightness::light, false, options);
  }
};
}  // namespace

TEST(FloatingScrollbar, ThePillFollowsADraggedThumbAndLeavesAfterIt) {
  Harness h;
  Tester t({300, 400});
  t.pumpView(h.view(100));
  EXPECT_FALSE(t.exists(tk::test::byKey(tk::valueKey("scrollbarHintPill"))));
  // The grab point is 4 px inside the right edge, on the thumb's column; the ten moves of 15 below
  // carry it from y 20 to y 170.
  auto g = t.startGesture({296, 20});
  t.pump(tk::ms(16));
  for (int i = 0; i < 10; ++i) {
    g.moveBy({0, 15});
    t.pump(tk::ms(16));
  }
  t.pump(tk::ms(200));
  ASSERT_TRUE(t.exists(tk::test::byKey(tk::valueKey("scrollbarHintPill"))));
  EXPECT_GT(h.controller.position().pixels(), 0);
  EXPECT_FALSE(h.fractions.empty());
  EXPECT_GT(h.fractions.back(), 0);
  EXPECT_FALSE(t.exists(tk::test::byKey(tk::valueKey("scrollbarScrubRate"))));  // desktop: no rate
  const tk::Rect pill = t.globalRect(tk::test::byKey(tk::valueKey("scrollbarHintPill")));
  EXPECT_NEAR(pill.right, 300 - 20, 1);
  saveToGallery(t.renderToImage(), "floating_scrollbar_pill");
  g.up();
  // Still inside the half second, so the pill must be there at 400 ms; only the settling pump
  // after it runs past the delay.
  t.pump(tk::ms(400));
  EXPECT_TRUE(t.exists(tk::test::byKey(tk::valueKey("scrollbarHintPill"))));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(tk::test::byKey(tk::valueKey("scrollbarHintPill"))));
}

TEST(FloatingScrollbar, ContentThatFitsNeverShowsThePill) {
  Harness h;
  Tester t({300, 400});
  t.pumpView(h.view(3));
  // The same grab point as in the test above, so the pill's absence comes from the short content
  // and not from a missed thumb.
  auto g = t.startGesture({296, 20});
  g.moveBy({0, 40});
  t.pump(tk::ms(200));
  EXPECT_FALSE(t.exists(tk::test::byKey(tk::valueKey("scrollbarHintPill"))));
  g.up();
  t.pumpAndSettle();
}

TEST(FloatingScrollbar, FineScrubbingOnTouchShowsTheRate) {
  Harness h;
  h.options.platform = TargetPlatform::android;  // the desktop test answers no for touch platforms
  Tester t({300, 400});
  t.pumpView(h.view(100));
  auto g = t.startGesture({296, 20}, tk::PointerDeviceKind::touch);
  t.pump(tk::ms(16));
  for (int i = 0; i < 5; ++i) {
    g.moveBy({0, 12});
    t.pump(tk::ms(16));
  }
  // These moves go 60 px sideways, away from the bar, with y unchanged: the distance from the bar
  // is what lowers the rate to 0.5.
  for (int i = 0; i < 10; ++i) {
    g.moveBy({-6, 0});
    t.pump(tk::ms(16));
  }
  t.pump(tk::ms(200));
  ASSERT_TRUE(t.exists(tk::test::byKey(tk::valueKey("scrollbarScrubRate"))));
  EXPECT_TRUE(t.exists(tk::test::byText(QString("0.5") + QChar(0x00D7))));
  EXPECT_NEAR(t.globalRect(tk::test::byKey(tk::valueKey("scrollbarHintPill"))).right, 300 - 40, 1);
  saveToGallery(t.renderToImage(), "floating_scrollbar_rate");
  g.up();
  t.pumpAndSettle();
}

// Under a floating bar the track starts below it: the pill still sits level with the thumb.
TEST(FloatingScrollbar, ThePillStaysLevelWithTheThumbUnderAFloatingBar) {
  Harness h;
  h.floatingBar = 80;
  Tester t({300, 400});
  t.pumpView(h.view(100));
  auto g = t.startGesture({296, 100});
  t.pump(tk::ms(16));
  for (int i = 0; i < 4; ++i) {
    g.moveBy({0, 10});
    t.pump(tk::ms(16));
  }
  t.pump(tk::ms(200));
  ASSERT_TRUE(t.exists(tk::test::byKey(tk::valueKey("scrollbarHintPill"))));
  const QImage img = t.renderToImage();
  saveToGallery(img, "floating_scrollbar_under_bar");
  // The thumb: the run down the bar's column that differs from the page.
  const Color page = tk::test::pixelAt(img, {296.5, 399.5});
  int top = -1, bottom = -1;
  for (int y = 0; y < 400; ++y)
    if (!tk::test::colorsClose(tk::test::pixelAt(img, {296.5, y + 0.5}), page, 0.03)) {
      if (top < 0) top = y;
      // The bottom is exclusive: a thumb on pixel rows 120 to 159 gives top 120 and bottom 160,
      // hence the centre 140.
      bottom = y + 1;
    }
  ASSERT_GE(top, 80);  // below the floating bar
  const tk::Rect pill = t.globalRect(tk::test::byKey(tk::valueKey("scrollbarHintPill")));
  EXPECT_NEAR(pill.center().dy, (top + bottom) / 2.0, 2);
  g.up();
  t.pumpAndSettle();
}
