// Modal side sheets: widths, the slide in and out, the barrier and its semantics, the colours.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/physical_model.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/pop_scope.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/overlays/side_sheet.h"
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

struct Page {
  std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> nav = tk::globalKey<tk::NavigatorState>("nav");
  std::shared_ptr<tk::GlobalKeyBase> page = tk::globalKey<tk::StateBase>("page");
  tk::ViewPtr view() const { return tk::keyed(page, tk::mk<tk::ColoredBox>(Color(1, 0.9, 0.8, 0.3), tk::SizedBox::expand())); }
};

tk::ViewPtr sheetContent(tk::BuildContext&) {
  return tk::keyed(tk::valueKey("content"), tk::mk<tk::Text>("Rule editor"));
}

tk::Rect sheetRect(Tester& t) {
  return t.globalRect(tk::test::ancestor(byKey(tk::valueKey("content")), tk::test::byType<tk::PhysicalShape>()));
}

TEST(SideSheetWidth, FortyPercentWithinLimitsAndNeverWiderThanTheWindow) {
  struct Case {
    double window, width;
  };
  for (Case c : {Case{800, 360}, Case{1200, 480}, Case{2000, 560}, Case{900, 360}, Case{1400, 560}})
    EXPECT_DOUBLE_EQ(sideSheetWidthFor(c.window), c.width) << c.window;
  for (Case c : {Case{300, 300}, Case{1200, 480}}) {
    Page p;
    Tester t({c.window, 500});
    t.pumpView(appAround(p.view(), p.nav));
    showModalSideSheet(*p.page->currentContext(), sheetContent, Color(0.3, 0, 0, 0));
    t.pumpAndSettle();
    tk::Rect r = sheetRect(t);
    EXPECT_DOUBLE_EQ(r.width(), c.width);
    EXPECT_DOUBLE_EQ(r.right, c.window);
    EXPECT_DOUBLE_EQ(r.height(), 500);
  }
}

TEST(SideSheetRoute, SlidesInFromTheRightAndOutFasterAndDismissesOnTheBarrier) {
  for (bool transparent : {false, true}) {
    SCOPED_TRACE(transparent);
    Page p;
    Tester t({1200, 600});
    t.pumpView(appAround(p.view(), p.nav));
    auto result = showModalSideSheet(*p.page->currentContext(), sheetContent,
                                     transparent ? Color(0, 0, 0, 0) : Color(0.4, 0, 0, 0));
    t.pump();
    EXPECT_DOUBLE_EQ(sheetRect(t).left, 1200);  // just outside the right edge
    t.pump(tk::ms(150));
    const double mid = sheetRect(t).left;
    EXPECT_LT(mid, 1200 - 480 * 0.5);  // decelerating: more than half way at half the time
    t.pump(tk::ms(150));
    t.pump();
    EXPECT_DOUBLE_EQ(sheetRect(t).left, 720);
    EXPECT_EQ(p.nav->currentState()->history().size(), 2u);
    t.tapAt({100, 300});  // on the barrier
    t.pump();
    t.pump(tk::ms(200));
    t.pump();
    EXPECT_TRUE(result.isDone());
    EXPECT_FALSE(result.get().has_value());
    EXPECT_FALSE(t.exists(byText("Rule editor")));
    EXPECT_EQ(p.nav->currentState()->history().size(), 1u);
  }
}

// Two presses on the barrier handled before the next frame (a busy app catching up on queued
// input): the first dismisses the sheet or dialog, the second reaches no route below. The page
// under it guards its pop the way the home page does (a blocked pop asks to close the window).
TEST(ModalBarrier, APressQueuedBehindTheDismissingOnePopsNothingBelow) {
  struct Case {
    const char* what;
    std::function<rt::Future<std::any>(tk::BuildContext&)> open;
  };
  const Case cases[] = {
      {"side sheet", [](tk::BuildContext& c) { return showModalSideSheet(c, sheetContent, Color(0.4, 0, 0, 0)); }},
      {"dialog", [](tk::BuildContext& c) { return showFloatingDialog(tk::mk<AlertDialog>("Delete profile?", tk::mk<tk::Text>("Rule editor")), c); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page p;
    int blocked = 0;
    Tester t({1200, 600});
    t.pumpView(appAround(tk::mk<tk::PopScope>(p.view(), [] { return false; }, [&](bool didPop) { blocked += !didPop; }), p.nav));
    auto result = c.open(*p.page->currentContext());
    t.pumpAndSettle();
    ASSERT_EQ(p.nav->currentState()->history().size(), 2u);
    t.tapAt({40, 40});
    t.tapAt({40, 40});
    t.pumpAndSettle();
    EXPECT_TRUE(result.isDone());
    EXPECT_EQ(p.nav->currentState()->history().size(), 1u);
    EXPECT_EQ(blocked, 0) << "the second press asked the page below to pop";
  }
}

// A double click on the scrim of a sheet or dialog: its first press closes the overlay, its second
// (while the overlay leaves, or once it is gone) reaches nothing under it; a press after the
// double click's time, or far from it once the overlay is gone, reaches the page again.
TEST(ModalBarrier, ADoubleClickThatClosesAnOverlayEndsAtItsScrim) {
  struct Case {
    const char* what;
    std::function<rt::Future<std::any>(tk::BuildContext&)> open;
    tk::Duration gap;  // between the two presses
    bool gone;         // the overlay is gone by the second press
  };
  auto side = [](tk::BuildContext& c) { return showModalSideSheet(c, sheetContent, Color(0.4, 0, 0, 0)); };
  auto dialog = [](tk::BuildContext& c) {
    return showFloatingDialog(tk::mk<AlertDialog>("Log out?", tk::mk<tk::Text>("Rule editor")), c);
  };
  const Case cases[] = {
      {"side sheet, leaving", side, tk::ms(90), false},
      {"side sheet, gone", side, tk::ms(320), true},
      {"dialog, leaving", dialog, tk::ms(250), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page p;
    int taps = 0;
    Tester t({1200, 600});
    auto page = tk::mk<tk::GestureDetector>(p.view());
    page->onTap = [&] { ++taps; };
    t.pumpView(appAround(page, p.nav));
    auto result = c.open(*p.page->currentContext());
    t.pumpAndSettle();
    ASSERT_EQ(p.nav->currentState()->history().size(), 2u);
    t.tapAt({40, 40});
    t.pump();
    t.pump(c.gap);
    EXPECT_EQ(t.exists(byText("Rule editor")), !c.gone);
    t.tapAt({44, 42});
    t.pumpAndSettle();
    EXPECT_TRUE(result.isDone());
    EXPECT_EQ(p.nav->currentState()->history().size(), 1u);
    EXPECT_EQ(taps, 0) << "the second press reached the page under the scrim";
    if (c.gone) {
      t.tapAt({700, 500});
      EXPECT_EQ(taps, 1) << "a press elsewhere after the overlay went did not reach the page";
    }
    t.pump(tk::ms(600));
    t.tapAt({40, 40});
    EXPECT_EQ(taps, c.gone ? 2 : 1) << "a later press did not reach the page";
  }
}

TEST(SideSheetRoute, DraggedAwayTowardTheEdgeAndBackWhenReleasedShort) {
  Page p;
  Tester t({1200, 600});
  t.pumpView(appAround(p.view(), p.nav));
  auto result = showModalSideSheet(*p.page->currentContext(), sheetContent, Color(0.4, 0, 0, 0));
  t.pumpAndSettle();
  // It follows the pointer while held, then springs back from a short drag.
  auto g = t.startGesture({900, 300});
  for (int i = 1; i <= 10; ++i) {
    g.moveTo({900.0 + 10 * i, 300});
    t.pump(tk::ms(16));
  }
  t.pump(tk::ms(200));
  EXPECT_NEAR(sheetRect(t).left, 820, 2);
  g.up();
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(sheetRect(t).left, 720);
  EXPECT_FALSE(result.isDone());
  // More than half its width away: it closes.
  t.dragFrom({900, 300}, {300, 0}, tk::PointerDeviceKind::mouse);
  t.pumpAndSettle();
  EXPECT_TRUE(result.isDone());
  EXPECT_FALSE(t.exists(byText("Rule editor")));
  EXPECT_EQ(p.nav->currentState()->history().size(), 1u);
}

TEST(SideSheetRoute, BarrierSemanticsLeaveOutTheSheetAndFollowItsWidthOnce) {
  Page p;
  Tester t({1200, 600});
  t.pumpView(appAround(p.view(), p.nav));
  showModalSideSheet(*p.page->currentContext(), sheetContent, Color(0.4, 0, 0, 0));
  t.pumpAndSettle();
  auto* route = dynamic_cast<ModalSideSheetRoute*>(p.nav->currentState()->current());
  ASSERT_TRUE(route);
  EXPECT_EQ(route->barrierSemanticsClip().value(), (tk::EdgeInsets{0, 0, 480, 0}));
  QString sem = t.dumpSemanticsTree();
  EXPECT_TRUE(sem.contains("Close")) << sem.toStdString();
  EXPECT_TRUE(sem.contains("Dialog")) << sem.toStdString();
  int changes = 0;
  const_cast<tk::ValueNotifier<tk::EdgeInsets>&>(route->barrierSemanticsClip()).addListener([&] { ++changes; });
  t.setSize({1500, 600});
  t.pumpAndSettle();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(route->barrierSemanticsClip().value(), (tk::EdgeInsets{0, 0, 560, 0}));
  EXPECT_FALSE(route->didChangeBarrierSemanticsClip(tk::EdgeInsets{0, 0, 560, 0}));
}

// Escape goes back inside the sheet first: a page pushed on the sheet's own navigator goes, then
// the sheet. Also after the control that had the keyboard went away with the page (the header's
// back button): the sheet keeps the keyboard and Escape still closes it.
TEST(SideSheetRoute, EscapePopsTheSheetsPagesFirstThenTheSheet) {
  for (bool backButtonGoes : {false, true}) {
    SCOPED_TRACE(backButtonGoes);
    Page p;
    Tester t({1200, 600});
    t.pumpView(appAround(p.view(), p.nav));
    auto inner = tk::globalKey<tk::NavigatorState>("sheet pages");
    tk::FocusNode back("back");
    tk::ValueNotifier<bool> showBack{false};
    auto content = [&](tk::BuildContext&) -> tk::ViewPtr {
      auto nav = tk::mk<tk::Navigator>();
      nav->onGenerateRoute = [](const tk::RouteSettings& s) -> tk::RoutePtr {
        const QString text = s.name == "/" ? "First page" : "Second page";
        return std::make_shared<tk::PageRouteBuilder>(
            [text](tk::BuildContext&, tk::Animation*, tk::Animation*) -> tk::ViewPtr { return tk::mk<tk::Text>(text); }, s);
      };
      auto header = tk::mk<tk::ListenableBuilder>(&showBack, [&back, &showBack](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
        if (!showBack.value()) return tk::mk<tk::SizedBox>(40, 40);
        return tk::mk<tk::Focus>(tk::mk<tk::SizedBox>(40, 40), &back);
      });
      return tk::mk<tk::Column>(tk::Views{header, tk::Expanded(tk::keyed(inner, nav))});
    };
    auto result = showModalSideSheet(*p.page->currentContext(), content, Color(0.4, 0, 0, 0));
    t.pumpAndSettle();
    inner->currentState()->pushNamed("/second");
    t.pumpAndSettle();
    ASSERT_TRUE(t.exists(byText("Second page")));
    if (backButtonGoes) {
      showBack.setValue(true);
      t.pump();
      back.requestFocus();
      t.pump();
      ASSERT_TRUE(back.hasPrimaryFocus());
      inner->currentState()->pop();
      showBack.setValue(false);
      t.pumpAndSettle();
    } else {
      t.sendKeyDown(Qt::Key_Escape);
      t.pumpAndSettle();
    }
    EXPECT_FALSE(t.exists(byText("Second page")));
    EXPECT_TRUE(t.exists(byText("First page")));
    EXPECT_FALSE(result.isDone()) << "the sheet went with its page";
    t.sendKeyDown(Qt::Key_Escape);
    t.pumpAndSettle();
    EXPECT_TRUE(result.isDone()) << "Escape no longer closes the sheet";
    EXPECT_EQ(p.nav->currentState()->history().size(), 1u);
    back.dispose();
  }
}

TEST(SideSheetLook, ElevatedPageColourInLightAndDark) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    Page p;
    Tester t({1000, 500});
    t.pumpView(appAround(p.view(), p.nav, b));
    showModalSideSheet(*p.page->currentContext(), sheetContent, Color(0.4, 0, 0, 0));
    t.pumpAndSettle();
    QImage img = t.renderToImage();
    img.save(galleryDir() + "/side-sheet-" + QString(b == Brightness::dark ? "dark" : "light") + ".png");
    // The elevated page colour: the plain scheme's surfaceContainer in both modes.
    const Color page = pinnedTheme(b)->colorScheme()->surfaceContainer;
    EXPECT_EQ(page, surfaceLevelColorOf(SurfaceLevel::page, *elevatedScheme(pinnedTheme(b)->colorScheme())));
    tk::Rect sheet = sheetRect(t);
    EXPECT_NEAR(sheet.left, 1000 - 400, 0.01);
    EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(sheet.left + 20, 200, 300, 200), page, 0.02), 0.98);
    // The barrier dims the page beside the sheet.
    tk::Color beside = tk::test::pixelAt(img, {100, 250});
    EXPECT_TRUE(tk::test::colorsClose(beside, Color::lerp(Color(1, 0.9, 0.8, 0.3), Color(1, 0, 0, 0), 0.4), 0.03));
  }
}

}  // namespace
}  // namespace tessel
