// Bar item presence: items paint fully outside routes, follow their card route's bar items, and
// publish the filled flag to what they wrap.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/navigator.h"
#include "tessel_ui/bar_item_presence.h"
#include "tessel_ui/card_route.h"

#include "surface_harness.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using tk::test::Tester;

// Both tests build their bar item here: a 40 x 40 red box whose builder runs below the item, so
// the lookup from its context finds the flag that item publishes. The caller's pointer is written
// on each build, and a null `filled` skips the lookup. Placed at the top left, the box covers (0,
// 0) to (40, 40), so the tests sample its middle, (20, 20).
tk::ViewPtr redItem(tk::ValueNotifier<bool>** filled) {
  return BarItemPresence::item(tk::mk<tk::Builder>([filled](tk::BuildContext& ctx) -> tk::ViewPtr {
    if (filled) *filled = BarItemPresence::filledOf(ctx);
    return tk::mk<tk::ColoredBox>(tk::colors::red, tk::mk<tk::SizedBox>(40, 40));
  }));
}

TEST(BarItemPresenceOutsideRoutes, PaintsFullyAndPublishesTheFilledFlag) {
  tk::ValueNotifier<bool>* filled = nullptr;
  // Starts as a non-null marker that is never dereferenced: the null check below passes only if
  // the builder ran and found no flag above the item.
  tk::ValueNotifier<bool>* outside = reinterpret_cast<tk::ValueNotifier<bool>*>(1);
  Tester t({200, 200});
  t.pumpView(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
    outside = BarItemPresence::filledOf(ctx);
    return redItem(&filled);
  })));
  EXPECT_EQ(outside, nullptr);
  // Has to stop the test here, since the next line dereferences the pointer.
  ASSERT_NE(filled, nullptr);
  EXPECT_TRUE(filled->value());
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {20, 20}), tk::colors::red));
}

TEST(BarItemPresenceOnCards, ReturnsWhenTheRouteAboveLeaves) {
  Tester t({300, 300});
  auto key = tk::globalKey<tk::NavigatorState>();
  auto nav = tk::keyed(key, tk::mk<tk::Navigator>());
  nav->onGenerateRoute = [](const tk::RouteSettings& s) -> tk::RoutePtr {
    return std::make_shared<CardPageRoute>([](tk::BuildContext&) -> tk::ViewPtr {
      return tk::mk<tk::ColoredBox>(tk::colors::white, tk::mk<tk::Align>(tk::Alignment::topLeft(), redItem(nullptr)));
    }, s);
  };
  t.pumpView(tk::mk<Theme>(testing::pinnedTheme(Brightness::light), nav));
  t.pumpAndSettle();
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {20, 20}), tk::colors::red));
  // The blue page fills the screen and has no bar item of its own, so red at (20, 20) after the
  // pop can only come from the first route's item.
  key->currentState()->push(std::make_shared<CardPageRoute>(
      [](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<tk::ColoredBox>(tk::colors::blue, tk::SizedBox::expand()); }));
  // Lets the push finish first, so that the pop starts from a route at rest and not from the
  // middle of its transition.
  t.pumpAndSettle();
  key->currentState()->pop();
  t.pumpAndSettle();
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {20, 20}), tk::colors::red));
  EXPECT_TRUE(t.takeErrors().empty());
}

}  // namespace
}  // namespace tessel
