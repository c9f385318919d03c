// Nested pages and sheets: from a page inside a paged sheet the next page stays in the sheet; from
// a normal page it opens a page on the page's navigator; a nested sheet is a side sheet on the
// desktop and a bottom sheet on mobile, holding its own pages; every opening leaves one route
// that goes again when it closes; the detail page frames a record in such a sheet.
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/overlays/paged_sheet_route.h"
#include "tessel_ui/shell/sheet_navigator.h"
#include "verdane/ui/scaffold.h"
#include "tessel_ui/shell/route_queries.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "verdane/ui/detail_sheet.h"
#include "verdane/ui/nested_sheets.h"

#include "app_harness.h"

#include <gtest/gtest.h>

namespace ks::ui {
namespace {
using tk::test::byKey;
using tk::test::Tester;

tk::ViewPtr marked(tk::KeyPtr key) { return tk::keyed(key, tk::SizedBox::expand()); }

tk::ViewPtr scoped(tk::ViewPtr c) {
  return tk::mk<tessel::ViewScope>(tk::Size{1280, 720}, false, tk::Size{0, 0}, std::move(c));
}

TEST(NestedPages, FromANormalPageANewPageOpensOnItsNavigator) {
  auto opener = tk::globalKey<tk::StateBase>("opener");
  testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  Tester t({1280, 720});
  t.pumpView(testing::kitRoot(marked(opener), nav, tessel::Brightness::light, {}, scoped));
  auto next = tk::globalKey<tk::StateBase>("next");
  EXPECT_FALSE(tessel::isSheetPage(*opener->currentContext()));
  pushNestedPage(*opener->currentContext(), marked(next));
  t.pumpAndSettle();
  EXPECT_EQ(nav->currentState()->history().size(), 2u);
  EXPECT_TRUE(next->currentContext());
}

TEST(NestedPages, FromASheetPageTheNextPageStaysInTheSheet) {
  auto opener = tk::globalKey<tk::StateBase>("opener");
  auto sheetNav = tk::globalKey<tk::NavigatorState>("sheet pages");
  auto pages = tk::mk<tessel::SheetPagesNavigator>();
  pages->onGenerateRoute = [opener](const tk::RouteSettings&) -> tk::RoutePtr {
    return std::make_shared<tessel::PagedSheetRoute>([opener](tk::BuildContext&) { return marked(opener); });
  };
  testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  Tester t({1280, 720});
  t.pumpView(testing::kitRoot(tk::keyed(sheetNav, pages), nav, tessel::Brightness::light, {}, scoped));
  t.pumpAndSettle();
  ASSERT_TRUE(opener->currentContext());
  EXPECT_TRUE(tessel::isSheetPage(*opener->currentContext()));
  auto next = tk::globalKey<tk::StateBase>("next");
  pushNestedPage(*opener->currentContext(), marked(next));
  t.pumpAndSettle();
  EXPECT_EQ(sheetNav->currentState()->history().size(), 2u);
  EXPECT_TRUE(dynamic_cast<tessel::PagedSheetRoute*>(sheetNav->currentState()->current()));
  EXPECT_EQ(nav->currentState()->history().size(), 1u);
}

using tk::test::byText;
using tk::test::byType;

// A sheet page with a title, a marker key and a line of text.
tk::ViewPtr sheetPage(const QString& title, tk::KeyPtr key) {
  return tk::keyed(key, baseScaffold(title, tk::mk<tk::Center>(tk::mk<tk::Text>("Content of " + title))));
}

struct Opened {
  testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  std::shared_ptr<tk::GlobalKey<tk::StateBase>> opener = tk::globalKey<tk::StateBase>("opener");
  Tester t;
  Opened(tk::Size size, tessel::Brightness b = tessel::Brightness::light) : t(size) {
    auto around = [size](tk::ViewPtr c) -> tk::ViewPtr {
      return tk::mk<tessel::ViewScope>(size, size.width <= 600, tk::Size{0, 0}, std::move(c));
    };
    t.pumpView(testing::kitRoot(tk::keyed(opener, baseScaffold("Profiles", tk::SizedBox::expand())), nav, b, {}, around));
    t.pumpAndSettle();
  }
  tk::BuildContext& ctx() { return *opener->currentContext(); }
  size_t rootRoutes() { return nav->currentState()->history().size(); }
  tk::NavigatorState* sheetPages() {
    auto found = t.elements(byType<tessel::SheetPagesNavigator>());
    if (found.size() != 1) return nullptr;
    return t.state<tk::NavigatorState>(byType<tessel::SheetPagesNavigator>());
  }
};

TEST(NestedSheets, OnTheDesktopASheetHoldsItsPagesAndLeavesNoRouteBehind) {
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    Opened o({1280, 720}, b);
    auto first = tk::globalKey<tk::StateBase>("first");
    auto future = showNestedSheet(o.ctx(), [first](tk::BuildContext&) { return sheetPage("Proxy groups", first); });
    o.t.pumpAndSettle();
    EXPECT_EQ(o.rootRoutes(), 2u);
    ASSERT_TRUE(first->currentContext());
    EXPECT_TRUE(tessel::isSheetPage(*first->currentContext()));
    tk::NavigatorState* pages = o.sheetPages();
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->history().size(), 1u);
    // The sheet sits at the window's end; the page under it stays.
    EXPECT_GT(o.t.globalRect(byText("Content of Proxy groups")).left, 640);
    const QImage opened = o.t.renderToImage();
    testing::saveToGallery(opened, QString("nested_sheet_side_first_%1").arg(b == tessel::Brightness::dark ? "dark" : "light"));
    // The sheet's surface stands out from the scrim over the page.
    EXPECT_NE(opened.pixelColor(1100, 400), opened.pixelColor(300, 400));
    // A page opened inside stays in the sheet, with a back button; a sheet asked for inside too.
    auto second = tk::globalKey<tk::StateBase>("second");
    pushNestedPage(*first->currentContext(), sheetPage("Group editor", second));
    o.t.pumpAndSettle();
    EXPECT_EQ(pages->history().size(), 2u);
    EXPECT_EQ(o.rootRoutes(), 2u);
    EXPECT_TRUE(o.t.exists(byText("Content of Group editor")));
    auto third = tk::globalKey<tk::StateBase>("third");
    showNestedSheet(*second->currentContext(), [third](tk::BuildContext&) { return sheetPage("Rule", third); });
    o.t.pumpAndSettle();
    EXPECT_EQ(pages->history().size(), 3u);
    EXPECT_EQ(o.rootRoutes(), 2u);
    testing::saveToGallery(o.t.renderToImage(), QString("nested_sheet_side_%1").arg(b == tessel::Brightness::dark ? "dark" : "light"));
    // Back steps through the sheet's pages, then closes the sheet.
    pages->maybePop();
    o.t.pumpAndSettle();
    pages->maybePop();
    o.t.pumpAndSettle();
    EXPECT_EQ(pages->history().size(), 1u);
    EXPECT_EQ(o.rootRoutes(), 2u);
    EXPECT_FALSE(future.isDone());
    o.nav->currentState()->maybePop();
    o.t.pumpAndSettle();
    EXPECT_EQ(o.rootRoutes(), 1u);
    EXPECT_FALSE(o.t.exists(byType<tessel::SheetPagesNavigator>()));
    EXPECT_FALSE(o.t.exists(byText("Content of Proxy groups")));
    EXPECT_TRUE(future.isDone());
    EXPECT_TRUE(o.t.takeErrors().empty());
  }
}

// A short sheet on the desktop sits at the foot of the side sheet: above it the scrim over the page
// shows through, and a tap there closes the sheet.
TEST(NestedSheets, OnTheDesktopAShortSheetLeavesTheScrimAboveIt) {
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    Opened o({1280, 720}, b);
    auto future = showNestedSheet(o.ctx(), [](tk::BuildContext&) -> tk::ViewPtr {
      return tk::mk<tk::SizedBox>(-1, 200, tk::mk<tk::Center>(tk::mk<tk::Text>("Short sheet")));
    });
    o.t.pumpAndSettle();
    const QImage img = o.t.renderToImage();
    testing::saveToGallery(img, QString("nested_sheet_side_short_%1").arg(b == tessel::Brightness::dark ? "dark" : "light"));
    const tk::Rect text = o.t.globalRect(byText("Short sheet"));
    ASSERT_GT(text.left, 640);
    ASSERT_GT(text.top, 500);
    // Above the sheet: the same scrim over the page as beside the side sheet.
    EXPECT_EQ(img.pixelColor(1100, 150), img.pixelColor(300, 150));
    // The sheet itself: its own surface.
    EXPECT_NE(img.pixelColor(1100, 680), img.pixelColor(300, 680));
    o.t.tapAt({1100, 150});
    o.t.pumpAndSettle();
    EXPECT_EQ(o.rootRoutes(), 1u);
    EXPECT_TRUE(future.isDone());
  }
}

TEST(NestedSheets, OnMobileASheetIsABottomSheetAtItsFirstDetent) {
  Opened o({400, 800});
  auto first = tk::globalKey<tk::StateBase>("first");
  showNestedSheet(o.ctx(), [first](tk::BuildContext&) { return sheetPage("Proxy groups", first); });
  o.t.pumpAndSettle();
  EXPECT_EQ(o.rootRoutes(), 2u);
  ASSERT_TRUE(o.sheetPages());
  // The sheet spans the width from the bottom up, over the page.
  // Its top edge rests at the first detent, 56.25 % of the height up from the bottom.
  const tk::Rect title = o.t.globalRect(byText("Proxy groups"));
  EXPECT_NEAR(title.top, 800 * (1 - 0.5625) + 24, 24);
  testing::saveToGallery(o.t.renderToImage(), "nested_sheet_bottom_light");
  auto second = tk::globalKey<tk::StateBase>("second");
  pushNestedPage(*first->currentContext(), sheetPage("Group editor", second));
  o.t.pumpAndSettle();
  EXPECT_EQ(o.sheetPages()->history().size(), 2u);
  EXPECT_EQ(o.rootRoutes(), 2u);
  o.sheetPages()->maybePop();
  o.t.pumpAndSettle();
  o.nav->currentState()->maybePop();
  o.t.pumpAndSettle();
  EXPECT_EQ(o.rootRoutes(), 1u);
  EXPECT_FALSE(o.t.exists(byType<tessel::SheetPagesNavigator>()));
}

// The inspector's detail page in its sheet: the page frame's close button, the title (centred in a
// bottom sheet), the action as the bar's one trailing element, and the body below the bar.
TEST(DetailSheet, TheFrameClosesTheSheetAndTheBodyStartsBelowItsBar) {
  struct Case {
    tk::Size window;
    double inset;  // the bar's inset + 12
    bool centred;
  };
  for (const Case& c : {Case{{400, 800}, tessel::kCompactSheetBarInset + 12, true}, Case{{1280, 720}, 72 + 12, false}}) {
    for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
      Opened o(c.window, b);
      auto inset = std::make_shared<std::optional<double>>();
      auto future = showNestedSheet(o.ctx(), [inset](tk::BuildContext&) -> tk::ViewPtr {
        auto body = tk::mk<tk::Builder>([inset](tk::BuildContext& ctx) -> tk::ViewPtr {
          *inset = tessel::TopInsetScope::of(ctx);
          return tk::mk<tk::Center>(tk::mk<tk::Text>("Upload 1.2 MB"));
        });
        return tk::mk<DetailSheet>("Connection details", body, tk::mk<tk::Text>("Menu"));
      });
      o.t.pumpAndSettle();
      ASSERT_TRUE(o.t.exists(byText("Connection details")));
      ASSERT_TRUE(inset->has_value());
      EXPECT_DOUBLE_EQ(**inset, c.inset);
      const tk::Rect title = o.t.globalRect(byText("Connection details"));
      const tk::Rect menu = o.t.globalRect(byText("Menu"));
      EXPECT_NEAR(menu.center().dy, title.center().dy, 4);
      EXPECT_GT(menu.left, title.right);
      const tk::Rect sheet = o.t.globalRect(byType<tessel::SheetPagesNavigator>());
      if (c.centred) {
        EXPECT_NEAR(title.center().dx, sheet.center().dx, 2);
      }
      testing::saveToGallery(o.t.renderToImage(), QString("detail_sheet_%1_%2")
                                                      .arg(c.centred ? "bottom" : "side", b == tessel::Brightness::dark ? "dark" : "light"));
      // Its leading button closes the sheet.
      o.t.dumpSemanticsTree();
      tk::SemanticsNode* close = nullptr;
      std::function<void(tk::SemanticsNode*)> walk = [&](tk::SemanticsNode* n) {
        if (n->config.isButton && n->config.tooltip == "Close") close = n;
        for (auto& child : n->children) walk(child.get());
      };
      walk(o.t.binding().semantics()->root());
      ASSERT_TRUE(close);
      EXPECT_LT(close->rect.right, title.left);
      o.t.tapAt(close->rect.center());
      o.t.pumpAndSettle();
      EXPECT_TRUE(future.isDone());
      EXPECT_EQ(o.rootRoutes(), 1u);
    }
  }
}

TEST(NestedSheets, AnExtendedPageIsAFullPageWhenForcedElseASideSheetOfPages) {
  struct Case {
    const char* name;
    tk::Size size;
    bool forcePage, sheet;
  } cases[] = {{"desktop", {1280, 720}, false, true},
               {"desktop forced", {1280, 720}, true, false},
               {"mobile", {400, 800}, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Opened o(c.size);
    auto first = tk::globalKey<tk::StateBase>("first");
    tessel::ExtendProps props;
    props.forcePage = c.forcePage;
    showNestedExtend(o.ctx(), [first](tk::BuildContext&) { return sheetPage("Overrides", first); }, props);
    o.t.pumpAndSettle();
    EXPECT_EQ(o.rootRoutes(), 2u);
    ASSERT_TRUE(first->currentContext());
    EXPECT_EQ(tessel::isSheetPage(*first->currentContext()), c.sheet);
    EXPECT_EQ(bool(o.sheetPages()), c.sheet);
    auto second = tk::globalKey<tk::StateBase>("second");
    pushNestedPage(*first->currentContext(), sheetPage("Override rule", second));
    o.t.pumpAndSettle();
    EXPECT_EQ(o.rootRoutes(), c.sheet ? 2u : 3u);
    if (c.sheet) { EXPECT_EQ(o.sheetPages()->history().size(), 2u); }
    tk::NavigatorState* inner = c.sheet ? o.sheetPages() : o.nav->currentState();
    inner->maybePop();
    o.t.pumpAndSettle();
    o.nav->currentState()->maybePop();
    o.t.pumpAndSettle();
    EXPECT_EQ(o.rootRoutes(), 1u);
    EXPECT_FALSE(o.t.exists(byText("Content of Overrides")));
  }
}

}  // namespace
}  // namespace ks::ui

namespace ks::ui {
namespace {
// The desktop turns dark while a sheet is open: the scrim over the page behind takes the dark
// theme's colour, as when the sheet opens in dark (a side sheet on the desktop, a bottom sheet on
// mobile).
TEST(NestedSheets, TheScrimFollowsAThemeThatTurnsDarkWhileTheSheetIsOpen) {
  for (const tk::Size size : {tk::Size{1280, 720}, tk::Size{400, 800}}) {
    auto shot = [size](bool turnsDark) {
      testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
      auto opener = tk::globalKey<tk::StateBase>("opener");
      auto around = [size](tk::ViewPtr c) -> tk::ViewPtr {
        return tk::mk<tessel::ViewScope>(size, size.width <= 600, tk::Size{0, 0}, std::move(c));
      };
      auto page = [&] { return tk::keyed(opener, baseScaffold("Profiles", tk::SizedBox::expand())); };
      Tester t(size);
      t.pumpView(testing::kitRoot(page(), nav, turnsDark ? tessel::Brightness::light : tessel::Brightness::dark, {}, around));
      t.pumpAndSettle();
      auto first = tk::globalKey<tk::StateBase>("first");
      showNestedSheet(*opener->currentContext(), [first](tk::BuildContext&) { return sheetPage("Proxy groups", first); });
      t.pumpAndSettle();
      if (turnsDark) {
        t.pumpView(testing::kitRoot(page(), nav, tessel::Brightness::dark, {}, around));
        t.pumpAndSettle();
      }
      return t.renderToImage();
    };
    const QImage turned = shot(true), dark = shot(false);
    testing::saveToGallery(turned, QString("nested_sheet_turned_dark_%1").arg(int(size.width)));
    // The page's title bar and its body, under the scrim.
    for (const QPoint at : {QPoint(20, 20), QPoint(60, int(size.height) - 40)})
      EXPECT_EQ(turned.pixelColor(at), dark.pixelColor(at)) << size.width << " at " << at.x() << "," << at.y();
  }
}
}  // namespace
}  // namespace ks::ui
