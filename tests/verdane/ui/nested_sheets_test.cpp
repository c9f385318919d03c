// Nested pages: from a page inside a paged sheet the next page stays in the sheet; from a normal
// page it opens a page on the page's navigator.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/paged_sheet_route.h"
#include "tessel_ui/route_queries.h"
#include "tessel_ui/scopes.h"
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
  EXPECT_FALSE(isSheetPage(*opener->currentContext()));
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
  EXPECT_TRUE(isSheetPage(*opener->currentContext()));
  auto next = tk::globalKey<tk::StateBase>("next");
  pushNestedPage(*opener->currentContext(), marked(next));
  t.pumpAndSettle();
  EXPECT_EQ(sheetNav->currentState()->history().size(), 2u);
  EXPECT_TRUE(dynamic_cast<tessel::PagedSheetRoute*>(sheetNav->currentState()->current()));
  EXPECT_EQ(nav->currentState()->history().size(), 1u);
}

}  // namespace
}  // namespace ks::ui
