#pragma once
// The one push app code opens pages with: a card page on the narrow mobile layout, a fade page on
// wider ones; a wide-layout page whose route is dropped without a result (its navigator discarded
// while the layout changes), and a narrow one when the window widens, is opened again through its
// opener, or the nearest of the opener's ancestors still mounted when the change rebuilt it.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/routes.h"
#include <any>
#include <functional>

namespace tessel {

// A page opened the narrow way (a card or container page over the whole window): once the window
// widens it leaves its route, with no result, and after that frame `reopen` opens it again the
// way of the new layout, beside the side bar. Its state only keeps the one-time switch.
class NarrowPage : public tk::StatefulView {
 public:
  NarrowPage(tk::ViewPtr child, std::function<void()> reopen) : child(std::move(child)), reopen(std::move(reopen)) {}
  tk::ViewPtr child;
  std::function<void()> reopen;
  std::unique_ptr<tk::StateBase> createState() const override;
  // Whether `ctx` lies on a narrow page: a page opened from there leaves with it rather than
  // opening beside the side bar over a page that is itself about to move.
  static bool isInside(tk::BuildContext& ctx);
};

class BaseNavigator {
 public:
  // Pushes `page` on the context's nearest navigator; completes with the page's result when it is
  // closed (for a reopened page, when the reopened page is closed), or empty when the opener is gone.
  static rt::Future<std::any> push(tk::BuildContext& ctx, tk::ViewPtr page);
  // The route for `page` in the layout of the moment.
  static tk::RoutePtr routeOf(tk::BuildContext& ctx, tk::ViewPtr page);
};

}  // namespace tessel
