// Selection controls and the loupe: no handles on desktop, the touch handles' sizes, anchors and
// look (reached by setting the theme's platform to Android), where the loupe goes, and a touch
// selection with handles and the loupe in a text field.
#include "tests/tessel_ui/support/controls_harness.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/overlay.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/controls/loupe.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "tessel_ui/overlays/text_field.h"

#include <gtest/gtest.h>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

// Checks the selection handles and the loupe in three stages: as plain sizes and rectangles, as
// drawn pixels, and in a text field driven by simulated touches. Handles come from one lookup by
// platform, which the themed pages reach through the platform set in the theme options. The
// loupe's geometry is tested as pure functions, then its listening to a notifier, and last its
// coming and going during a press and a handle drag. In the gesture tests the text controller
// holds the selection that the expectations read back.
TEST(TextSelectionControls, HandlesByPlatform) {
  const auto& desktop = textSelectionControlsFor(TargetPlatform::windows);
  EXPECT_EQ(desktop.handleSize(20), (tk::Size{0, 0}));
  EXPECT_EQ(desktop.handleAnchor(SelectionHandleType::left, 20), (tk::Offset{0, 0}));
  struct Case {
    SelectionHandleType type;
    tk::Offset anchor;
  };
  const auto& touch = textSelectionControlsFor(TargetPlatform::android);
  // The anchors below share x 8.25, half the width of 16.5. Their y differs by type: the left
  // handle hangs from its bottom at 33.5, the right one from the line height of 20, and the
  // caret's from the middle of the two, (33.5 + 20) / 2 = 26.75.
  EXPECT_EQ(touch.handleSize(20), (tk::Size{16.5, 33.5}));
  for (const Case& c : {Case{SelectionHandleType::left, {8.25, 33.5}}, Case{SelectionHandleType::right, {8.25, 20}},
                        Case{SelectionHandleType::collapsed, {8.25, 26.75}}})
    EXPECT_EQ(touch.handleAnchor(c.type, 20), c.anchor) << int(c.type);
  // Compares addresses: platforms of the same kind get a reference to the same controls object,
  // not an equal copy.
  EXPECT_EQ(&textSelectionControlsFor(TargetPlatform::iOS), &touch);
  EXPECT_EQ(&textSelectionControlsFor(TargetPlatform::macOS), &desktop);
}

TEST(TextSelectionControls, TouchHandlesArePrimaryKnobsTheCaretsIsEmpty) {
  ThemeDataOptions o;
  o.platform = TargetPlatform::android;
  const auto& touch = textSelectionControlsFor(TargetPlatform::android);
  Tester t({120, 80});
  // The padding of 10 and the handle width of 16.5 put the three handles at x 10, 26.5 and 43, and
  // the pixel checks below start from these numbers.
  t.pumpView(kitPage(tk::mk<tk::Padding>(tk::EdgeInsets::all(10),
                                         tk::mk<tk::Row>(tk::Views{touch.buildHandle(SelectionHandleType::left, 20),
                                                                   touch.buildHandle(SelectionHandleType::right, 20),
                                                                   touch.buildHandle(SelectionHandleType::collapsed, 20)})),
                     Brightness::light, false, o));
  QImage img = t.renderToImage();
  saveToGallery(img, "selection_handles_touch");
  const Color primary = pinnedTheme(Brightness::light, o)->colorScheme()->primary;
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {10 + 8.25, 10 + 8.25}), primary, 0.05));       // left knob on top
  // The knob's centre lies 8.25 above the bottom of the handle: 10 + 33.5 - 8.25 = 35.25.
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {26.5 + 8.25, 10 + 33.5 - 8.25}), primary, 0.05));  // right knob below
  // The wide tolerance makes this check stricter: the pixel has to be clearly different from the
  // primary colour, not just slightly off.
  EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {43 + 8.25, 10 + 8.25}), primary, 0.3));      // the caret's is empty
}

TEST(LoupeGeometry, FollowsThePointerInsideTheViewAndRisesAboveTheCaret) {
  struct Case {
    double x, width, target;
  };
  // The centre keeps 65.5 from either edge, which for a loupe 115 wide is half its width plus 8.
  // At width 400 a pointer at 390 gives 400 - 65.5 = 334.5. A view 100 wide cannot hold both
  // margins, and there the left one wins: 80 gives 65.5.
  for (const Case& c : {Case{10, 400, 65.5}, Case{390, 400, 334.5}, Case{200, 400, 200}, Case{80, 100, 65.5}})
    EXPECT_DOUBLE_EQ(LoupeGeometry::targetX(c.x, c.width), c.target) << c.x << " " << c.width;
  const tk::Rect caret = tk::Rect::fromLTWH(100, 200, 2, 20);
  // At progress 0 the rectangle is the caret's own, whatever the target x, so the loupe grows out
  // of the caret.
  EXPECT_EQ(LoupeGeometry::rectAt(0, caret, 300), caret);
  const tk::Rect grown = LoupeGeometry::rectAt(1, caret, 300);
  EXPECT_DOUBLE_EQ(grown.width(), 115);
  EXPECT_DOUBLE_EQ(grown.height(), 85);
  EXPECT_DOUBLE_EQ(grown.center().dx, 300);
  // The caret's centre is at 200 + 20 / 2 = 210, and the grown loupe is centred 75 above it, at
  // 135.
  EXPECT_DOUBLE_EQ(grown.center().dy, 210 - 75);
  const tk::Rect over = LoupeGeometry::rectAt(1.2, caret, 300);
  EXPECT_GT(over.width(), 115);  // the spring's overshoot
  // Past progress 1 the size goes on growing but the rise stops, so an overshoot does not push the
  // loupe higher.
  EXPECT_DOUBLE_EQ(over.center().dy, 210 - 75);
}

// Handed a new information notifier, the loupe listens to it (and no longer to the old one).
TEST(TextLoupe, FollowsTheNotifierItIsHandedNow) {
  // The controller and both notifiers are handed over by pointer. They are declared before the
  // Tester, so they are destroyed after it and outlive the mounted loupe.
  tk::MagnifierController controller;
  tk::ValueNotifier<tk::MagnifierInfo> first(tk::MagnifierInfo{{100, 150}, tk::Rect::fromLTWH(100, 150, 2, 20), {}});
  // Starts with the same value as the first notifier, so the swap alone moves nothing and a later
  // move must come from a new value.
  tk::ValueNotifier<tk::MagnifierInfo> second(first.value());
  Tester t({400, 300});
  auto page = [&](tk::ValueNotifier<tk::MagnifierInfo>* info) {
    return kitPage(tk::mk<tk::SizedBox>(400, 300, tk::mk<TextLoupe>(&controller, info)));
  };
  t.pumpView(page(&first));
  t.pumpAndSettle();
  // Looks the box up again on each call, so it gives the centre after the latest pump. The x
  // values used here, 100, 250 and 80, all lie between 65.5 and 334.5, where the target x for a
  // width of 400 equals the pointer's.
  auto centreX = [&] { return t.globalRect(tk::test::descendant(tk::test::byType<TextLoupe>(), tk::test::byType<tk::IgnorePointer>())).center().dx; };
  EXPECT_NEAR(centreX(), 100, 1);
  t.pumpView(page(&second));
  second.setValue(tk::MagnifierInfo{{250, 150}, tk::Rect::fromLTWH(100, 150, 2, 20), {}});
  t.pumpAndSettle();
  EXPECT_NEAR(centreX(), 250, 1);
  // If the loupe still listened to the first notifier, this would pull it to 80.
  first.setValue(tk::MagnifierInfo{{80, 150}, tk::Rect::fromLTWH(100, 150, 2, 20), {}});
  t.pumpAndSettle();
  EXPECT_NEAR(centreX(), 250, 1) << "the old notifier is no longer heard";
  // Takes the loupe off the page while its controller and notifiers are still alive.
  t.pumpView(kitPage(tk::mk<tk::SizedBox>(10, 10)));
}

// A text field on a page inside an overlay, as under the kit root.
struct TouchField {
  // The field is given this controller's address, so a TouchField has to outlive the Tester that
  // mounts it. The first word is 7 characters long, which is the selection 0 to 7 that the tests
  // expect.
  tk::TextEditingController text{"kestrel hawk falcon"};
  std::shared_ptr<tk::OverlayEntry> entry;
  tk::ViewPtr view(TargetPlatform platform) {
    ThemeDataOptions o;
    o.platform = platform;
    auto f = tk::mk<TextField>(&text);
    f->decoration = InputDecoration{};
    // The 150 above the field leaves room for the loupe: its top edge lies 75 + 85 / 2 = 117.5
    // above the caret's centre.
    tk::ViewPtr placed = tk::mk<tk::Padding>(tk::EdgeInsets{20, 150, 0, 0}, tk::mk<tk::SizedBox>(300, -1, f));
    entry = std::make_shared<tk::OverlayEntry>([placed](tk::BuildContext&) { return placed; });
    return kitPage(tk::mk<tk::SizedBox>(400, 300, tk::mk<tk::Overlay>(std::vector<tk::OverlayEntryPtr>{entry})), Brightness::light,
                   false, o);
  }
};

TEST(TouchSelection, ALongPressSelectsAWordWithHandlesAndTheLoupeFollowsAHandleDrag) {
  TouchField h;
  Tester t({400, 300});
  t.pumpView(h.view(TargetPlatform::android));
  const tk::Rect field = t.globalRect(tk::test::byType<tk::EditableText>());
  // 20 px into the text, inside the first word.
  const tk::Offset word{field.left + 20, field.center().dy};
  auto g = t.startGesture(word, tk::PointerDeviceKind::touch);
  // The finger is held still long enough for a long press, and one more frame shows what that
  // press started.
  t.pump(tk::ms(520));
  t.pump(tk::ms(16));
  EXPECT_EQ(h.text.value().selection, (tk::TextSelection{0, 7})) << "the long press selects the word";
  EXPECT_TRUE(t.exists(tk::test::byType<TextLoupe>())) << "the loupe shows while the finger is down";
  t.pump(tk::ms(300));
  saveToGallery(t.renderToImage(), "touch_selection_loupe");
  g.up();
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(tk::test::byType<TextLoupe>())) << "it shrinks away and leaves";
  // Asserted rather than expected, because the drag below takes the second handle by index.
  ASSERT_EQ(t.elements(tk::test::byType<SelectionHandle>()).size(), 2u);
  saveToGallery(t.renderToImage(), "touch_selection_handles");

  // Dragging the end handle to the right extends the selection, with the loupe over it.
  auto elems = t.elements(tk::test::byType<SelectionHandle>());
  // The second handle is the end one: dragging it moves the selection's end and leaves the start
  // at 0.
  auto* box = dynamic_cast<tk::RenderBox*>(elems.at(1)->findRenderObject());
  const tk::Offset grab = box->localToGlobal({box->size.width / 2, box->size.height / 2});
  auto d = t.startGesture(grab, tk::PointerDeviceKind::touch);
  // Ten small steps, 80 px in all, each followed by a frame, so the selection and the loupe can
  // follow as they would under a real finger.
  for (int i = 0; i < 10; ++i) {
    d.moveBy({8, 0});
    t.pump(tk::ms(16));
  }
  // How far 80 px reach depends on the glyph widths, so the test asks only that the end has passed
  // the first word.
  EXPECT_GT(h.text.value().selection.end(), 7);
  EXPECT_EQ(h.text.value().selection.start(), 0);
  EXPECT_TRUE(t.exists(tk::test::byType<TextLoupe>()));
  d.up();
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(tk::test::byType<TextLoupe>()));
  EXPECT_TRUE(t.takeErrors().empty());
}

TEST(TouchSelection, TheDesktopShowsNeitherHandlesNorTheLoupe) {
  TouchField h;
  Tester t({400, 300});
  t.pumpView(h.view(TargetPlatform::windows));
  const tk::Rect field = t.globalRect(tk::test::byType<tk::EditableText>());
  auto g = t.startGesture({field.left + 20, field.center().dy}, tk::PointerDeviceKind::touch);
  t.pump(tk::ms(520));
  t.pump(tk::ms(16));
  EXPECT_FALSE(t.exists(tk::test::byType<TextLoupe>()));
  g.up();
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(tk::test::byType<SelectionHandle>()));
  // The word is selected here too, so the press was recognised, and the missing loupe and handles
  // are down to the platform.
  EXPECT_EQ(h.text.value().selection, (tk::TextSelection{0, 7}));
}
