#pragma once
// The navigator: a stack of routes shown in an overlay.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/overlay.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include <QString>
#include <any>
#include <functional>
#include <memory>
#include <vector>

namespace tk {

// Hears the navigator's pushes, pops, removals and replacements; not owned by the navigator.
class NavigatorObserver {
 public:
  virtual ~NavigatorObserver() = default;
  virtual void didPush(Route* route, Route* previous) {}
  virtual void didPop(Route* route, Route* previous) {}
  virtual void didRemove(Route* route, Route* previous) {}
  virtual void didReplace(Route* newRoute, Route* oldRoute) {}
};

// Bubbles up when the navigator's history changes.
struct NavigationNotification : Notification {
  bool canHandlePop = false;
};

// A stack of routes shown in an overlay; the initial route comes from the route factory.
class Navigator : public StatefulView {
 public:
  Navigator() = default;
  QString initialRoute = "/";
  std::function<RoutePtr(const RouteSettings&)> onGenerateRoute;
  std::function<RoutePtr(const RouteSettings&)> onUnknownRoute;
  std::vector<NavigatorObserver*> observers;
  std::unique_ptr<StateBase> createState() const override;
  static NavigatorState* of(BuildContext& ctx, bool rootNavigator = false);
  static NavigatorState* maybeOf(BuildContext& ctx, bool rootNavigator = false);
};

// Owns the routes of the stack and runs their transitions; the futures of pushes complete with
// the pop results.
class NavigatorState : public TickerProviderState<Navigator> {
 public:
  void initState() override;
  void dispose() override;
  ViewPtr build(BuildContext& ctx) override;

  rt::Future<std::any> push(RoutePtr r);
  rt::Future<std::any> pushNamed(const QString& name, std::any args = {});
  rt::Future<std::any> pushReplacement(RoutePtr r, std::any result = {}, bool instant = false);
  rt::Future<std::any> pushAndRemoveUntil(RoutePtr r, std::function<bool(Route&)> keep);
  rt::Future<std::any> pushNamedAndRemoveUntil(const QString& name, std::function<bool(Route&)> keep, std::any args = {});
  void replace(Route* old, RoutePtr r);
  void pop(std::any result = {});
  // Honours pop guards and local history; false when nothing popped.
  rt::Future<bool> maybePop(std::any result = {});
  bool canPop() const;
  void popUntil(std::function<bool(Route&)> predicate);
  void removeRoute(Route* r);
  Route* current() const;
  std::vector<Route*> history() const;
  // A user gesture drives a route (a back swipe); routes may read it.
  ValueNotifier<bool> userGestureInProgress{false};
  void didStartUserGesture() { userGestureInProgress.setValue(true); }
  void didStopUserGesture() { userGestureInProgress.setValue(false); }
  OverlayState* overlay() const;
  // Called by a route when its exit animation finished.
  void finalizeRoute(Route* r);
  Route* routeBelow(const Route* r) const;
  Route* routeAbove(const Route* r) const;
  bool isPresent(const Route* r) const;
  // Expires when this state is destroyed, for waits that may outlive it.
  std::weak_ptr<const bool> lifeToken() const { return life_; }

 private:
  RoutePtr routeFor(const RouteSettings& s);
  void insertEntries(Route* r);
  void updateOffstage();
  void notifyNavigation();
  struct Entry {
    RoutePtr route;
    enum class Life { pushing, idle, popping, removing, disposed } life = Life::idle;
  };
  std::vector<Entry> history_;
  std::vector<RoutePtr> popping_;
  std::shared_ptr<GlobalKey<OverlayState>> overlayKey_ = globalKey<OverlayState>("navigator overlay");
  std::vector<OverlayEntryPtr> pendingInitial_;
  std::shared_ptr<const bool> life_ = std::make_shared<const bool>(true);
};

}  // namespace tk
