// The resizable sheet navigator: the box follows the page it shows through pushes and pops,
// starts where it is when a pop interrupts a push, and never becomes infinite.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"
#include "tessel_ui/shell/resizable_navigator.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using tk::test::Tester;

using ResizablePage = ResizableNavigatorRouteMixin<tk::PageRouteBuilder>;

tk::RoutePtr page(double height) {
  auto holder = std::make_shared<ResizablePage*>(nullptr);
  auto r = std::make_shared<ResizablePage>([holder, height](tk::BuildContext&, tk::Animation*, tk::Animation*) -> tk::ViewPtr {
    return (*holder)->resizable(tk::mk<tk::SizedBox>(300, height));
  });
  *holder = r.get();
  r->transitionDuration = tk::ms(300);
  return r;
}

struct Sheet {
  Tester t{{800, 800}};
  std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> key = tk::globalKey<tk::NavigatorState>();
  tk::GlobalKey<>* box = nullptr;
  std::shared_ptr<tk::GlobalKey<>> boxKey = tk::globalKey<>("sheet");
  Sheet() {
    auto nav = tk::keyed(key, tk::mk<tk::Navigator>());
    nav->onGenerateRoute = [](const tk::RouteSettings&) { return page(200); };
    t.pumpView(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::keyed(boxKey, tk::mk<NavigatorResizable>(nav))));
    t.pumpAndSettle();
  }
  double height() { return t.globalRect(tk::test::byKey(boxKey)).height(); }
};

TEST(ResizableNavigator, PushAndPopFollowThePages) {
  Sheet s;
  EXPECT_DOUBLE_EQ(s.height(), 200);
  s.key->currentState()->push(page(500));
  s.t.pump();
  s.t.pump(tk::ms(150));
  // Half way through the push, half way between the heights.
  EXPECT_NEAR(s.height(), 350, 20);
  s.t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(s.height(), 500);
  s.key->currentState()->pop();
  s.t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(s.height(), 200);
}

TEST(ResizableNavigator, APopDuringAPushStartsWhereTheSheetIs) {
  Sheet s;
  s.key->currentState()->push(page(500));
  s.t.pump();
  s.t.pump(tk::ms(180));  // at 0.6 of the push
  const double at = s.height();
  ASSERT_GT(at, 250);
  ASSERT_LT(at, 450);
  s.key->currentState()->pop();
  s.t.pump();
  EXPECT_NEAR(s.height(), at, 1.0);  // no jump
  s.t.pump(tk::ms(60));
  EXPECT_LT(s.height(), at);
  s.t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(s.height(), 200);
}

// A page taken offstage during its push holds the sheet where the push started, and the sheet
// follows it again once it is back.
TEST(ResizableNavigator, APageOffstageDuringItsPushHoldsTheSheet) {
  Sheet s;
  auto r = page(500);
  auto* modal = dynamic_cast<tk::ModalRoute*>(r.get());
  ASSERT_NE(modal, nullptr);
  s.key->currentState()->push(r);
  s.t.pump();
  s.t.pump(tk::ms(100));
  modal->setOffstage(true);
  s.t.pump(tk::ms(50));
  EXPECT_DOUBLE_EQ(s.height(), 200);
  modal->setOffstage(false);
  s.t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(s.height(), 500);
}

TEST(ResizableNavigator, SizesStayFiniteBeforeTheFirstLayout) {
  RouteSizes sizes;
  auto make = [] {
    return std::make_shared<tk::PageRouteBuilder>([](tk::BuildContext&, tk::Animation*, tk::Animation*) -> tk::ViewPtr { return nullptr; });
  };
  auto first = make(), second = make();
  EXPECT_FALSE(std::isfinite(sizes.value().height));  // nothing measured yet: the box takes its constraints
  sizes.didInstall(first.get());
  sizes.didReplace(first.get(), nullptr);
  sizes.didChangeContentSize(first.get(), {100, 120});
  EXPECT_EQ(sizes.value(), (tk::Size{100, 120}));
  // A route that has not been laid out yet keeps the last finite size.
  sizes.didInstall(second.get());
  sizes.didReplace(second.get(), first.get());
  EXPECT_EQ(sizes.value(), (tk::Size{100, 120}));
  sizes.didChangeContentSize(second.get(), {100, 300});
  EXPECT_EQ(sizes.value(), (tk::Size{100, 300}));
  sizes.didDispose(first.get());
  sizes.didDispose(second.get());
  sizes.dispose();
}

}  // namespace
}  // namespace tessel
