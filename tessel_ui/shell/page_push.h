#pragma once
// The one push app code opens pages with: a card page on the narrow mobile layout, a fade page on
// wider ones; a wide-layout page whose route is dropped without a result (its navigator discarded
// while the layout changes) is opened again through the same context.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/routes.h"
#include <any>

namespace tessel {

class BaseNavigator {
 public:
  // Pushes `page` on the context's nearest navigator; completes with the page's result when it is
  // closed (for a reopened page, when the reopened page is closed), or empty when the opener is gone.
  static rt::Future<std::any> push(tk::BuildContext& ctx, tk::ViewPtr page);
  // The route for `page` in the layout of the moment.
  static tk::RoutePtr routeOf(tk::BuildContext& ctx, tk::ViewPtr page);
};

}  // namespace tessel
