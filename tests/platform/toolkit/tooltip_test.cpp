// The raw tooltip on the fake clock: what shows the tip and when, how long it stays, how it goes.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/overlay.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/tooltip.h"
#include "platform/toolkit/widgets/transitions.h"

#include <gtest/gtest.h>

namespace tk {
namespace {

using test::byText;
using test::Tester;

// A 40 x 40 target at (40, 40) with the tooltip "Tip" inside an overlay.
ViewPtr tipped(std::function<void(RawTooltip&)> configure) {
  auto target = mk<SizedBox>(40, 40, mk<ColoredBox>(colors::red, nullptr));
  auto tip = mk<RawTooltip>([](BuildContext&, Animation* fade) { return FadeTransition(fade, mk<Text>("Tip")); }, target);
  configure(*tip);
  auto placed = mk<Align>(Alignment::topLeft(), mk<Padding>(EdgeInsets::only(40, 40, 0, 0), tip));
  return mk<Overlay>(std::vector<OverlayEntryPtr>{std::make_shared<OverlayEntry>([placed](BuildContext&) { return placed; })});
}

TEST(RawTooltip, ShowsByItsTriggerForItsTimesAndGoesAfterItsDelays) {
  enum class Act { hover, longPress, tap };
  struct Case {
    const char* name;
    TooltipTriggerMode mode;
    Act act;
    int hoverDelayMs;
    int shownAfterMs;  // -1: never shows
    int staysMs;       // after the pointer leaves, or after a touch trigger
  };
  const Case cases[] = {
      {"hover shows at once", TooltipTriggerMode::longPress, Act::hover, 0, 0, 100},
      {"hover after its delay", TooltipTriggerMode::longPress, Act::hover, 300, 300, 100},
      {"a long press shows it for the touch time", TooltipTriggerMode::longPress, Act::longPress, 0, 0, 1500},
      {"a tap in tap mode", TooltipTriggerMode::tap, Act::tap, 0, 0, 1500},
      {"a tap in long-press mode shows nothing", TooltipTriggerMode::longPress, Act::tap, 0, -1, 0},
      {"manual: a long press shows nothing", TooltipTriggerMode::manual, Act::longPress, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tester t({300, 200});
    t.pumpView(tipped([&c](RawTooltip& r) {
      r.triggerMode = c.mode;
      r.hoverDelay = ms(c.hoverDelayMs);
    }));
    if (c.act == Act::hover) t.hover({60, 60});
    else if (c.act == Act::longPress) t.longPress(test::byType<SizedBox>());
    else t.tapAt({60, 60}, kPrimaryButton, PointerDeviceKind::touch);
    t.pump();
    if (c.shownAfterMs < 0) {
      t.pump(ms(2000));
      EXPECT_FALSE(t.exists(byText("Tip")));
      continue;
    }
    if (c.shownAfterMs > 0) {
      t.pump(ms(c.shownAfterMs - 20));
      EXPECT_FALSE(t.exists(byText("Tip")));
      t.pump(ms(40));
    }
    EXPECT_TRUE(t.exists(byText("Tip")));
    t.pump(ms(200));
    // Below the target by preference, centred across it.
    const Rect tip = t.globalRect(byText("Tip"));
    EXPECT_GE(tip.top, 88);
    EXPECT_NEAR(tip.center().dx, 60, 0.5);
    if (c.act == Act::hover) t.hover({250, 180});
    t.pump(ms(c.staysMs - 20));
    EXPECT_TRUE(t.exists(byText("Tip")));
    // Then it fades out over 75 ms and leaves the overlay.
    t.pump(ms(40));
    t.pump(ms(100));
    EXPECT_FALSE(t.exists(byText("Tip")));
  }
}

TEST(RawTooltip, APressDismissesItAtOnceAndLeavingBeforeTheHoverDelayShowsNothing) {
  Tester t({300, 200});
  t.pumpView(tipped([](RawTooltip& r) { r.hoverDelay = ms(300); }));
  t.hover({60, 60});
  t.pump(ms(200));
  t.hover({250, 180});
  t.pump(ms(500));
  EXPECT_FALSE(t.exists(byText("Tip")));
  t.hover({60, 60});
  t.pump(ms(400));
  ASSERT_TRUE(t.exists(byText("Tip")));
  t.tapAt({60, 60});
  t.pump();
  EXPECT_FALSE(t.exists(byText("Tip")));
}

TEST(RawTooltip, GoesAboveWhenBelowIsNotPreferred) {
  Tester t({300, 200});
  t.pumpView(tipped([](RawTooltip& r) { r.preferBelow = false; }));
  t.hover({60, 60});
  t.pumpAndSettle();
  EXPECT_LE(t.globalRect(byText("Tip")).bottom, 32);
}

TEST(RawTooltip, ANewCurveOnEachBuildKeepsTheShownTipFading) {
  Tester t({300, 200});
  auto withCurve = [] {
    return tipped([](RawTooltip& r) { r.curve = std::make_shared<Cubic>(0.4, 0.0, 0.2, 1.0); });
  };
  t.pumpView(withCurve());
  t.hover({60, 60});
  t.pump(ms(50));
  ASSERT_TRUE(t.exists(byText("Tip")));
  for (int i = 0; i < 4; ++i) {
    t.pumpView(withCurve());
    t.pump(ms(16));
  }
  EXPECT_TRUE(t.exists(byText("Tip")));
  t.hover({250, 180});
  t.pump(ms(120));
  t.pump(ms(100));
  EXPECT_FALSE(t.exists(byText("Tip")));
}

}  // namespace
}  // namespace tk

namespace tk {
namespace {

// Two 40 x 40 targets side by side, tips "A" and "B"; each change of `generation` builds the
// first afresh.
ViewPtr twoTips(ValueNotifier<int>* generation) {
  auto one = [](const QString& text) {
    auto target = mk<SizedBox>(40, 40, mk<ColoredBox>(colors::red, nullptr));
    auto tip = mk<RawTooltip>([text](BuildContext&, Animation* fade) { return FadeTransition(fade, mk<Text>("Tip " + text)); }, target);
    tip->dismissDelay = ms(100);
    tip->fadeOut = ms(75);
    return tip;
  };
  auto row = mk<ListenableBuilder>(generation, [generation, one](BuildContext&, const ViewPtr&) -> ViewPtr {
    return mk<Row>(Views{keyed(valueKey(generation->value()), one("A")), one("B")});
  });
  auto placed = mk<Align>(Alignment::topLeft(), mk<Padding>(EdgeInsets::only(40, 40, 0, 0), row));
  return mk<Overlay>(std::vector<OverlayEntryPtr>{std::make_shared<OverlayEntry>([placed](BuildContext&) { return placed; })});
}

// Never two tips at once: moving from one target to the next takes the first away at once. A
// press takes a tip away and keeps it away while the pointer stays on its child, also when the
// child is built afresh under the still pointer; moving on shows tips again.
TEST(RawTooltip, OneTipAtATimeAndAPressKeepsItAwayUntilThePointerMoves) {
  ValueNotifier<int> generation{0};  // outlives the tester
  Tester t({300, 200});
  t.pumpView(twoTips(&generation));
  t.hover({60, 60});
  t.pump(ms(200));
  ASSERT_TRUE(t.exists(byText("Tip A")));
  t.hover({100, 60});
  t.pump(ms(16));
  EXPECT_TRUE(t.exists(byText("Tip B")));
  EXPECT_FALSE(t.exists(byText("Tip A"))) << "two tips drawn at once";
  t.pump(ms(300));

  t.tapAt({100, 60});
  t.pump(ms(300));
  EXPECT_FALSE(t.exists(byText("Tip B")));
  t.hover({102, 62});
  t.pump(ms(300));
  EXPECT_FALSE(t.exists(byText("Tip B"))) << "back while the pointer stays on the pressed child";

  t.hover({60, 60});
  t.pump(ms(300));
  ASSERT_TRUE(t.exists(byText("Tip A")));
  t.tapAt({60, 60});
  generation.setValue(1);  // the page under the pointer changed
  t.pump();
  t.pump(ms(300));
  EXPECT_FALSE(t.exists(byText("Tip A"))) << "a fresh child under the still pointer shows its tip";
  t.hover({62, 61});
  t.pump(ms(300));
  EXPECT_TRUE(t.exists(byText("Tip A")));
}

}  // namespace
}  // namespace tk
