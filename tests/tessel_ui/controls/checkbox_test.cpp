// The round checkbox: presses, animation from its current progress, accessibility and pictures.
#include "tests/tessel_ui/support/controls_harness.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/scheduler/curves.h"
#include "tessel_ui/controls/checkbox.h"
#include <gtest/gtest.h>
#include <vector>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

namespace {
// Plays the part of the code that owns the value. With accepts off it hears the report but keeps
// its value, as an owner that refuses the change would.
struct Owner {
  bool value = false;
  bool accepts = true;
  std::vector<bool> reports;
};
// The value is read when the view is built. After a change the view has to be built and pumped
// again before the checkbox can follow.
tk::ViewPtr boxOf(Owner& o) {
  return tk::mk<tk::Padding>(tk::EdgeInsets{10, 10, 0, 0}, tk::mk<Checkbox>(o.value, [&o](bool v) {
                               o.reports.push_back(v);
                               if (o.accepts) o.value = v;
                             }));
}
// The 48 box at (10, 10): the 18 px check centred at (34, 34).
constexpr tk::Offset kCentre{34, 34};
// The check has a radius of 9, so 8 pixels left of its centre lies on the ring.
Color ringPixel(const QImage& img) { return tk::test::pixelAt(img, {34 - 8, 34}); }
}  // namespace

TEST(Checkbox, PressesReportTheNegationAndOnlyChangesAnimate) {
  for (bool accepts : {true, false}) {
    Owner o;
    o.accepts = accepts;
    Tester t({80, 80});
    t.pumpView(kitPage(boxOf(o)));
    t.tap(tk::test::byType<Checkbox>());
    // Hands the owner's value back to the checkbox. If the change was refused the value is still
    // false and nothing may animate.
    t.pumpView(kitPage(boxOf(o)));
    t.pump(tk::ms(75));
    const ColorScheme& s = *pinnedTheme(Brightness::light)->colorScheme();
    Color centre = tk::test::pixelAt(t.renderToImage(), kCentre);
    // The checkbox reports the opposite of the value it was given, once, whether or not the owner
    // takes it.
    EXPECT_EQ(o.reports, std::vector<bool>{true}) << accepts;
    // Half way the disc is partly in; a kept value shows the unchecked page colour inside.
    EXPECT_EQ(tk::test::colorsClose(centre, pageSurfaceColorOf(s), 0.04), !accepts) << accepts;
    t.pumpAndSettle();
    // Six pixels left and up is about 8.5 from the centre, just inside the radius of 9 and away
    // from the mark.
    EXPECT_EQ(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {34 - 6, 34 - 6}), s.primary, 0.06), accepts);
  }
}

TEST(Checkbox, AShownValueStandsAtOnceAndReversalsDoNotJump) {
  Owner o;
  o.value = true;
  Tester t({80, 80});
  t.pumpView(kitPage(boxOf(o)));
  const ColorScheme& s = *pinnedTheme(Brightness::light)->colorScheme();
  // No time has passed since the first view, so a checkbox that starts checked must already be
  // filled.
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {34 - 6, 34 - 6}), s.primary, 0.06));
  o.value = false;
  t.pumpView(kitPage(boxOf(o)));
  t.pump(tk::ms(60));
  Color mid = tk::test::pixelAt(t.renderToImage(), {34 - 6, 34 - 6});
  o.value = true;  // back before the end: from where it is
  t.pumpView(kitPage(boxOf(o)));
  // One millisecond after the turn the colour may hardly differ from the one before it. The second
  // check below rules out a jump straight to the fully checked look.
  t.pump(tk::ms(1));
  Color after = tk::test::pixelAt(t.renderToImage(), {34 - 6, 34 - 6});
  EXPECT_TRUE(tk::test::colorsClose(mid, after, 0.05));
  EXPECT_FALSE(tk::test::colorsClose(after, s.primary, 0.02));
}

TEST(Checkbox, AnnouncesACheckedState) {
  Owner o;
  Tester t({80, 80});
  t.binding().enableSemantics(true);
  t.pumpView(kitPage(boxOf(o)));
  auto* owner = t.binding().semantics();
  auto* node = findNode(owner->root(), [](const tk::SemanticsConfiguration& c) { return c.isChecked.has_value(); });
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->config.isChecked, false);
  EXPECT_EQ(node->config.isEnabled, true);
  EXPECT_FALSE(node->config.isCheckStateMixed);
  EXPECT_TRUE(owner->performAction(node->id, tk::SemanticsAction::tap));
  t.pumpView(kitPage(boxOf(o)));
  // Looked up again after the rebuild, as the earlier node may no longer be the current one.
  node = findNode(owner->root(), [](const tk::SemanticsConfiguration& c) { return c.isChecked.has_value(); });
  EXPECT_EQ(node->config.isChecked, true);
}

TEST(Checkbox, PicturesOfItsStates) {
  for (Brightness b : {Brightness::light, Brightness::dark})
    for (bool checked : {false, true}) {
      Owner o;
      o.value = checked;
      Tester t({80, 80});
      t.pumpView(kitPage(boxOf(o), b));
      QImage img = t.renderToImage();
      saveToGallery(img, QString("checkbox_%1_%2").arg(checked ? "on" : "off", b == Brightness::dark ? "dark" : "light"));
      const ColorScheme& s = *pinnedTheme(b)->colorScheme();
      if (checked) {
        EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {34 - 6, 34 - 6}), s.primary, 0.06));
      } else {
        // The tolerance is wider than elsewhere because the ring is thin and its pixels can blend
        // with the page.
        EXPECT_TRUE(tk::test::colorsClose(ringPixel(img), s.onSurfaceVariant, 0.2));
        EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, kCentre), pageSurfaceColorOf(s), 0.04));
      }
    }
}

TEST(Checkbox, BothWaysEaseOutOverTheWholeDuration) {
  // Inside the disc, clear of the ring and the mark.
  constexpr tk::Offset kDisc{30, 30};
  const ColorScheme& s = *pinnedTheme(Brightness::light)->colorScheme();
  const Color page = pageSurfaceColorOf(s);
  // 30 of 150 ms is 0.2 of the way, and the expected colour is taken from the curve at that point.
  const double eased = tk::curves::easeOut->transform(0.2);
  for (bool checking : {true, false}) {
    Owner o;
    o.value = !checking;
    Tester t({80, 80});
    t.pumpView(kitPage(boxOf(o)));
    o.value = checking;
    t.pumpView(kitPage(boxOf(o)));
    t.pump(tk::ms(30));  // a fifth of the 150 ms: the ease-out curve has already gone a good way
    // Unchecking falls by the same eased amount, so it too starts fast. Running the curve
    // backwards would give its value at 0.8 instead, a slow start.
    double c = checking ? eased : 1 - eased;
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), kDisc), Color::lerp(page, s.primary, c), 0.05))
        << checking;
  }
  // A reversal runs the whole duration again from where the mark stands.
  Owner o;
  Tester t({80, 80});
  // Checks for 75 ms, then turns back. If the way back took only the time already spent, it would
  // be over after 75 ms, but at 100 ms the disc is still tinted. At 160 ms, past the full 150, the
  // page colour is back.
  t.pumpView(kitPage(boxOf(o)));
  o.value = true;
  t.pumpView(kitPage(boxOf(o)));
  t.pump(tk::ms(75));
  o.value = false;
  t.pumpView(kitPage(boxOf(o)));
  t.pump(tk::ms(100));
  EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), kDisc), page, 0.01));
  t.pump(tk::ms(60));
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), kDisc), page, 0.01));
}
