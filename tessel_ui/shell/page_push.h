#pragma once
// The one push app code opens pages with: a card page on the narrow mobile layout, a fade page on
// wider ones. An open page follows the layout: when the window crosses between the two it moves
// to the navigator and the route of the new layout (beside the side bar, or over the whole window
// when the navigator that held it goes with the wide layout), and its content moves under one
// global key, so that its state (a form's text, its scroll, what it opened) stays. A wide page
// dropped without a layout change (its navigator discarded) opens again through its opener.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/routes.h"
#include <any>
#include <functional>
#include <memory>
#include <vector>

namespace tk {
class NavigatorState;
}

namespace tessel {

// The route an open page is shown in for a layout: `at` is a context of the navigator it goes
// on, `mobile` the layout, `content` the page's view.
using CarriedRoute = std::function<tk::RoutePtr(tk::BuildContext& at, bool mobile, tk::ViewPtr content)>;
// The navigator a page opened from a context goes on (the nearest one, or the one sheets go on).
using CarriedNavigator = std::function<tk::NavigatorState*(tk::BuildContext&)>;

// One open page that follows the layout, from its opening until it is closed.
class CarriedPage : public std::enable_shared_from_this<CarriedPage> {
 public:
  // A page opened from `opener`, not shown yet: `open` pushes it, or a route another piece pushes
  // (an opening container's) shows `view()`.
  static std::shared_ptr<CarriedPage> make(tk::BuildContext& opener, tk::ViewPtr page, CarriedRoute route,
                                           CarriedNavigator navigatorOf = {});
  // Pushes the page on its navigator in the route of the layout of the moment.
  rt::Future<std::any> open(tk::BuildContext& opener);
  // The page as shown in a route; the same content in whatever route shows it.
  tk::ViewPtr view();
  // Completes with the result the page is closed with, wherever it is then; empty when it goes
  // with its opener.
  rt::Future<std::any> result() const { return result_.future(); }
  bool closed() const { return result_.isCompleted(); }

  // Card pages narrow, fade pages wide.
  static tk::RoutePtr pageRoute(tk::BuildContext& at, bool mobile, tk::ViewPtr content);
  // Moves every open page shown on `from` to `to`, in the layout there, lower pages first (a page
  // opened from one of them follows it): for a navigator about to go with the layout.
  static void carryAll(tk::NavigatorState* from, tk::NavigatorState* to);

 private:
  friend class CarriedViewState;
  using Opener = std::vector<std::pair<tk::Element*, std::weak_ptr<const bool>>>;

  bool shows(const tk::ModalRoute* route) const;
  void adopt(tk::ModalRoute* route);
  void watch(rt::Future<std::any> popped, std::weak_ptr<const bool> life);
  void showIn(tk::NavigatorState* nav, tk::RoutePtr route, bool instant);
  // Shows the page on `nav`; the route it leaves is added to `left`, for the caller to remove once
  // every page has moved (top first), so that no page is left under a sheet that already went.
  using Left = std::vector<std::pair<tk::Route*, std::pair<tk::NavigatorState*, std::weak_ptr<const bool>>>>;
  void moveTo(tk::NavigatorState* nav, bool mobile, Left& left);
  static void removeLeft(Left& left);
  void dropped();
  void complete(std::any result);
  tk::Element* mountedOpener() const;
  tk::NavigatorState* targetOfOpener() const;
  static void followLayout();
  static void carryOut(tk::NavigatorState* gone, tk::NavigatorState* above);

  std::shared_ptr<tk::GlobalKeyBase> key_;
  tk::ViewPtr content_;
  CarriedRoute route_;
  CarriedNavigator navigatorOf_;
  Opener opener_;
  std::weak_ptr<CarriedPage> parent_;  // the open page the opener lies on
  bool mobile_ = false;                 // the layout of the route it is shown in
  bool moving_ = false;
  tk::ModalRoute* shownIn_ = nullptr;
  std::weak_ptr<tk::Route> shownRoute_;  // when the page pushed it itself
  // Routes the page left, kept until its content has built where it went: what the content
  // registered with them it takes back there.
  std::vector<std::shared_ptr<tk::Route>> left_;
  std::weak_ptr<const bool> shownLife_;
  tk::NavigatorState* nav_ = nullptr;
  std::weak_ptr<const bool> navLife_;
  rt::Future<std::any> popped_;  // of the route it is shown in
  rt::Completer<std::any> result_;
};

class BaseNavigator {
 public:
  // Pushes `page` on the context's nearest navigator; completes with the page's result when it is
  // closed (wherever the layout has moved it by then), or empty when the opener is gone.
  static rt::Future<std::any> push(tk::BuildContext& ctx, tk::ViewPtr page);
  // The route for `page` in the layout of the moment.
  static tk::RoutePtr routeOf(tk::BuildContext& ctx, tk::ViewPtr page);
};

}  // namespace tessel
