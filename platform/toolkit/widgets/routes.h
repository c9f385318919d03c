#pragma once
// Routes: transitions, modal scopes and page routes.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/overlay.h"
#include <QString>
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tk {

class NavigatorState;

// A route's name and arguments.
struct RouteSettings {
  QString name;
  std::any arguments;
};

// What a pop request does to the current route.
enum class RoutePopDisposition { pop, doNotPop, bubble };

// An entry of a navigator: overlay entries, the life-cycle hooks, local history and pop guards.
// The navigator owns its routes and calls the hooks.
class Route {
 public:
  explicit Route(RouteSettings s = {}) : settings(std::move(s)) {}
  virtual ~Route();
  RouteSettings settings;
  NavigatorState* navigator() const { return navigator_; }
  const std::vector<OverlayEntryPtr>& overlayEntries() const { return entries_; }
  // Lifecycle hooks.
  virtual void install();
  virtual void didPush();
  virtual void didAdd();
  virtual void didReplace(Route* old) {}
  // False when the route handled the pop itself (local history).
  virtual bool didPop(const std::any& result);
  virtual void didPopNext(Route* next) {}
  virtual void didChangeNext(Route* next) {}
  virtual void didChangePrevious(Route* previous) {}
  virtual void didComplete(const std::any& result);
  virtual void dispose();
  virtual std::vector<OverlayEntryPtr> createOverlayEntries() { return {}; }
  virtual RoutePopDisposition popDisposition() const;
  virtual bool willHandlePopInternally() const { return !localHistory_.empty(); }
  bool isCurrent() const;
  bool isFirst() const;
  bool isActive() const;
  // Complete with the pop result (an empty std::any when popped without one) once the route is
  // popped or removed.
  rt::Future<std::any> popped() const { return popped_.future(); }
  rt::Future<std::any> completed() const { return completed_.future(); }
  // Local history: popping removes the last entry first. The token removes one entry (its
  // onRemove runs) wherever it stands.
  int addLocalHistoryEntry(std::function<void()> onRemove);
  void removeLocalHistoryEntry();
  void removeLocalHistoryEntry(int token);
  // Pop guards: each returns true when the route may pop now.
  int addPopGuard(std::function<bool()> canPop, std::function<void(bool didPop)> onPopInvoked = {});
  void removePopGuard(int token);
  void notifyPopInvoked(bool didPop);
  virtual bool offstage() const { return false; }
  // Expires when the route object is destroyed, for waits that may outlive it.
  std::weak_ptr<const bool> lifeToken() const { return life_; }
  bool isDisposed() const { return disposed_; }

 protected:
  friend class NavigatorState;
  NavigatorState* navigator_ = nullptr;
  std::vector<OverlayEntryPtr> entries_;
  std::vector<std::pair<int, std::function<void()>>> localHistory_;
  int nextHistory_ = 1;
  struct Guard {
    int token;
    std::function<bool()> canPop;
    std::function<void(bool)> onPopInvoked;
  };
  std::vector<Guard> guards_;
  int nextGuard_ = 1;
  bool disposed_ = false;

 private:
  rt::Completer<std::any> popped_, completed_;
  std::shared_ptr<const bool> life_ = std::make_shared<const bool>(true);
};

// Routes are shared by the navigator and whoever pushed them.
using RoutePtr = std::shared_ptr<Route>;

// A route that animates in and out on a controller of its own; the route below follows through
// the secondary animation.
class TransitionRoute : public Route {
 public:
  using Route::Route;
  ~TransitionRoute() override;
  Duration transitionDuration = ms(300);
  std::optional<Duration> reverseTransitionDuration;
  virtual bool opaque() const = 0;
  virtual bool canTransitionTo(TransitionRoute* next) const { return true; }
  virtual bool canTransitionFrom(TransitionRoute* previous) const { return true; }
  // Overridable: the controller and its ticker provider.
  virtual std::unique_ptr<AnimationController> createAnimationController();
  // Overridable: the motion of a push (forward) or a pop; null runs the controller by duration.
  virtual SimulationPtr createSimulation(bool forward) { return nullptr; }
  Animation* animation() const { return controller_.get(); }
  Animation* secondaryAnimation() const { return secondary_.get(); }
  AnimationController* controller() const { return controller_.get(); }
  void install() override;
  void didPush() override;
  void didAdd() override;
  void didReplace(Route* old) override;
  bool didPop(const std::any& result) override;
  void didPopNext(Route* next) override;
  void didChangeNext(Route* next) override;
  void dispose() override;
  bool skipTransition = false;  // a zero-length transition (replace)

 protected:
  // The secondary animation follows `next` when the two may transition, else stands still.
  void followNext(Route* next);
  std::unique_ptr<AnimationController> controller_;
  std::unique_ptr<ProxyAnimation> secondary_;
  int statusToken_ = 0;
};

// Builds the motion a route lends to the route below it, from the receiving route's context, its
// animation, its secondary animation (which follows the lending route) and its own transitions;
// null keeps those transitions.
using DelegatedTransitionBuilder = Fn<ViewPtr(BuildContext&, Animation* animation, Animation* secondary, ViewPtr child)>;

// A route with a barrier that blocks what is below, a focus scope and the page built in it.
class ModalRoute : public TransitionRoute {
 public:
  using TransitionRoute::TransitionRoute;
  // The motion this route lends to the route below while it covers it; null lends none.
  DelegatedTransitionBuilder delegatedTransition;
  // The motion lent by the route above, which then replaces this route's own secondary motion.
  const DelegatedTransitionBuilder& receivedTransition() const { return received_; }
  std::optional<Color> barrierColor;
  bool barrierDismissible = false;
  QString barrierLabel;
  bool maintainState = true;
  virtual ViewPtr buildPage(BuildContext& ctx, Animation* animation, Animation* secondary) = 0;
  virtual ViewPtr buildTransitions(BuildContext& ctx, Animation* animation, Animation* secondary, ViewPtr child) { return child; }
  virtual ViewPtr buildModalBarrier();
  // A press on the barrier: pops this route while it is the navigator's top one. A press handled
  // after the route started leaving (queued behind the one that dismissed it) pops nothing: it
  // would otherwise reach the route below.
  void dismissFromBarrier();
  std::vector<OverlayEntryPtr> createOverlayEntries() override;
  void setOffstage(bool o);
  bool offstage() const override { return offstage_; }
  FocusScopeNode focusScope{"route"};
  // False: pushing the route leaves the focus where it is (a menu beside a field that keeps typing).
  bool requestFocus = true;
  void didPush() override;
  void didAdd() override;
  bool didPop(const std::any& result) override;
  void didPopNext(Route* next) override;
  void didChangeNext(Route* next) override;
  void changedInternalState();
  // Whether a back gesture may start now: the route is current and not the first, has fully
  // arrived, nothing moves above it, no pop guard refuses and no gesture runs already.
  virtual bool popGestureEnabled() const;
  // The page's transitions, inside the motion lent by the route above when there is one.
  ViewPtr buildFlexibleTransitions(BuildContext& ctx, ViewPtr child);
  static ModalRoute* of(BuildContext& ctx);

 private:
  void receiveTransitionFrom(Route* next);
  bool offstage_ = false;
  bool hadFocusAtPop_ = false;
  DelegatedTransitionBuilder received_;
  // Stands for the secondary animation while a lent motion replaces it: always dismissed.
  ProxyAnimation stillSecondary_;
  OverlayEntryPtr page_, barrier_;
};

// A full-screen, opaque modal route.
class PageRoute : public ModalRoute {
 public:
  using ModalRoute::ModalRoute;
  bool opaque() const override { return true; }
  bool fullscreenDialog = false;
};

// A page route from functions; the default transition fades.
class PageRouteBuilder : public PageRoute {
 public:
  explicit PageRouteBuilder(std::function<ViewPtr(BuildContext&, Animation*, Animation*)> page, RouteSettings s = {})
      : PageRoute(std::move(s)), pageBuilder(std::move(page)) {}
  std::function<ViewPtr(BuildContext&, Animation*, Animation*)> pageBuilder;
  std::function<ViewPtr(BuildContext&, Animation*, Animation*, ViewPtr)> transitionsBuilder;
  bool opaqueRoute = true;
  bool opaque() const override { return opaqueRoute; }
  ViewPtr buildPage(BuildContext& ctx, Animation* a, Animation* s) override { return pageBuilder(ctx, a, s); }
  ViewPtr buildTransitions(BuildContext& ctx, Animation* a, Animation* s, ViewPtr child) override;
};

// A modal route that does not cover what is below.
class PopupRoute : public ModalRoute {
 public:
  using ModalRoute::ModalRoute;
  bool opaque() const override { return false; }
};

}  // namespace tk
