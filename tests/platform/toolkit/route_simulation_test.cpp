// Routes that run their pushes and pops on a simulation of their own.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/text.h"
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace tk;
using tk::test::Tester;

namespace {

// A page route whose push and pop run on a critically damped spring; records each request.
class SpringRoute : public PageRouteBuilder {
 public:
  using PageRouteBuilder::PageRouteBuilder;
  std::vector<bool> asked;
  SimulationPtr createSimulation(bool forward) override {
    asked.push_back(forward);
    double from = controller()->value();
    return std::make_shared<SpringSimulation>(SpringDescription::withDurationAndBounce(0.5, 0), from, forward ? 1.0 : 0.0, 0,
                                              Tolerance{}, true);
  }
};

}  // namespace

TEST(RouteSimulation, PushAndPopRunOnTheRoutesOwnSimulation) {
  Tester t({200, 200});
  auto key = globalKey<NavigatorState>();
  auto nav = keyed(key, mk<Navigator>());
  nav->onGenerateRoute = [](const RouteSettings& s) -> RoutePtr {
    return std::make_shared<PageRouteBuilder>([](BuildContext&, Animation*, Animation*) { return mk<Text>("home"); }, s);
  };
  t.pumpView(nav);
  auto route = std::make_shared<SpringRoute>([](BuildContext&, Animation*, Animation*) { return mk<Text>("sprung"); });
  route->transitionDuration = ms(100);  // a curve would be done long before the spring
  key->currentState()->push(route);
  t.pump();
  t.pump(ms(150));
  ASSERT_EQ(route->asked, std::vector<bool>{true});
  double v = route->animation()->value();
  EXPECT_GT(v, 0.3);
  EXPECT_LT(v, 0.999);  // still moving on the spring at 150 ms
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(route->animation()->value(), 1.0);

  key->currentState()->pop();
  t.pump();
  EXPECT_EQ(route->asked, (std::vector<bool>{true, false}));
  EXPECT_EQ(route->animation()->status(), AnimationStatus::reverse);
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(test::byText("sprung")));  // dismissed and removed
}
