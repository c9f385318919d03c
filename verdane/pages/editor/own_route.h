#pragma once
// The route an editor page stands on, held without owning it: a save that ends after the page
// went, under the leave question or with another page above it, closes only that route, and only
// while it is still there.
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"
#include <memory>

namespace ks::pages {

struct OwnRoute {
  tk::Route* route = nullptr;
  std::weak_ptr<const bool> routeLife, navigatorLife;

  static OwnRoute of(tk::BuildContext& at) {
    OwnRoute r;
    r.route = tk::ModalRoute::of(at);
    if (!r.route) return r;
    r.routeLife = r.route->lifeToken();
    if (tk::NavigatorState* nav = r.route->navigator()) r.navigatorLife = nav->lifeToken();
    return r;
  }
  void close() const {
    if (!route || routeLife.expired() || navigatorLife.expired() || route->isDisposed()) return;
    tk::NavigatorState* nav = route->navigator();
    if (!nav || !nav->isPresent(route)) return;
    if (route->isCurrent()) nav->pop();
    else nav->removeRoute(route);
  }
};

}  // namespace ks::pages
