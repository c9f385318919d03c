// The leave guard: nothing to guard leaves at once; a guard asks, stays on no, pops once on yes
// and then reports leaving; an open local history entry closes first without asking; a page
// removed while the question is open neither pops nor reports.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/text.h"
#include "tests/verdane/ui/app_harness.h"
#include "verdane/widgets/pop_guard.h"

#include <gtest/gtest.h>

namespace ks::widgets {
namespace {

using tk::test::byText;

struct GuardRig {
  ks::testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  tk::test::Tester t{{400, 300}};
  // The answer canLeave gives once `answer` is completed; how often it was asked and left.
  std::shared_ptr<rt::Completer<bool>> answer;
  int asked = 0, left = 0;
  bool guarded = true;
  std::shared_ptr<tk::PageRouteBuilder> route;

  GuardRig() { t.pumpView(ks::testing::kitRoot(tk::mk<tk::Text>("home"), nav)); t.pumpAndSettle(); }
  void push() {
    route = std::make_shared<tk::PageRouteBuilder>([this](tk::BuildContext&, tk::Animation*, tk::Animation*) -> tk::ViewPtr {
      auto g = tk::mk<PopGuard>(tk::mk<tk::Text>("guarded"));
      if (guarded)
        g->canLeave = [this](tk::BuildContext&) -> QCoro::Task<bool> {
          ++asked;
          answer = std::make_shared<rt::Completer<bool>>();
          auto waiting = answer->future();
          co_return co_await std::move(waiting);
        };
      g->onLeft = [this]() -> QCoro::Task<void> {
        ++left;
        co_return;
      };
      return g;
    });
    (void)nav->currentState()->push(route);
    t.pumpAndSettle();
  }
  void back() {
    (void)nav->currentState()->maybePop();
    settle();
  }
  void settle() {
    t.loop().checkpoint();
    t.pumpAndSettle();
  }
  bool onPage() { return t.exists(byText("guarded")); }
};

TEST(PopGuard, WithoutAQuestionTheBackActionLeavesAtOnceAndReportsNothing) {
  GuardRig r;
  r.guarded = false;
  r.push();
  r.back();
  EXPECT_FALSE(r.onPage());
  EXPECT_EQ(r.left, 0);
}

TEST(PopGuard, NoKeepsThePageYesLeavesOnceThenReports) {
  GuardRig r;
  r.push();
  r.back();
  ASSERT_EQ(r.asked, 1);
  EXPECT_TRUE(r.onPage());
  r.answer->complete(false);
  r.settle();
  EXPECT_TRUE(r.onPage());
  EXPECT_EQ(r.left, 0);

  r.back();
  ASSERT_EQ(r.asked, 2);
  r.answer->complete(true);
  r.settle();
  EXPECT_FALSE(r.onPage());
  EXPECT_TRUE(r.t.exists(byText("home")));  // popped once: the home page stays
  EXPECT_EQ(r.left, 1);
}

TEST(PopGuard, AnOpenSearchClosesFirstWithoutAsking) {
  GuardRig r;
  r.push();
  int closed = 0;
  r.route->addLocalHistoryEntry([&closed] { ++closed; });
  r.back();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(r.asked, 0);
  EXPECT_TRUE(r.onPage());
  r.back();
  EXPECT_EQ(r.asked, 1);
}

TEST(PopGuard, APageRemovedWhileAskingNeitherPopsNorReports) {
  GuardRig r;
  r.push();
  r.back();
  ASSERT_EQ(r.asked, 1);
  r.nav->currentState()->removeRoute(r.route.get());
  r.settle();
  EXPECT_FALSE(r.onPage());
  r.answer->complete(true);
  r.settle();
  EXPECT_TRUE(r.t.exists(byText("home")));  // the home route was not popped in its place
  EXPECT_EQ(r.left, 0);
}

}  // namespace
}  // namespace ks::widgets
