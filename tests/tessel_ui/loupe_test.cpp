// Selection controls and the loupe's geometry: no handles on desktop, the touch handles' sizes,
// anchors and look (reached by setting the theme's platform to Android), and where the loupe goes.
#include "controls_harness.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "tessel_ui/loupe.h"

#include <gtest/gtest.h>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

// The expected numbers are for an argument of 20. A touch handle is then 16.5 wide and 33.5 high,
// which is the 20 plus 13.5. The anchor's x is half the width for each type. Its y is the full
// 33.5 for left, 20 for right and 26.75 for collapsed, halfway between the other two.
TEST(TextSelectionControls, HandlesByPlatform) {
  const auto& desktop = textSelectionControlsFor(TargetPlatform::windows);
  EXPECT_EQ(desktop.handleSize(20), (tk::Size{0, 0}));
  EXPECT_EQ(desktop.handleAnchor(SelectionHandleType::left, 20), (tk::Offset{0, 0}));
  struct Case {
    SelectionHandleType type;
    tk::Offset anchor;
  };
  const auto& touch = textSelectionControlsFor(TargetPlatform::android);
  EXPECT_EQ(touch.handleSize(20), (tk::Size{16.5, 33.5}));
  for (const Case& c : {Case{SelectionHandleType::left, {8.25, 33.5}}, Case{SelectionHandleType::right, {8.25, 20}},
                        Case{SelectionHandleType::collapsed, {8.25, 26.75}}})
    EXPECT_EQ(touch.handleAnchor(c.type, 20), c.anchor) << int(c.type);
  // Compares addresses, not values: iOS must get the very object Android gets, and macOS the one
  // Windows gets.
  EXPECT_EQ(&textSelectionControlsFor(TargetPlatform::iOS), &touch);
  EXPECT_EQ(&textSelectionControlsFor(TargetPlatform::macOS), &desktop);
}

TEST(TextSelectionControls, TouchHandlesArePrimaryKnobsTheCaretsIsEmpty) {
  ThemeDataOptions o;
  o.platform = TargetPlatform::android;
  const auto& touch = textSelectionControlsFor(TargetPlatform::android);
  Tester t({120, 80});
  // Padding of 10 and a row of 16.5 wide handles put their left edges at 10, 26.5 and 43, the x
  // values the pixel checks below start from.
  t.pumpView(kitPage(tk::mk<tk::Padding>(tk::EdgeInsets::all(10),
                                         tk::mk<tk::Row>(tk::Views{touch.buildHandle(SelectionHandleType::left, 20),
                                                                   touch.buildHandle(SelectionHandleType::right, 20),
                                                                   touch.buildHandle(SelectionHandleType::collapsed, 20)})),
                     Brightness::light, false, o));
  QImage img = t.renderToImage();
  saveToGallery(img, "selection_handles_touch");
  const Color primary = pinnedTheme(Brightness::light, o)->colorScheme()->primary;
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {10 + 8.25, 10 + 8.25}), primary, 0.05));       // left knob on top
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {26.5 + 8.25, 10 + 33.5 - 8.25}), primary, 0.05));  // right knob below
  // The tolerance is wider here because the check is negated: the pixel has to be clearly
  // different from the primary colour, not just slightly off it.
  EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {43 + 8.25, 10 + 8.25}), primary, 0.3));      // the caret's is empty
}

TEST(LoupeGeometry, FollowsThePointerInsideTheViewAndRisesAboveTheCaret) {
  struct Case {
    double x, width, target;
  };
  // The limit of 65.5 is half the grown width of 115 plus 8 of margin, so at width 400 the target
  // stays within 65.5 and 334.5. At width 100 the two limits cross (65.5 and 34.5) and the left
  // one wins.
  for (const Case& c : {Case{10, 400, 65.5}, Case{390, 400, 334.5}, Case{200, 400, 200}, Case{80, 100, 65.5}})
    EXPECT_DOUBLE_EQ(LoupeGeometry::targetX(c.x, c.width), c.target) << c.x << " " << c.width;
  const tk::Rect caret = tk::Rect::fromLTWH(100, 200, 2, 20);
  EXPECT_EQ(LoupeGeometry::rectAt(0, caret, 300), caret);
  const tk::Rect grown = LoupeGeometry::rectAt(1, caret, 300);
  EXPECT_DOUBLE_EQ(grown.width(), 115);
  EXPECT_DOUBLE_EQ(grown.height(), 85);
  EXPECT_DOUBLE_EQ(grown.center().dx, 300);
  EXPECT_DOUBLE_EQ(grown.center().dy, 210 - 75);
  // Past 1 the size keeps growing, but the rise stays at 75 above the caret's centre of 210.
  const tk::Rect over = LoupeGeometry::rectAt(1.2, caret, 300);
  EXPECT_GT(over.width(), 115);  // the spring's overshoot
  EXPECT_DOUBLE_EQ(over.center().dy, 210 - 75);
}
