// A route lending its motion to the route below it, which then moves by that instead of its own.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/text.h"
#include <gtest/gtest.h>
#include <memory>

using namespace tk;
using tk::test::Tester;

namespace {

// Moves `child` right (own) or down (lent) by 100 x the secondary animation's value.
ViewPtr shiftBy(Animation* secondary, bool down, ViewPtr child) {
  return mk<ListenableBuilder>(secondary, [secondary, down](BuildContext&, const ViewPtr& c) -> ViewPtr {
    double d = 100 * secondary->value();
    return mk<Padding>(down ? EdgeInsets::only(0, d, 0, 0) : EdgeInsets::only(d, 0, 0, 0), c);
  }, child);
}

// The first page: slides right under a covering route by its own secondary motion.
class HomeRoute : public PageRouteBuilder {
 public:
  explicit HomeRoute(bool onlyLent)
      : PageRouteBuilder([](BuildContext&, Animation*, Animation*) -> ViewPtr { return mk<Text>("home"); }), onlyLent(onlyLent) {
    transitionsBuilder = [](BuildContext&, Animation*, Animation* s, ViewPtr child) { return shiftBy(s, false, child); };
  }
  // Like a tab's root page: moves only for a route that lends its motion.
  bool onlyLent;
  bool canTransitionTo(TransitionRoute* next) const override {
    auto* m = dynamic_cast<ModalRoute*>(next);
    return !onlyLent || (m && m->delegatedTransition);
  }
};

std::shared_ptr<PageRouteBuilder> coveringRoute(DelegatedTransitionBuilder lent) {
  auto r = std::make_shared<PageRouteBuilder>([](BuildContext&, Animation*, Animation*) -> ViewPtr { return mk<Text>("top"); });
  r->opaqueRoute = false;  // the page below stays painted and laid out
  r->transitionDuration = ms(200);
  r->delegatedTransition = std::move(lent);
  return r;
}

DelegatedTransitionBuilder lendDown() {
  return [](BuildContext&, Animation*, Animation* secondary, ViewPtr child) -> ViewPtr { return shiftBy(secondary, true, child); };
}

}  // namespace

TEST(DelegatedTransition, TheRouteBelowMovesByTheLentMotionOrItsOwn) {
  auto lent = lendDown();
  struct Case {
    const char* name;
    bool onlyLent;
    bool lends;
    bool homeLendsTheSame;
    double right, down;  // of "home" halfway through the push, as fractions of 100 x the value
  } cases[] = {
      {"lent motion replaces the own secondary motion", false, true, false, 0, 1},
      {"no lent motion: the own secondary motion", false, false, false, 1, 0},
      {"root-like route under a route that lends", true, true, false, 0, 1},
      {"root-like route under a route that lends none: still", true, false, false, 0, 0},
      {"both lend the same motion: each keeps its own", false, true, true, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tester t({300, 300});
    auto key = globalKey<NavigatorState>();
    auto nav = keyed(key, mk<Navigator>());
    nav->onGenerateRoute = [&c, lent](const RouteSettings& s) -> RoutePtr {
      auto r = std::make_shared<HomeRoute>(c.onlyLent);
      r->settings = s;
      if (c.homeLendsTheSame) r->delegatedTransition = lent;
      return r;
    };
    t.pumpView(nav);
    auto top = coveringRoute(c.lends ? lent : DelegatedTransitionBuilder());
    key->currentState()->push(top);
    t.pump();
    t.pump(ms(100));
    double v = top->animation()->value();
    ASSERT_GT(v, 0.2);
    ASSERT_LT(v, 0.9);
    Rect home = t.globalRect(test::byText("home"));
    EXPECT_NEAR(home.left, 100 * v * c.right, 0.6);
    EXPECT_NEAR(home.top, 100 * v * c.down, 0.6);
    t.pumpAndSettle();

    // Popping runs the same motion back; once the covering route is gone nothing is lent.
    key->currentState()->pop();
    t.pump();
    t.pump(ms(100));
    double back = top->animation()->value();
    home = t.globalRect(test::byText("home"));
    EXPECT_NEAR(home.left, 100 * back * c.right, 0.6);
    EXPECT_NEAR(home.top, 100 * back * c.down, 0.6);
    t.pumpAndSettle();
    EXPECT_FALSE(t.exists(test::byText("top")));
    home = t.globalRect(test::byText("home"));
    EXPECT_EQ(home.left, 0);
    EXPECT_EQ(home.top, 0);
  }
}

TEST(DelegatedTransition, ALentBuilderThatReturnsNothingKeepsTheOwnMotionStill) {
  Tester t({300, 300});
  auto key = globalKey<NavigatorState>();
  auto nav = keyed(key, mk<Navigator>());
  nav->onGenerateRoute = [](const RouteSettings& s) -> RoutePtr {
    auto r = std::make_shared<HomeRoute>(false);
    r->settings = s;
    return r;
  };
  t.pumpView(nav);
  auto* home = static_cast<ModalRoute*>(key->currentState()->history().front());
  auto top = coveringRoute([](BuildContext&, Animation*, Animation*, ViewPtr) -> ViewPtr { return nullptr; });
  key->currentState()->push(top);
  t.pump();
  t.pump(ms(100));
  EXPECT_TRUE(bool(home->receivedTransition()));
  // The lent motion gave nothing back: the own secondary motion stays suppressed, not half-played.
  EXPECT_EQ(t.globalRect(test::byText("home")).left, 0);
  t.pumpAndSettle();
  key->currentState()->removeRoute(top.get());
  t.pumpAndSettle();
  EXPECT_FALSE(bool(home->receivedTransition()));
}
