// The caret popup's size and place (a table of caret positions), the popup value text's switch
// with and without reduced motion, and the tooltip label of a cut-off text.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/overlays/caret_popup.h"
#include "tessel_ui/overlays/popup_value_text.h"
#include "tessel_ui/theme/theme.h"

#include "tests/tessel_ui/support/popup_harness.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using tk::test::byText;
using tk::test::Tester;

TEST(CaretPopupLayout, BelowWhenItFitsElseAboveWithMoreRoom) {
  // 800 tall: the bottom limit is 792; 96 of room below a caret ending at 692.
  struct Case {
    const char* name;
    double roomAbove;
    double wanted;
    double height, top;
  };
  // With 400 above, the popup gets its wanted 250 and its top is at 412 - 4 - 250 = 158. With 200
  // above it is cut to 200, which is still more than the 96 below. With 50 above, below has more
  // room, so it is cut to 96 and starts at 692 + 4 = 696.
  const Case cases[] = {
      {"400 above: opens 250 high above, 4 above the caret", 400, 250, 250, 412 - 4 - 250},
      {"200 above: limited to 200, above", 200, 250, 200, 212 - 4 - 200},
      {"50 above: limited to the 96 below, below", 50, 250, 96, 696},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 8 is the margin to the window's top and the 4 the gap to the caret, so roomAbove is what
    // is really left for the popup.
    const double caretTop = 8 + 4 + c.roomAbove;
    CaretPopupLayout l(tk::Rect(120, caretTop, 122, 692), {});
    const tk::BoxConstraints bc = l.getConstraintsForChild(tk::BoxConstraints(0, 1000, 0, 800));
    EXPECT_DOUBLE_EQ(bc.maxWidth, 400);
    // Acts as the child does in a real layout: it takes its wanted height within the constraints,
    // and the position is then worked out from the size it ended up with.
    const double h = std::min(c.wanted, bc.maxHeight);
    EXPECT_DOUBLE_EQ(h, c.height);
    const tk::Offset at = l.getPositionForChild({1000, 800}, {300, h});
    EXPECT_DOUBLE_EQ(at.dy, c.top);
    EXPECT_DOUBLE_EQ(at.dx, 120);
  }
  // Never past the right edge less 8, never left of the inset plus 8.
  CaretPopupLayout edge(tk::Rect(990, 100, 992, 120), tk::EdgeInsets{30, 0, 0, 0});
  EXPECT_DOUBLE_EQ(edge.getPositionForChild({1000, 800}, {300, 100}).dx, 1000 - 8 - 300);
  CaretPopupLayout left(tk::Rect(0, 100, 2, 120), tk::EdgeInsets{30, 0, 0, 0});
  // The caret is at 0, but the inset of 30 plus the margin of 8 pushes the popup to 38.
  EXPECT_DOUBLE_EQ(left.getPositionForChild({1000, 800}, {300, 100}).dx, 38);
  // Equal caret and insets must not cause a new layout, while a different caret must.
  EXPECT_FALSE(edge.shouldRelayout(CaretPopupLayout(tk::Rect(990, 100, 992, 120), tk::EdgeInsets{30, 0, 0, 0})));
  EXPECT_TRUE(edge.shouldRelayout(left));
}

// Aligned to the right, so a change of width moves only the left edge. Pumping it again with
// another value updates the mounted widget, and that is what starts the switch.
tk::ViewPtr valueOf(QString v) {
  return tk::mk<Theme>(testing::pinnedTheme(Brightness::light), tk::mk<tk::Align>(tk::Alignment::topRight(), tk::mk<PopupValueText>(v)));
}

TEST(PopupValueText, SwitchesWithABlurAndFollowsTheWidthOrAtOnce) {
  for (bool reduced : {false, true}) {
    SCOPED_TRACE(reduced);
    Tester t({400, 100});
    t.setDisableAnimations(reduced);
    t.pumpView(valueOf("Automatic selection"));
    t.pumpAndSettle();
    const double wide = t.globalRect(tk::test::byType<PopupValueText>()).width();
    t.pumpView(valueOf("Rule"));
    t.pump();
    // 150 ms lands in the middle of the switch, when both texts exist and the width lies strictly
    // between the old and the new one. With reduced motion the old text must already be gone.
    t.pump(tk::ms(150));
    if (reduced) {
      EXPECT_FALSE(t.exists(byText("Automatic selection")));
    } else {
      EXPECT_TRUE(t.exists(byText("Automatic selection")));  // still leaving
      EXPECT_TRUE(t.exists(byText("Rule")));
      const double mid = t.globalRect(tk::test::byType<PopupValueText>()).width();
      EXPECT_LT(mid, wide);
      EXPECT_GT(mid, t.globalRect(byText("Rule")).width());
    }
    t.pumpAndSettle();
    EXPECT_FALSE(t.exists(byText("Automatic selection")));
    EXPECT_NEAR(t.globalRect(tk::test::byType<PopupValueText>()).width(), t.globalRect(byText("Rule")).width(), 0.5);
    EXPECT_NEAR(t.globalRect(byText("Rule")).right, 400, 0.5);
  }
}

TEST(PopupValueText, TheArrivingTextShowsBeyondTheGrowingBox) {
  Tester t({400, 100});
  t.pumpView(valueOf("Rule"));
  t.pumpAndSettle();
  // Taken near the bottom left corner, away from the text at the top right, to get the bare
  // background.
  const Color page = tk::test::pixelAt(t.renderToImage(), {4, 90});
  t.pumpView(valueOf("Automatic selection"));
  t.pump();
  t.pump(tk::ms(150));
  const tk::Rect box = t.globalRect(tk::test::byType<PopupValueText>());
  const tk::Rect arriving = t.globalRect(byText("Automatic selection"));
  // Stops the test unless the new text reaches more than 6 past the box, as the strip measured
  // below would otherwise be too thin or empty.
  ASSERT_LT(arriving.left + 6, box.left);
  // Left of the growing box, where the new text already reaches, its ink fades in.
  const tk::Rect beyond(arriving.left, arriving.top, box.left, arriving.bottom);
  // At least a tenth of the strip must differ from the page. If the text were clipped to the
  // growing box, the strip would be plain background.
  EXPECT_LT(tk::test::fractionMatching(t.renderToImage(), beyond, page), 0.9);
  t.pumpAndSettle();
  EXPECT_NEAR(t.globalRect(tk::test::byType<PopupValueText>()).left, t.globalRect(byText("Automatic selection")).left, 0.5);
}

TEST(TooltipLabel, ATooltipOnlyWhileCutOff) {
  for (double width : {60.0, 400.0}) {
    Tester t({400, 100});
    t.pumpView(tk::mk<Theme>(testing::pinnedTheme(Brightness::light),
                             tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::SizedBox>(width, 40, tk::mk<TooltipLabel>("Subscription expires soon")))));
    // Whether the text is cut off is known only after it has been laid out, so a second frame is
    // pumped before looking for the tooltip.
    t.pump();
    t.pump();
    // The text doesn't fit into 60 and does fit into 400, so only the narrow run may have a
    // tooltip.
    EXPECT_EQ(t.exists(tk::test::byType<Tooltip>()), width < 100) << width;
  }
}

}  // namespace
}  // namespace tessel
