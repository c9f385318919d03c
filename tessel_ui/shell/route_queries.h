#pragma once
// Route queries every wait for a page to arrive relies on: the root navigator's key, the chain of
// routes that carry a view (its page's route, then the routes carrying the sheets it sits in),
// whether any of them still arrives, and a wait until all have settled. Also the route of a
// navigation tab's root page, painted from a snapshot while a sheet moves over it.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"
#include <memory>
#include <vector>

namespace tessel {

// The key the app's root navigator is built with; code without a view reaches it through this.
const std::shared_ptr<tk::GlobalKey<tk::NavigatorState>>& rootNavigatorKey();

// The navigator of a paged sheet's pages: routes on it are carried by the route of the sheet.
class SheetPagesNavigator : public tk::Navigator {
 public:
  using tk::Navigator::Navigator;
  // Whether `nav` was built from a SheetPagesNavigator.
  static bool is(tk::NavigatorState* nav);
};

// The navigator of a navigation tab's own pages beside the side rail. Sheets and popups opened
// from its pages go over the whole window, so that their scrim covers the rail too.
class TabPagesNavigator : public tk::Navigator {
 public:
  using tk::Navigator::Navigator;
  // Whether `nav` was built from a TabPagesNavigator.
  static bool is(tk::NavigatorState* nav);
};

// The route sheets opened over `route` cover: `route` itself, or, while it lies in a tab's own
// navigator, the route that carries that navigator.
tk::ModalRoute* sheetHostOf(tk::ModalRoute* route);

// The routes that carry `ctx`, innermost first: its page route (routeOf), then, while a route
// lives in a sheet's page navigator, the route that carries that navigator. Registers dependencies.
std::vector<tk::ModalRoute*> routesCarrying(tk::BuildContext& ctx);
// True while any carrying route is offstage or its animation runs.
bool isRouteArriving(tk::BuildContext& ctx);
// Completes once every carrying route (taken at the call) has settled, innermost first; at once
// (in a later microtask) without any. A route removed while offstage counts as settled.
rt::Future<void> whenRouteSettled(tk::BuildContext& ctx);
// Completes once `route` is onstage (or gone) and its animation is still.
rt::Future<void> whenSettled(tk::ModalRoute* route);
// Completes at the first status of `animation` that is completed or dismissed; in a later
// microtask when it is still already.
rt::Future<void> whenStill(tk::Animation* animation);

// The route of a navigation tab's root page: shown at once, moved by any route above that lends a
// motion, and painted from a snapshot while a sheet covers it and moves.
class RootPageRoute : public tk::PageRoute {
 public:
  explicit RootPageRoute(tk::ViewPtr child, tk::RouteSettings settings = {});
  ~RootPageRoute() override;
  tk::ViewPtr child;
  bool canTransitionTo(tk::TransitionRoute* next) const override;
  tk::ViewPtr buildPage(tk::BuildContext& ctx, tk::Animation*, tk::Animation*) override;
  void dispose() override;
};

// Paints `child` from a snapshot while `cover` runs, unless liquid glass is on; live otherwise.
class StillUnderSheet : public tk::StatefulView {
 public:
  StillUnderSheet(tk::Animation* cover, tk::ViewPtr child) : cover(cover), child(std::move(child)) {}
  tk::Animation* cover;
  tk::ViewPtr child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace tessel
