// Sheet presentation on the headless tester: which sheet each call opens in the mobile and the
// desktop view, the form sheet's card and barrier, the nested paged sheet's back and dismissal,
// the snap-sheet home switching with the window, the tool bar's handle and the overhang lift.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/overlays/form_sheet.h"
#include "tessel_ui/overlays/paged_sheet.h"
#include "tessel_ui/overlays/paged_sheet_route.h"
#include "tessel_ui/overlays/sheet.h"
#include "tessel_ui/overlays/side_sheet.h"
#include "tessel_ui/overlays/snap_sheet.h"
#include "tessel_ui/shell/floating_header.h"
#include "tessel_ui/shell/sheet_navigator.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/scopes.h"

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

// The app under test with the two global keys that reach into it. Both keys stay the same for the
// life of a Page, so pumping app() again with other arguments updates the mounted navigator and
// keeps its routes.
struct Page {
  std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> nav = tk::globalKey<tk::NavigatorState>("nav");
  std::shared_ptr<tk::GlobalKeyBase> page = tk::globalKey<tk::StateBase>("page");
  tk::ViewPtr view() const { return tk::keyed(page, tk::mk<tk::ColoredBox>(Color(1, 0.85, 0.75, 0.55), tk::SizedBox::expand())); }
  // Needs a mounted page: the key has a context to dereference only after app() was pumped.
  tk::BuildContext& ctx() const { return *page->currentContext(); }
  // Walks the whole history, so the last route, the topmost one, wins; null if the history is
  // empty.
  tk::Route* current() const {
    tk::Route* top = nullptr;
    for (auto* r : nav->currentState()->history()) top = r;
    return top;
  }
  // The app in a view scope of the given kind, with an optional keyboard.
  tk::ViewPtr app(tk::Size size, bool mobile, double keyboard = 0, Brightness b = Brightness::light) const {
    // The keyboard is modelled as a bottom view inset. The mobile flag is passed on separately and
    // not derived from the size, so a 1000 wide window can still show the mobile view.
    tk::MediaQueryData d;
    d.size = size;
    d.viewInsets.bottom = keyboard;
    return tk::mk<tk::MediaQuery>(d, tk::mk<ViewScope>(size, mobile, tk::Size{0, 0}, appAround(view(), nav, b)));
  }
};

// Expands to the room it is given, so the rectangle found by its key is the area that a sheet
// leaves to its content.
tk::ViewPtr block(QString key) {
  return tk::keyed(tk::valueKey(key), tk::mk<tk::ColoredBox>(Color(1, 0.2, 0.5, 0.9), tk::SizedBox::expand()));
}

// Makes one call per case at the same window size, so that only the view kind and the call differ.
// Checked are the type of the top route, the sheet type reported to the content, and that the
// value given to pop arrives in the future that the call returned.
TEST(SheetPresentation, EachCallOpensTheSheetOfItsViewKind) {
  struct Case {
    const char* name;
    bool mobile;
    int call;  // 0 showSheet, 1 showFormSheet, 2 showExtend, 3 showExtend forced
    const char* route;
    SheetType type;
  };
  // showExtend gives a side sheet on desktop and a page on mobile; ExtendProps{true} turns the
  // desktop call into a page too.
  const Case cases[] = {
      {"sheet on mobile: a bottom sheet", true, 0, "snap", SheetType::bottomSheet},
      {"sheet on desktop: a side sheet", false, 0, "side", SheetType::sideSheet},
      {"form on mobile: a bottom sheet", true, 1, "snap", SheetType::bottomSheet},
      {"form on desktop: a form sheet", false, 1, "form", SheetType::formSheet},
      {"extend on desktop: a side sheet", false, 2, "side", SheetType::sideSheet},
      {"extend forced on desktop: a page", false, 3, "page", SheetType::page},
      {"extend on mobile: a page", true, 2, "page", SheetType::page},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    Tester t({1000, 700});
    t.pumpView(p.app({1000, 700}, c.mobile));
    auto content = [](tk::BuildContext&) -> tk::ViewPtr { return block("content"); };
    rt::Future<std::any> result;
    switch (c.call) {
      case 0: result = showSheet(content, p.ctx()); break;
      case 1: result = showFormSheet(content, p.ctx()); break;
      case 2: result = showExtend(p.ctx(), content); break;
      default: result = showExtend(p.ctx(), content, ExtendProps{true}); break;
    }
    t.pumpAndSettle();
    tk::Route* top = p.current();
    // "page" is the fallback for a route of none of the three sheet types, so the page cases also
    // depend on the SheetType check further down.
    const QString kind = dynamic_cast<SnapSheetRoute*>(top) ? "snap" : dynamic_cast<ModalSideSheetRoute*>(top) ? "side"
                         : dynamic_cast<FormSheetRoute*>(top) ? "form" : "page";
    EXPECT_EQ(kind, c.route);
    // The provider nearest to the content names the kind (a page's builder runs in the caller's context).
    auto providers = t.elements(tk::test::ancestor(byKey(tk::valueKey("content")), tk::test::byType<SheetProvider>()));
    ASSERT_FALSE(providers.empty());
    const SheetProvider* nearest = nullptr;
    int depthOf = -1;
    // Does not rely on the finder's order: among ancestors of one element, the greatest depth is
    // the nearest.
    for (tk::Element* e : providers) {
      auto* v = dynamic_cast<const SheetProvider*>(&e->view());
      if (v && (!nearest || e->depth() > depthOf)) nearest = v, depthOf = e->depth();
    }
    ASSERT_TRUE(nearest);
    EXPECT_EQ(nearest->sheetType, c.type);
    p.nav->currentState()->pop(std::any(QString("done")));
    t.pumpAndSettle();
    ASSERT_TRUE(result.isDone());
    EXPECT_EQ(std::any_cast<QString>(result.get()), "done");
  }
}

// In the 1000 by 500 window a card 440 wide leaves 280 on either side, and 40 of space above and
// below leaves a height of 420. A keyboard of 300 raises only the lower edge: 500 - 40 - (300 +
// 40) = 120.
TEST(FormSheet, CentredCardWithinPaddingAndAboveTheKeyboard) {
  struct Case {
    double keyboard;
    tk::Rect card;
  };
  const Case cases[] = {
      {0, tk::Rect::fromLTWH(280, 40, 440, 420)},
      {300, tk::Rect::fromLTWH(280, 40, 440, 500 - 40 - 340)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyboard);
    Page p;
    Tester t({1000, 500});
    t.pumpView(p.app({1000, 500}, false, c.keyboard));
    // Starts at -1 so that a builder that never ran cannot pass the check for 0.
    double insetSeen = -1;
    showFormSheet([&](tk::BuildContext& ctx) {
      insetSeen = tk::MediaQuery::of(ctx).viewInsets.bottom;
      return block("form");
    }, p.ctx());
    t.pumpAndSettle();
    const tk::Rect r = t.globalRect(byKey(tk::valueKey("form")));
    EXPECT_NEAR(r.left, c.card.left, 1e-6);
    EXPECT_NEAR(r.top, c.card.top, 1e-6);
    EXPECT_NEAR(r.width(), c.card.width(), 1e-6);
    EXPECT_NEAR(r.height(), c.card.height(), 1e-6);
    // The card has already made room for the keyboard, so its content must see no inset; content
    // that padded for it again would shrink twice.
    EXPECT_DOUBLE_EQ(insetSeen, 0);
  }
}

// With a handler registered, a tap on the barrier only runs it. This one counts and closes
// nothing, so the sheet stays and its future is pending. Without a handler the tap pops the route
// and completes the future.
TEST(FormSheet, BarrierRunsTheRegisteredDismissHandlerElsePops) {
  for (bool handler : {false, true}) {
    SCOPED_TRACE(handler);
    Page p;
    Tester t({1000, 600});
    t.pumpView(p.app({1000, 600}, false));
    int asked = 0;
    auto result = showFormSheet([&](tk::BuildContext& ctx) -> tk::ViewPtr {
      // A builder can run again on a rebuild, so the handler is set only while the notifier holds
      // none.
      if (handler)
        if (DismissHandlerNotifier* n = SheetDismissScope::of(ctx); n && !n->value())
          n->setValue(std::make_shared<const DismissHandler>([&asked]() {
            ++asked;
            rt::Completer<void> c;
            c.complete();
            return c.future();
          }));
      return block("form");
    }, p.ctx());
    t.pumpAndSettle();
    EXPECT_TRUE(t.dumpSemanticsTree().contains("Close"));
    // 20 from the left and top is inside the 40 of space kept around the card, so the tap lands on
    // the barrier.
    t.tapAt({20, 20});
    t.pumpAndSettle();
    EXPECT_EQ(asked, handler ? 1 : 0);
    EXPECT_EQ(result.isDone(), !handler);
  }
}

// A first page that can push a second page inside the sheet.
struct Pages {
  // Both contexts are caught while the pages build and are null before that, so pump after showing
  // the sheet or pushing a page before using them. The builders capture this, so the object must
  // stay in place while the tree can still build.
  tk::BuildContext* first = nullptr;
  tk::BuildContext* second = nullptr;
  std::function<tk::ViewPtr(tk::BuildContext&)> firstPage() {
    return [this](tk::BuildContext& ctx) -> tk::ViewPtr {
      // The Builder yields a context inside the page itself, so lookups made from it start below
      // the nested navigator.
      return tk::mk<tk::Builder>([this](tk::BuildContext& c) {
        first = &c;
        return block("first");
      });
    };
  }
  void pushSecond() {
    // Looked up from the first page, the navigator is the sheet's own, so the new route lands
    // inside the sheet and not on the app's navigator.
    tk::Navigator::of(*first)->push(std::make_shared<PagedSheetRoute>([this](tk::BuildContext&) {
      return tk::mk<tk::Builder>([this](tk::BuildContext& c) {
        second = &c;
        return block("second");
      });
    }));
  }
};

// close() means one step back: it removes a pushed page if there is one, and on the first page it
// closes the whole sheet. If onPop is set, that last step calls it instead and the sheet's future
// stays pending.
TEST(NestedPagedSheet, BackStepsThroughPagesThenCloses) {
  for (bool withOnPop : {false, true}) {
    SCOPED_TRACE(withOnPop);
    Page p;
    Tester t({400, 800});
    t.pumpView(p.app({400, 800}, true));
    Pages pages;
    int onPops = 0;
    auto result = showSheet([&](tk::BuildContext&) -> tk::ViewPtr {
      auto sheet = tk::mk<NestedPagedSheet>(pages.firstPage());
      if (withOnPop) sheet->onPop = [&] { ++onPops; };
      return sheet;
    }, p.ctx());
    t.pumpAndSettle();
    ASSERT_TRUE(pages.first);
    EXPECT_TRUE(isSheetPage(*pages.first));
    EXPECT_EQ(sheetNavigatorOf(*pages.first), p.nav->currentState());  // never the nested one
    pages.pushSecond();
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(byKey(tk::valueKey("second"))));
    // Back: the second page goes, the sheet stays.
    SheetProvider::of(*pages.second)->close();
    t.pumpAndSettle();
    EXPECT_FALSE(t.exists(byKey(tk::valueKey("second"))));
    EXPECT_TRUE(t.exists(byKey(tk::valueKey("first"))));
    // Back again: the sheet closes (or onPop decides).
    SheetProvider::of(*pages.first)->close();
    t.pumpAndSettle();
    EXPECT_EQ(onPops, withOnPop ? 1 : 0);
    EXPECT_EQ(result.isDone(), !withOnPop);
  }
}

// onDismiss receives true when a page lies over the first one, and false otherwise. The callback
// here completes without closing anything, so the sheet must still be open after the tap.
TEST(NestedPagedSheet, BarrierTapAsksOnDismissWithWhetherPagesArePushed) {
  for (bool pushed : {false, true}) {
    SCOPED_TRACE(pushed);
    Page p;
    Tester t({400, 800});
    t.pumpView(p.app({400, 800}, true));
    Pages pages;
    std::vector<bool> asked;
    auto result = showSheet([&](tk::BuildContext&) -> tk::ViewPtr {
      auto sheet = tk::mk<NestedPagedSheet>(pages.firstPage());
      sheet->onDismiss = [&asked](bool pagesPushed) {
        asked.push_back(pagesPushed);
        rt::Completer<void> c;
        c.complete();
        return c.future();
      };
      return sheet;
    }, p.ctx());
    t.pumpAndSettle();
    if (pushed) {
      pages.pushSecond();
      t.pumpAndSettle();
    }
    // Near the top of the 800 high window, above the bottom sheet, so the tap hits the barrier.
    t.tapAt({200, 20});
    t.pumpAndSettle();
    // One tap must ask exactly once; the assertion also protects the access to asked[0].
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], pushed);
    EXPECT_FALSE(result.isDone());
  }
}

// The future belongs to the presentation as a whole and not to one route. Swapping the side sheet
// for a snap sheet leaves it pending, and only the pop of the replacement completes it, here with
// 7.
TEST(SnapSheetHome, CrossingTheMobileWidthPresentsTheSameContentTheOtherWay) {
  Page p;
  Tester t({1000, 700});
  t.pumpView(p.app({1000, 700}, false));
  int built = 0;
  auto result = showSnapSheet(p.ctx(), [&](tk::BuildContext&, tk::ScrollController*) {
    ++built;
    return block("content");
  });
  t.pumpAndSettle();
  EXPECT_TRUE(dynamic_cast<ModalSideSheetRoute*>(p.current()));
  // The window size is unchanged; only the mobile flag flips, and that alone triggers the switch.
  t.pumpView(p.app({1000, 700}, true));
  t.pumpAndSettle();
  EXPECT_TRUE(dynamic_cast<SnapSheetRoute*>(p.current()));
  // The page and one sheet: the side sheet was replaced, not left beneath the snap sheet.
  EXPECT_EQ(p.nav->currentState()->history().size(), 2u);
  EXPECT_FALSE(result.isDone());  // the first presentation was switched away
  p.nav->currentState()->pop(std::any(7));
  t.pumpAndSettle();
  ASSERT_TRUE(result.isDone());
  EXPECT_EQ(std::any_cast<int>(result.get()), 7);
}

// The tool bar stands alone with no sheet around it, so the flag passed to its constructor is what
// decides about the handle.
TEST(SheetToolBar, HandleOnlyInABottomSheetAndNotOnItsPagedPages) {
  struct Case {
    const char* name;
    bool bottomSheet;
    bool handle;
  };
  for (const Case& c : {Case{"bottom sheet", true, true}, Case{"side or form sheet", false, false}}) {
    SCOPED_TRACE(c.name);
    Tester t({400, 200});
    t.pumpView(tk::mk<Theme>(pinnedTheme(Brightness::light),
                             tk::mk<tk::Align>(tk::Alignment::topCenter(), tk::mk<SheetToolBar>(tk::mk<tk::Text>("Bar"), c.bottomSheet))));
    EXPECT_EQ(t.exists(tk::test::byType<SheetDragHandle>()), c.handle);
    // The text is centred at 34 in both cases, so the handle must not push the bar's content down.
    EXPECT_NEAR(t.globalRect(byText("Bar")).center().dy, 10 + 24, 1);
    if (c.handle) {
      // Measures the decorated box within the handle, not the bounds of the handle widget. It
      // covers 6 to 10 from the top.
      const tk::Rect h = t.globalRect(tk::test::descendant(tk::test::byType<SheetDragHandle>(), tk::test::byType<tk::DecoratedBox>()));
      EXPECT_DOUBLE_EQ(h.width(), 28);
      EXPECT_DOUBLE_EQ(h.height(), 4);
      EXPECT_DOUBLE_EQ(h.top, 6);
    }
  }
}

// A foot 40 high at the bottom of a 300 high window has its top at 260. A lift of 30 moves it to
// 230; with no scope above it there is nothing to follow and it stays at 260.
TEST(SheetOverhangLift, FollowsTheSheetsLiftAndStandsStillWithoutOne) {
  Tester t({400, 300});
  tk::ValueNotifier<double> lift(0.0);
  auto foot = [] { return tk::mk<SheetOverhangLift>(tk::keyed(tk::valueKey("foot"), tk::mk<tk::SizedBox>(100, 40))); };
  t.pumpView(tk::mk<tk::Align>(tk::Alignment::bottomCenter(), foot()));
  EXPECT_DOUBLE_EQ(t.globalRect(byKey(tk::valueKey("foot"))).top, 260);
  t.pumpView(tk::mk<SheetOverhangScope>(&lift, false, tk::mk<tk::Align>(tk::Alignment::bottomCenter(), foot())));
  // Only the notifier changes and no new view is pumped, so the foot has to move by listening to
  // it.
  lift.setValue(30);
  t.pump();
  EXPECT_DOUBLE_EQ(t.globalRect(byKey(tk::valueKey("foot"))).top, 230);
  // Takes the scope out of the tree before the notifier is disposed, so nothing is still listening
  // to it then.
  t.pumpView(tk::mk<tk::SizedBox>(1, 1));
  lift.dispose();
}

TEST(FloatingHeader, ScrimIsNinetyPercentOverTheSolidPartAndFadesOut) {
  // A translucent bar colour still gives a 90 % scrim: only its red, green and blue are used.
  for (double alpha : {1.0, 0.5}) {
    SCOPED_TRACE(alpha);
    Tester t({200, 200});
    auto header = tk::mk<FloatingHeader>(Color(alpha, 0, 0, 0), 0.5, 0, tk::mk<tk::SizedBox>(200, 100));
    // With a black bar over white, the red channel directly reads how much of the background shows
    // through.
    t.pumpView(tk::mk<tk::ColoredBox>(Color(1, 1, 1, 1), tk::mk<tk::Align>(tk::Alignment::topLeft(), header)));
    QImage img = t.renderToImage();
    img.save(galleryDir() + QString("/floating-header-%1.png").arg(alpha));
    // A 90 % scrim lets 1 - 0.9 = 0.1 of the white through. If the colour's own alpha of 0.5
    // counted as well, the cover would be 0.45 and the reading 0.55. The samples at 5 and 45 lie
    // in the solid part, 75 is in the fade, and at 99, the header's last row, almost pure white is
    // expected.
    for (double y : {5.0, 45.0}) EXPECT_NEAR(tk::test::pixelAt(img, {100, y}).r, 0.1, 0.02) << y;
    EXPECT_GT(tk::test::pixelAt(img, {100, 75}).r, 0.2);
    EXPECT_GT(tk::test::pixelAt(img, {100, 99}).r, 0.97);
  }
}

// The cover of the page below is driven by the sheet's own animation, so it is complete once the
// sheet is fully in and dismissed once the sheet has gone. Both the side sheet (0) and the form
// sheet (1) must do this.
TEST(SheetCover, SideAndFormSheetsDriveTheCoverOfThePageBelow) {
  for (int call : {0, 1}) {
    SCOPED_TRACE(call);
    Page p;
    Tester t({1000, 700});
    t.pumpView(p.app({1000, 700}, false));
    // Taken before the sheet opens; afterwards current() returns the sheet's route.
    tk::Route* home = p.current();
    if (call == 0) showSheet([](tk::BuildContext&) { return block("content"); }, p.ctx());
    else showFormSheet([](tk::BuildContext&) { return block("content"); }, p.ctx());
    t.pumpAndSettle();
    auto* top = dynamic_cast<tk::TransitionRoute*>(p.current());
    ASSERT_TRUE(top);
    EXPECT_EQ(coverOf(home)->parent(), top->animation());
    EXPECT_TRUE(coverOf(home)->isCompleted());
    p.nav->currentState()->pop();
    t.pumpAndSettle();
    EXPECT_TRUE(coverOf(home)->isDismissed());
  }
}

// Saves each picture to the gallery and also samples it, so a wrong colour or place fails without
// anyone looking at the images. The thresholds are shares of matching pixels.
TEST(SheetPictures, FormAndPagedSheetsLightAndDark) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const QString name = b == Brightness::dark ? "dark" : "light";
    const Color surface = surfaceLevelColorOf(SurfaceLevel::page, *pinnedTheme(b)->elevatedColorScheme());
    auto text = [](QString s) {
      return [s](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<tk::Padding>(tk::EdgeInsets::all(28), tk::mk<tk::Text>(s)); };
    };
    {
      Page p;
      Tester t({1000, 700});
      t.pumpView(p.app({1000, 700}, false, 0, b));
      showFormSheet(text("Edit rule"), p.ctx());
      t.pumpAndSettle();
      QImage img = t.renderToImage();
      img.save(galleryDir() + "/form-sheet-" + name + ".png");
      EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(300, 322, 400, 30), surface, 0.03), 0.9);  // the card fits its text
      // A region from 20 to 220 across lies beside the card, so the surface colour must be nearly
      // absent there.
      EXPECT_LT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(20, 200, 200, 300), surface, 0.03), 0.05);
    }
    {
      Page p;
      Tester t({400, 800});
      t.pumpView(p.app({400, 800}, true, 0, b));
      showSheet([&](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<NestedPagedSheet>(text("Profiles")); }, p.ctx());
      t.pumpAndSettle();
      QImage img = t.renderToImage();
      img.save(galleryDir() + "/paged-sheet-" + name + ".png");
      // A strip from 760 to 780 in the 800 high window: the bottom sheet has to reach down this
      // far in the surface colour.
      EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(40, 760, 320, 20), surface, 0.03), 0.9);
    }
    {
      // In the desktop view the pages sit in a side sheet: its page shows, not only the surface.
      Page p;
      Tester t({1000, 700});
      t.pumpView(p.app({1000, 700}, false, 0, b));
      showSheet([&](tk::BuildContext&) -> tk::ViewPtr {
        return tk::mk<NestedPagedSheet>([](tk::BuildContext&) -> tk::ViewPtr {
          auto col = tk::mk<tk::Column>(tk::Views{tk::mk<tk::Padding>(tk::EdgeInsets::all(28), tk::mk<tk::Text>("Profiles")),
                                                  tk::mk<tk::SizedBox>(-1, 200, block("page"))});
          // The column is only as tall as its children. The block would expand without limit,
          // which is why it sits in a box of fixed height 200.
          col->mainAxisSize = tk::MainAxisSize::min;
          return col;
        });
      }, p.ctx());
      t.pumpAndSettle();
      QImage img = t.renderToImage();
      img.save(galleryDir() + "/paged-side-sheet-" + name + ".png");
      ASSERT_TRUE(t.exists(byKey(tk::valueKey("page"))));
      const tk::Rect page = t.globalRect(byKey(tk::valueKey("page")));
      // The side sheet stands at the right of the 1000 wide window, so its page must begin in the
      // right half.
      EXPECT_GT(page.left, 500);
      // Shrinking the rectangle by 4 keeps the blended pixels at its edges out of the sample; the
      // colour is the one that block() paints.
      EXPECT_GT(tk::test::fractionMatching(img, page.deflate(4), Color(1, 0.2, 0.5, 0.9), 0.03), 0.95);
    }
  }
}

}  // namespace
}  // namespace tessel
