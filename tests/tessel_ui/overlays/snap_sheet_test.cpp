// The snap sheet's route on the headless tester: the entrance on its spring, resting at the detents,
// drags and flings, the barrier (its label, its tap, its alpha over another sheet), the cover of a
// sheet below, the scroll hand-over with a list inside, the keyboard, and pictures of each detent.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/sheet_shapes.h"
#include "platform/toolkit/widgets/scrollbar.h"
#include "tessel_ui/controls/scrollbar.h"
#include "tessel_ui/overlays/snap_sheet.h"
#include "tessel_ui/shell/deferred_push.h"
#include "tessel_ui/theme/builders.h"
#include "tessel_ui/shell/scaffold.h"
#include "tessel_ui/surfaces/press_surface.h"
#include "tessel_ui/surfaces/surface.h"

#include "tests/tessel_ui/support/popup_harness.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using testing::appAround;
using testing::galleryDir;
using testing::pinnedTheme;
using tk::test::byKey;
using tk::test::byText;
using tk::test::Tester;

// The two keys are what the tests reach through: nav gives the navigator state to push and pop on,
// page gives a context below it. Both are made once per Page, so calling view() again yields a
// view under the same key.
struct Page {
  std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> nav = tk::globalKey<tk::NavigatorState>("nav");
  std::shared_ptr<tk::GlobalKeyBase> page = tk::globalKey<tk::StateBase>("page");
  tk::ViewPtr view() const { return tk::keyed(page, tk::mk<tk::ColoredBox>(Color(1, 0.85, 0.75, 0.55), tk::SizedBox::expand())); }
  // Dereferences the key's context, so it needs the page to be mounted: call it after pumpView.
  tk::BuildContext& ctx() const { return *page->currentContext(); }
};

// Alpha comes first in Color, so this is black at 0.4. The barrier test multiplies this alpha to
// get what a second sheet should show.
const Color kScrim(0.4, 0, 0, 0);

// A plain block filling the sheet.
SnapSheetRoute::Builder blockContent(QString key = "content") {
  // The key is captured by value because the route runs the builder long after blockContent has
  // returned.
  return [key](tk::BuildContext&, tk::ScrollController*) -> tk::ViewPtr {
    return tk::keyed(tk::valueKey(key), tk::mk<tk::ColoredBox>(Color(1, 0.2, 0.5, 0.9), tk::SizedBox::expand()));
  };
}

// Detents and content fitting stay at the route's defaults. On the 800 tall tester the tests count
// on stops of 450 and 720, so the sheet's top rests at 350 or at 80.
std::shared_ptr<SnapSheetRoute> sheetRoute(SnapSheetRoute::Builder b = blockContent(), Color scrim = kScrim) {
  return std::make_shared<SnapSheetRoute>("Close", std::move(b), scrim);
}

// The rectangle is in screen coordinates, after the floating sheet's scale. A sheet 400 wide in
// layout therefore measures 384 here while it floats.
tk::Rect content(Tester& t, QString key = "content") { return t.globalRect(byKey(tk::valueKey(key))); }

// Holds still before lifting the finger, so that the release has no velocity.
void slowDrag(Tester& t, tk::Offset from, tk::Offset by) {
  // Each target is computed from the start point rather than added to the last one, so the finger
  // ends exactly at from + by. Nothing is settled after the release; the callers pump until the
  // sheet rests.
  auto g = t.startGesture(from, tk::PointerDeviceKind::touch);
  for (int i = 1; i <= 10; ++i) {
    g.moveTo(from + by * (i / 10.0));
    t.pump(tk::ms(16));
  }
  t.pump(tk::ms(300));
  g.up();
}

TEST(SnapSheetRoute, OpensOnItsSpringAndRestsFloatingAtTheSmallestDetent) {
  Page p;
  Tester t({400, 800});
  t.pumpView(appAround(p.view(), p.nav));
  auto route = sheetRoute();
  auto result = p.nav->currentState()->push(route);
  t.pump();
  t.pump(tk::ms(16));
  EXPECT_GT(content(t).top, 700);  // just starting from below
  t.pump(tk::ms(250));
  const double mid = content(t).top;
  // At 450 less than 100 of the 450 between the screen's bottom edge and the resting top at 350 is
  // left, under a quarter of the way.
  EXPECT_LT(mid, 450);  // critically damped: most of the way after a quarter second
  t.pumpAndSettle();
  // Floating: 16 narrower, centred, 8 above the bottom; the smallest detent is 450 tall.
  const tk::Rect r = content(t);
  // The scale is 1 − 16 / 400 = 0.96, which leaves 8 on either side. The top stays at 800 − 450 =
  // 350, as if docked. Scaling 450 gives 432, which is 10 short of the 442 between 350 and 792;
  // the model's slack of (18 − 8) / 0.96, about 10.42 before scaling, makes up the difference.
  EXPECT_NEAR(r.left, 8, 1e-6);
  EXPECT_NEAR(r.right, 392, 1e-6);
  EXPECT_NEAR(r.top, 350, 1e-6);
  EXPECT_NEAR(r.top + (450 - 8), 792, 1e-6);
  EXPECT_EQ(p.nav->currentState()->history().size(), 2u);
  // The result of the push completes when the sheet leaves, so it has to be pending while the
  // sheet rests.
  EXPECT_FALSE(result.isDone());
}

TEST(SnapSheetRoute, ReducedMotionShowsTheFinalPictureAtOnce) {
  Page p;
  Tester t({400, 800});
  t.setDisableAnimations(true);
  t.pumpView(appAround(p.view(), p.nav));
  p.nav->currentState()->push(sheetRoute());
  // A few short frames instead of pumpAndSettle, which would also wait out a running spring and so
  // could not tell the two apart. After these 48 ms a sprung entrance would still be well below
  // 350.
  t.pump();
  t.pump(tk::ms(16));
  t.pump(tk::ms(16));
  t.pump(tk::ms(16));
  EXPECT_NEAR(content(t).top, 350, 1e-6);
}

TEST(SnapSheetRoute, DragsBetweenDetentsFlingsAndCloses) {
  // Slow releases are decided by position alone. Upwards the middle between the stops is (450 +
  // 720) / 2 = 585: dragging 200 passes it, dragging 60 does not. Downwards 400 of 450 leaves far
  // less than half of the sheet showing, so it closes. The fling of 200 down leaves more than
  // half, so there it is the velocity that closes it.
  struct Case {
    const char* name;
    double dy;
    bool slow;
    double top;  // of the content afterwards; < 0: closed
  };
  const Case cases[] = {
      {"slow drag up past the middle rests at the tall detent", -200, true, 800 - 720},
      {"slow drag up a little falls back", -60, true, 350},
      {"fling up opens", -150, false, 800 - 720},
      {"fling down closes", 200, false, -1},
      {"slow drag most of the way down closes", 400, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    Tester t({400, 800});
    t.pumpView(appAround(p.view(), p.nav));
    auto result = p.nav->currentState()->push(sheetRoute());
    t.pumpAndSettle();
    // Inside the sheet at its smallest stop, which spans 350 to 792, so the drag starts on the
    // content and not on the barrier.
    const tk::Offset from{200, 500};
    if (c.slow) slowDrag(t, from, {0, c.dy});
    else t.dragFrom(from, {0, c.dy});
    t.pumpAndSettle();
    // Closing has to show in three places: the push result completes, the content is unmounted and
    // the history is back to the page alone.
    if (c.top < 0) {
      EXPECT_TRUE(result.isDone());
      EXPECT_FALSE(t.exists(byKey(tk::valueKey("content"))));
      EXPECT_EQ(p.nav->currentState()->history().size(), 1u);
    } else {
      EXPECT_FALSE(result.isDone());
      EXPECT_NEAR(content(t).top, c.top, 0.5);
    }
  }
}

TEST(SnapSheetRoute, BarrierIsLabelledCloseDismissesAndFadesOverAnotherSheet) {
  // The transparent round checks that a barrier with nothing to paint still carries its label and
  // still closes the sheet on a tap.
  for (bool transparent : {false, true}) {
    SCOPED_TRACE(transparent);
    Page p;
    Tester t({400, 800});
    t.pumpView(appAround(p.view(), p.nav));
    auto first = sheetRoute(blockContent(), transparent ? Color(0, 0, 0, 0) : kScrim);
    auto result = p.nav->currentState()->push(first);
    t.pumpAndSettle();
    EXPECT_TRUE(t.dumpSemanticsTree().contains("Close"));
    if (!transparent) {
      auto second = sheetRoute(blockContent("second"));
      p.nav->currentState()->push(second);
      t.pumpAndSettle();
      ASSERT_TRUE(second->barrierColor);
      // The sheet on top takes 0.6 of its own scrim because another sheet lies below: 0.4 * 0.6 =
      // 0.24.
      EXPECT_NEAR(second->barrierColor->a, kScrim.a * 0.6, 1e-6);
      EXPECT_EQ(second->previousSheet(), first.get());
      // A point 20 from the top is above even the tall stop, whose top is at 80, so the tap meets
      // the barrier. It closes the upper sheet; the first one needs the tap further down.
      t.tapAt({200, 20});
      t.pumpAndSettle();
      EXPECT_FALSE(t.exists(byKey(tk::valueKey("second"))));
      EXPECT_DOUBLE_EQ(first->coverReach.value(), 0);
    }
    t.tapAt({200, 20});
    t.pumpAndSettle();
    EXPECT_TRUE(result.isDone());
    EXPECT_FALSE(t.exists(byKey(tk::valueKey("content"))));
  }
}

TEST(SnapSheetRoute, ASheetCoveredByAnOpenSheetShrinksAndRises) {
  Page p;
  Tester t({400, 800});
  t.pumpView(appAround(p.view(), p.nav));
  auto first = sheetRoute();
  p.nav->currentState()->push(first);
  t.pumpAndSettle();
  // The stops are 720 − 450 = 270 apart, so 300 carries the sheet all the way and the release
  // settles it at the tall one.
  slowDrag(t, {200, 500}, {0, -300});  // open the first
  t.pumpAndSettle();
  const tk::Rect open = content(t);
  EXPECT_NEAR(open.width(), 400, 1e-6);
  auto second = sheetRoute(blockContent("second"));
  p.nav->currentState()->push(second);
  t.pumpAndSettle();
  slowDrag(t, {200, 500}, {0, -300});  // open the second
  t.pumpAndSettle();
  // The cover follows how far the upper sheet is open, and at its tallest stop that is 1. The
  // sheet below then measures 400 * 0.9204 = 368.16 wide and its top moves from 80 to 70.
  EXPECT_DOUBLE_EQ(first->coverReach.value(), 1);
  const tk::Rect covered = content(t);
  EXPECT_NEAR(covered.width(), 400 * (1 - 0.0796), 1e-6);
  EXPECT_NEAR(covered.top, open.top - 10, 1e-6);
  // A page over the first resets what it is covered by.
  p.nav->currentState()->pop();
  t.pumpAndSettle();
  p.nav->currentState()->push(std::make_shared<tk::PageRouteBuilder>([](tk::BuildContext&, tk::Animation*, tk::Animation*) {
    return tk::mk<tk::ColoredBox>(Color(1, 1, 1, 1), tk::SizedBox::expand());
  }));
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(first->coverReach.value(), 0);
}

TEST(SnapSheetRoute, ListInsideGrowsTheSheetFirstAndTheRestScrolls) {
  Page p;
  Tester t({400, 800});
  t.pumpView(appAround(p.view(), p.nav));
  // Filled in by the builder, since the controller belongs to the sheet and is not made by the
  // test. It has to be non-null before the offsets are read.
  tk::ScrollController* controller = nullptr;
  auto list = [&controller](tk::BuildContext&, tk::ScrollController* c) -> tk::ViewPtr {
    controller = c;
    return tk::ListView::builder(
        100, [](tk::BuildContext&, int i) -> tk::ViewPtr { return tk::mk<tk::SizedBox>(tk::kInfinity, 50, tk::mk<tk::Text>(QString("Row %1").arg(i))); },
        50.0, c);
  };
  p.nav->currentState()->push(sheetRoute(list));
  t.pumpAndSettle();
  ASSERT_TRUE(controller);
  // Up by more than the distance to the tall stop (270 at the sheet's scale): the sheet opens and
  // the list takes the rest of the same drag.
  slowDrag(t, {200, 600}, {0, -400});
  t.pumpAndSettle();
  // The open sheet is docked at scale 1 with its top at 80, so the first row sits at 80 less the
  // scroll offset. Of the 400 dragged, 270 grow the sheet and roughly 130 are left for the list,
  // hence an offset above 100.
  EXPECT_NEAR(t.globalRect(byText("Row 0")).top, 80 - controller->offset(), 1);
  EXPECT_GT(controller->offset(), 100);
  // Down inside the scrolled list scrolls it back; the sheet stays open.
  const double scrolled = controller->offset();
  // The drag goes 100 further than the list can scroll back. That rest must not pull the sheet
  // down, because the drag began inside a scrolled list: the first row ends at 80 and not lower.
  slowDrag(t, {200, 300}, {0, scrolled + 100});
  t.pumpAndSettle();
  EXPECT_NEAR(controller->offset(), 0, 1e-6);
  EXPECT_NEAR(t.globalRect(byText("Row 0")).top, 80, 1);
  // The next downward drag starts at the top: it moves the sheet.
  slowDrag(t, {200, 300}, {0, 200});
  t.pumpAndSettle();
  EXPECT_NEAR(t.globalRect(byText("Row 0")).top, 350, 1);
}

// Notes the velocity each fling of the list starts with.
struct FlingRecorder : tk::ScrollPhysics {
  // Shared, because clone() copies the struct: whichever copy of the physics is asked for a
  // simulation, the velocity lands in the vector the test reads.
  std::shared_ptr<std::vector<double>> flings = std::make_shared<std::vector<double>>();
  tk::SimulationPtr createBallisticSimulation(const tk::ScrollPosition& p, double v) const override {
    // A simulation can also be asked for at zero velocity, which is no fling. Counting those would
    // upset the exact sizes asserted after each flick.
    if (v != 0) flings->push_back(v);
    return tk::ScrollPhysics::createBallisticSimulation(p, v);
  }
  std::shared_ptr<tk::ScrollPhysics> clone() const override { return std::make_shared<FlingRecorder>(*this); }
};

TEST(SnapSheetRoute, AListFlungAfterTheSheetGrewFlingsAtTheListsScale) {
  Page p;
  Tester t({400, 800});
  t.pumpView(appAround(p.view(), p.nav));
  auto recorder = std::make_shared<FlingRecorder>();
  auto list = [recorder](tk::BuildContext&, tk::ScrollController* c) -> tk::ViewPtr {
    auto v = tk::ListView::builder(
        100, [](tk::BuildContext&, int i) -> tk::ViewPtr { return tk::mk<tk::SizedBox>(tk::kInfinity, 50, tk::mk<tk::Text>(QString("Row %1").arg(i))); },
        50.0, c);
    v->physics = recorder;
    return v;
  };
  p.nav->currentState()->push(sheetRoute(list));
  t.pumpAndSettle();
  // A slow stretch (on the floating sheet it grows the sheet open), then a fast flick.
  auto flick = [&t](tk::Offset from) {
    auto g = t.startGesture(from, tk::PointerDeviceKind::touch);
    tk::Offset at = from;
    for (int i = 0; i < 10; ++i) {
      at = at + tk::Offset(0, -30);
      g.moveTo(at);
      t.pump(tk::ms(16));
    }
    for (int i = 0; i < 10; ++i) {
      at = at + tk::Offset(0, -20);
      g.moveTo(at);
      t.pump(tk::ms(10));
    }
    g.up();
    t.pumpAndSettle();
  };
  flick({200, 700});
  ASSERT_EQ(recorder->flings->size(), 1u);
  // In the open sheet the touch starts at the list's own scale.
  flick({200, 700});
  ASSERT_EQ(recorder->flings->size(), 2u);
  const double grown = (*recorder->flings)[0], plain = (*recorder->flings)[1];
  EXPECT_GT(plain, 500);
  // The touch began on the floating sheet, narrower by 16 of 400.
  EXPECT_NEAR(grown / plain, 1 - 16 / 400.0, 0.005);
}

TEST(SnapSheetRoute, PressingAButtonInTheListLeavesTheSheetAtItsStop) {
  Page p;
  Tester t({400, 800});
  t.pumpView(appAround(p.view(), p.nav));
  int pressed = 0;
  auto list = [&pressed](tk::BuildContext&, tk::ScrollController* c) -> tk::ViewPtr {
    return tk::ListView::builder(
        100,
        [&pressed](tk::BuildContext&, int i) -> tk::ViewPtr {
          auto row = tk::mk<PressSurface>(tk::mk<tk::SizedBox>(tk::kInfinity, 50, tk::mk<tk::Text>(QString("Row %1").arg(i))));
          row->look = PressLook::tint;
          row->onPressed = [&pressed] { ++pressed; };
          return row;
        },
        50.0, c);
  };
  p.nav->currentState()->push(sheetRoute(list));
  t.pumpAndSettle();
  const double top = t.globalRect(byText("Row 0")).top;
  // The finger holds still for 200 ms and lifts. The press must reach the row once, and the touch
  // alone must not nudge the sheet off its stop.
  auto g = t.startGesture(t.center(byText("Row 1")), tk::PointerDeviceKind::touch);
  t.pump(tk::ms(200));
  g.up();
  t.pumpAndSettle();
  EXPECT_EQ(pressed, 1);
  EXPECT_NEAR(t.globalRect(byText("Row 0")).top, top, 0.5);
  // The wheel over the list at its top still moves the sheet, not the list.
  t.scroll(t.center(byText("Row 1")), {0, 40});
  t.pumpAndSettle();
  // 80 is the top of the tall stop with the list at offset 0. Had the list taken any of the wheel,
  // the first row would be above it.
  EXPECT_NEAR(t.globalRect(byText("Row 0")).top, 80, 0.5);
}

TEST(SnapSheetRoute, TheScrollbarShowsOnlyWhileTheSheetIsOpenAtItsTop) {
  Page p;
  Tester t({400, 800});
  t.pumpView(appAround(p.view(), p.nav));
  auto list = [](tk::BuildContext&, tk::ScrollController* c) -> tk::ViewPtr {
    auto rows = tk::ListView::builder(
        100, [](tk::BuildContext&, int i) -> tk::ViewPtr { return tk::mk<tk::SizedBox>(tk::kInfinity, 50, tk::mk<tk::Text>(QString("Row %1").arg(i))); },
        50.0, c);
    auto bar = tk::mk<Scrollbar>(c, rows);
    // Asks for a thumb without any scrolling, so the alpha read below depends on the sheet and not
    // on recent movement of the list.
    bar->thumbVisible = true;
    return bar;
  };
  p.nav->currentState()->push(sheetRoute(list));
  t.pumpAndSettle();
  // The thumb's alpha as the kit scrollbar paints it.
  auto thumbAlpha = [&t] {
    auto raws = t.elements(tk::test::byPredicate(
        [](tk::Element* e) { return dynamic_cast<const tk::RawScrollbar*>(&e->view()) != nullptr; }, "raw bar"));
    // −1 stands for no scrollbar in the tree, which keeps it apart from a bar that is there with a
    // fully transparent thumb. The static cast relies on the predicate above having checked the
    // type.
    return raws.empty() ? -1.0 : static_cast<const tk::RawScrollbar&>(raws.front()->view()).thumbColor.a;
  };
  EXPECT_DOUBLE_EQ(thumbAlpha(), 0);  // resting below the top stop
  slowDrag(t, {200, 600}, {0, -300});
  t.pump(tk::ms(16));
  t.pumpAndSettle();
  EXPECT_GT(thumbAlpha(), 0.2);  // open: shown over 250 ms
}

TEST(SnapSheetRoute, AReversedListKeepsItsContentAgainstTheSheetsTopWhileTheSheetGrows) {
  Page p;
  Tester t({400, 800});
  t.pumpView(appAround(p.view(), p.nav));
  tk::ScrollController* controller = nullptr;
  auto chat = [&controller](tk::BuildContext&, tk::ScrollController* c) -> tk::ViewPtr {
    controller = c;
    auto list = tk::ListView::builder(
        100, [](tk::BuildContext&, int i) -> tk::ViewPtr { return tk::mk<tk::SizedBox>(tk::kInfinity, 50, tk::mk<tk::Text>(QString("Row %1").arg(i))); },
        50.0, c);
    // Reversed, the list counts its offset from the bottom. At a constant offset a viewport
    // growing by 270 would uncover rows at the top and push the visible ones 270 down from its
    // upper edge. Keeping them in place means keeping the distance to the far end of the scroll
    // range instead.
    list->reverse = true;
    // A strip outside the list, so that a drag on it moves the sheet and leaves the list's own
    // offset to the code under test.
    auto strip = tk::keyed(tk::valueKey("strip"), tk::mk<tk::ColoredBox>(Color(1, 0.3, 0.3, 0.3), tk::mk<tk::SizedBox>(tk::kInfinity, 40)));
    return tk::mk<tk::Column>(tk::Views{strip, tk::Expanded(tk::keyed(tk::valueKey("list"), list))});
  };
  p.nav->currentState()->push(sheetRoute(chat));
  t.pumpAndSettle();
  ASSERT_TRUE(controller);
  // Row 99 is at the top end of the range. Stopping 200 short of it hides four rows of 50, 99 to
  // 96, which puts row 95 right at the list's upper edge. Its distance is then near 0, so the
  // change of scale from 0.96 to 1 does not disturb the comparison.
  controller->jumpTo(controller->position().maxScrollExtent() - 200);
  t.pump();
  const double before = t.globalRect(byText("Row 95")).top - t.globalRect(byKey(tk::valueKey("list"))).top;
  slowDrag(t, t.center(byKey(tk::valueKey("strip"))), {0, -300});
  t.pumpAndSettle();
  EXPECT_NEAR(t.globalRect(byKey(tk::valueKey("list"))).top, 80 + 40, 0.5);  // the sheet is open
  const double after = t.globalRect(byText("Row 95")).top - t.globalRect(byKey(tk::valueKey("list"))).top;
  EXPECT_NEAR(after, before, 0.5);
}

TEST(SnapSheetRoute, WheelStepsBetweenStopsOncePerRun) {
  Page p;
  Tester t({400, 800});
  t.pumpView(appAround(p.view(), p.nav));
  p.nav->currentState()->push(sheetRoute());
  t.pumpAndSettle();
  // A positive wheel delta steps to the taller stop, a negative one to the smaller.
  t.scroll({200, 500}, {0, 40});
  t.pump(tk::ms(300));
  t.scroll({200, 500}, {0, -40});  // in the same run: ignored
  t.pumpAndSettle();
  EXPECT_NEAR(content(t).top, 80, 0.5);
  // The pause ends the run, so the next event counts as a new one and may step back from 80 to
  // 350.
  t.pump(tk::ms(600));
  t.scroll({200, 300}, {0, -40});
  t.pumpAndSettle();
  EXPECT_NEAR(content(t).top, 350, 0.5);
}

TEST(SnapSheetRoute, KeyboardDocksTheSheetAndTheContentSeesNoInset) {
  Page p;
  Tester t({400, 800});
  // Starts at a value no inset has, so the check for 0 fails if the builder has not run.
  double insetSeen = -1;
  auto probe = [&insetSeen](tk::BuildContext& ctx, tk::ScrollController*) -> tk::ViewPtr {
    insetSeen = tk::MediaQuery::of(ctx).viewInsets.bottom;
    return tk::keyed(tk::valueKey("content"), tk::mk<tk::ColoredBox>(Color(1, 0.2, 0.5, 0.9), tk::SizedBox::expand()));
  };
  auto keyboard = [&](double k, tk::ViewPtr child) {
    tk::MediaQueryData d;
    d.size = {400, 800};
    d.viewInsets.bottom = k;
    return tk::mk<tk::MediaQuery>(d, child);
  };
  t.pumpView(keyboard(0, appAround(p.view(), p.nav)));
  p.nav->currentState()->push(sheetRoute(probe));
  t.pumpAndSettle();
  // The whole tree is pumped anew, but under the same navigator key, so the navigator keeps its
  // state and the open sheet stays while the inset changes to 300.
  t.pumpView(keyboard(300, appAround(p.view(), p.nav)));
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(insetSeen, 0);
  const tk::Rect r = content(t);
  EXPECT_NEAR(r.width(), 400, 1e-6);         // docked: full width
  // The height stays 450 and the sheet is lifted by the keyboard, so its top is at 50. The content
  // sees an inset of 0 because the sheet has already made room for it.
  EXPECT_NEAR(r.top, 800 - 300 - 450, 1e-6);  // riding on the keyboard
}

TEST(SnapSheetScopes, OverhangAndCornersOutsideAndInsideASheet) {
  Page p;
  Tester t({400, 800});
  // Both flags start opposite to what is expected, so a builder that never runs cannot pass.
  bool fillsOutside = true, fillsInside = false;
  std::optional<tk::BorderRadius> corners;
  auto probe = [&](tk::BuildContext& ctx, tk::ScrollController*) -> tk::ViewPtr {
    fillsInside = SheetOverhangScope::fillsDetentOf(ctx);
    corners = SheetCornersScope::maybeOf(ctx);
    return tk::mk<tk::SizedBox>(tk::kInfinity, tk::kInfinity);
  };
  auto outside = tk::mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
    fillsOutside = SheetOverhangScope::fillsDetentOf(ctx);
    return p.view();
  });
  t.pumpView(appAround(outside, p.nav));
  EXPECT_FALSE(fillsOutside);
  p.nav->currentState()->push(sheetRoute(probe));
  t.pumpAndSettle();
  EXPECT_TRUE(fillsInside);
  ASSERT_TRUE(corners);
  // 28 at the bottom too is the floating card's shape; docked on a square display the bottom
  // corners would be 0.
  EXPECT_DOUBLE_EQ(corners->topLeft.x, 28);
  EXPECT_DOUBLE_EQ(corners->bottomLeft.x, 28);  // floating at the smallest detent
}

// A scaffold page in a snap sheet whose pages fill the detent hands its body the sheet's whole
// height; in a sheet that fits its content, the body takes the height it asks for.
TEST(SnapSheetRoute, APageFillsTheDetentOrSizesToItsContent) {
  for (const bool fitsContent : {false, true}) {
    SCOPED_TRACE(fitsContent ? "fits its content" : "fills the detent");
    Page p;
    Tester t({400, 800});
    t.pumpView(appAround(p.view(), p.nav));
    auto page = [](tk::BuildContext&, tk::ScrollController*) -> tk::ViewPtr {
      auto body = tk::keyed(tk::valueKey("body"), tk::mk<tk::ColoredBox>(Color(1, 0.2, 0.5, 0.9), tk::mk<tk::SizedBox>(-1, 60)));
      return tk::keyed(tk::valueKey("page"), tk::mk<TesselScaffold>(body));
    };
    p.nav->currentState()->push(std::make_shared<SnapSheetRoute>("Close", page, kScrim, std::vector<double>{0.5625, 0.9}, fitsContent));
    t.pumpAndSettle();
    const tk::Rect shown = t.globalRect(byKey(tk::valueKey("page")));
    const tk::Rect body = t.globalRect(byKey(tk::valueKey("body")));
    const double scale = shown.width() / 400;  // the sheet floats a little smaller at its smallest detent
    // Holds in both rounds: content shorter than the smallest detent does not shrink the sheet
    // below it. It also makes sure that a body of 60 and a body that fills the page are far apart.
    ASSERT_GT(shown.height(), 400);
    // Measured on screen, the fitted body is 60 * 0.96 = 57.6 tall.
    EXPECT_NEAR(body.height(), fitsContent ? 60 * scale : shown.height(), 1e-6);
    EXPECT_NEAR(body.top, shown.top, 1e-6);
  }
}

// A scaffold inside a sheet shows the sheet's page colour even when the app gives scaffolds another.
TEST(SnapSheetRoute, AScaffoldInsideTakesTheSheetsPageColour) {
  Page p;
  Tester t({400, 800});
  ThemeDataOptions custom;
  custom.brightness = Brightness::light;
  custom.scaffoldBackgroundColor = Color(1, 0.9, 0.1, 0.1);
  const ThemeDataPtr theme = ThemeData::create(custom);
  // The app is put together by hand so that it runs under the custom theme, with its navigator
  // under the key that Page reads.
  auto nav = tk::mk<tk::Navigator>();
  nav->onGenerateRoute = [&p](const tk::RouteSettings& s) -> tk::RoutePtr {
    return std::make_shared<tk::PageRouteBuilder>([&p](tk::BuildContext&, tk::Animation*, tk::Animation*) { return p.view(); }, s);
  };
  auto app = tk::mk<Theme>(theme, tk::keyed(p.nav, nav));
  t.pumpView(testing::withLabels(app));
  auto page = [](tk::BuildContext&, tk::ScrollController*) -> tk::ViewPtr {
    return tk::keyed(tk::valueKey("page"), tk::mk<TesselScaffold>(tk::mk<tk::SizedBox>(-1, 60)));
  };
  p.nav->currentState()->push(sheetRoute(page));
  t.pumpAndSettle();
  const tk::Rect shown = t.globalRect(byKey(tk::valueKey("page")));
  const Color sheet = surfaceLevelColorOf(SurfaceLevel::page, *elevatedTheme(theme)->colorScheme());
  // The pixel is 40 above the page's bottom, well clear of the 60 tall body at its top, so it
  // shows the scaffold's own background. The app's strong red would be far outside the tolerance.
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {shown.center().dx, shown.bottom - 40}), sheet, 0.02));
}

// The push waits for the sheet's first frame and then already shows one frame of progress; a hold
// inside the sheet does not keep it waiting.
TEST(SnapSheetRoute, ThePushStartsAfterTheFirstFrameAndHoldsDoNotDelayIt) {
  Page p;
  Tester t({400, 800});
  t.pumpView(appAround(p.view(), p.nav));
  auto route = sheetRoute([](tk::BuildContext&, tk::ScrollController*) -> tk::ViewPtr {
    return tk::mk<ArrivalHold>(false, tk::mk<tk::ColoredBox>(Color(1, 0.2, 0.5, 0.9), tk::SizedBox::expand()));
  });
  p.nav->currentState()->push(route);
  t.pump(tk::ms(16));
  EXPECT_EQ(route->animation()->value(), 0);  // the sheet's first frame, still at the start
  EXPECT_FALSE(route->takesHolds());
  const double frame = tk::seconds(frameIntervalOf(p.ctx()));
  t.pump(tk::ms(16));
  // Target 1, damping ratio 1, starting 1 below the target and at rest, so x(0) is 0 as in the
  // first frame. Reading it at one frame interval gives the progress the second frame must already
  // show.
  const SheetSpring spring(1, 1, -1, 0, tk::Tolerance{0.001, 0.001, 0.02});
  EXPECT_NEAR(route->animation()->value(), spring.x(frame), 2e-4);
  t.pumpAndSettle();
  // Exact equality works because the spring gives the target itself once it is done, not a value
  // close to it.
  EXPECT_EQ(route->animation()->value(), 1);
}

TEST(SnapSheetPictures, EachDetentLightAndDark) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    Page p;
    Tester t({400, 800});
    t.pumpView(appAround(p.view(), p.nav, b));
    auto sheetText = [](tk::BuildContext&, tk::ScrollController*) -> tk::ViewPtr {
      return tk::mk<tk::Padding>(tk::EdgeInsets::all(24), tk::mk<tk::Text>("Proxy groups"));
    };
    p.nav->currentState()->push(sheetRoute(sheetText));
    t.pumpAndSettle();
    const QString name = b == Brightness::dark ? "dark" : "light";
    QImage small = t.renderToImage();
    small.save(galleryDir() + "/snap-sheet-small-" + name + ".png");
    const Color surface = surfaceLevelColorOf(SurfaceLevel::page, *pinnedTheme(b)->elevatedColorScheme());
    // The sheet's surface inside, the page under the scrim beside it.
    EXPECT_GT(tk::test::fractionMatching(small, tk::Rect::fromLTWH(40, 500, 320, 200), surface, 0.03), 0.95);
    EXPECT_LT(tk::test::fractionMatching(small, tk::Rect::fromLTWH(0, 500, 6, 200), surface, 0.03), 0.05);
    EXPECT_LT(tk::test::fractionMatching(small, tk::Rect::fromLTWH(40, 100, 320, 200), surface, 0.03), 0.05);
    slowDrag(t, {200, 500}, {0, -300});
    t.pumpAndSettle();
    QImage tall = t.renderToImage();
    tall.save(galleryDir() + "/snap-sheet-tall-" + name + ".png");
    // The open sheet spans the full width, so the area does too. It starts 40 below the top at 80,
    // past the corners' radius of 28, and the 5% left over allows for the text that may reach into
    // it.
    EXPECT_GT(tk::test::fractionMatching(tall, tk::Rect::fromLTWH(0, 120, 400, 600), surface, 0.03), 0.95);
  }
}

}  // namespace
}  // namespace tessel
