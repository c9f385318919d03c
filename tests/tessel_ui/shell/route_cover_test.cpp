// A route's sheet cover against the views that still follow it when the route goes: a view that
// lets go a frame after the route's disposal (a bar item lifted into an overlay above the
// navigator) reads a detached, dismissed cover, never freed memory; a sheet disposed after the
// route below it never reaches that route's released cover.
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/overlays/side_sheet.h"
#include "tessel_ui/shell/page_route_scope.h"
#include "tessel_ui/shell/route_queries.h"

#include "tests/tessel_ui/support/kit_labels.h"
#include "tests/tessel_ui/support/surface_harness.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(RouteCover, AViewStillFollowingACoverOutlivesItsRoute) {
  // The route only names the cover; its disposal is what releases it.
  auto route = std::make_shared<tk::PageRouteBuilder>([](tk::BuildContext&, tk::Animation*, tk::Animation*) { return tk::SizedBox::shrink(); });
  tk::ProxyAnimation* cover = coverOf(route.get());
  tk::ValueNotifier<bool> shown{true};
  tk::test::Tester t({200, 100});
  t.pumpView(tk::ValueListenableBuilder<bool>(&shown, [cover](tk::BuildContext&, const bool& on, const tk::ViewPtr&) -> tk::ViewPtr {
    if (!on) return tk::SizedBox::shrink();
    return tk::mk<tk::AnimatedBuilder>(cover, [cover](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
      return tk::mk<tk::Text>(QStringLiteral("cover %1").arg(cover->value()));
    });
  }));
  ASSERT_TRUE(t.exists(tk::test::byText("cover 0")));

  releaseCoverOf(route.get());
  // Still followed: detached and dismissed, and the view rebuilds from it.
  EXPECT_TRUE(cover->hasListeners());
  EXPECT_EQ(cover->parent(), nullptr);
  EXPECT_TRUE(cover->isDismissed());
  t.pump();
  EXPECT_TRUE(t.exists(tk::test::byText("cover 0")));

  // The view goes a frame later and lets go of the cover it followed.
  shown.setValue(false);
  t.pump();
  EXPECT_FALSE(t.exists(tk::test::byText("cover 0", true)));
  // Once nothing follows it, the next cover made frees it; a new route gets a fresh one.
  auto next = std::make_shared<tk::PageRouteBuilder>([](tk::BuildContext&, tk::Animation*, tk::Animation*) { return tk::SizedBox::shrink(); });
  tk::ProxyAnimation* fresh = coverOf(next.get());
  EXPECT_FALSE(fresh->hasListeners());
  EXPECT_TRUE(fresh->isDismissed());
  releaseCoverOf(next.get());
}

TEST(RouteCover, APageStackTakenDownUnderASideSheetLeavesItsRootsCoverAlone) {
  // A navigator going away disposes its root page, which releases the cover the sheet above
  // drives, before the sheet itself: the sheet's own dispose must not reach that cover.
  auto inner = tk::globalKey<tk::NavigatorState>("inner");
  tk::ValueNotifier<bool> shown{true};
  auto stack = tk::mk<tk::Navigator>();
  stack->onGenerateRoute = [](const tk::RouteSettings& rs) -> tk::RoutePtr {
    return std::make_shared<RootPageRoute>(tk::mk<tk::Text>(QStringLiteral("root page")), rs);
  };
  auto keyedStack = tk::keyed(inner, stack);
  auto home = tk::ValueListenableBuilder<bool>(&shown, [keyedStack](tk::BuildContext&, const bool& on, const tk::ViewPtr&) -> tk::ViewPtr {
    return on ? tk::ViewPtr(keyedStack) : tk::ViewPtr(tk::SizedBox::shrink());
  });
  tk::test::Tester t({1200, 600});
  auto outer = tk::mk<tk::Navigator>();
  outer->onGenerateRoute = [home](const tk::RouteSettings& rs) -> tk::RoutePtr {
    return std::make_shared<tk::PageRouteBuilder>([home](tk::BuildContext&, tk::Animation*, tk::Animation*) { return home; }, rs);
  };
  t.pumpView(testing::withLabels(tk::mk<Theme>(testing::pinnedTheme(Brightness::light), outer)));
  ASSERT_TRUE(inner->currentState());
  inner->currentState()->push(std::make_shared<ModalSideSheetRoute>(
      [](tk::BuildContext&) { return tk::mk<tk::Text>(QStringLiteral("side sheet")); }, Color(0.3, 0, 0, 0),
      std::nullopt, QStringLiteral("Close")));
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(tk::test::byText("side sheet")));

  shown.setValue(false);
  t.pump();
  EXPECT_FALSE(t.exists(tk::test::byText("side sheet")));
  EXPECT_FALSE(t.exists(tk::test::byText("root page")));
}

}  // namespace
}  // namespace tessel
