/*
 * Declares a stack of screens drawn as layered overlay entries. A NavigatorState owns the routes
 * in its history, each route holds the OverlayEntry objects that show it, and an OverlayState
 * holds the combined entry list that it builds from. Control runs from the navigator into a
 * route's virtual hooks (install, didPush, didPop, dispose), while results travel back through
 * futures of std::any. Shared pointers carry ownership. The raw Route and OverlayEntry pointers
 * passed around are borrowed and hold only while an owner keeps the object.
 */
#pragma once
// Overlay, navigator, routes (transition, modal, page, popup, dialog), modal barriers, pop guards.
#include "platform/toolkit/boxes.h"
#include "platform/toolkit/focus.h"
#include <any>

namespace tk {

class OverlayState;
class NavigatorState;

// Deriving from enable_shared_from_this means an entry has to be held by an OverlayEntryPtr before
// shared_from_this works on it; one built on the stack would throw std::bad_weak_ptr.
class OverlayEntry : public std::enable_shared_from_this<OverlayEntry> {
 public:
  explicit OverlayEntry(std::function<ViewPtr(BuildContext&)> builder, bool opaque = false, bool maintainState = false)
      : builder(std::move(builder)), opaque_(opaque), maintainState_(maintainState) {}
  std::function<ViewPtr(BuildContext&)> builder;
  bool opaque() const { return opaque_; }
  void setOpaque(bool o);
  bool maintainState() const { return maintainState_; }
  void setMaintainState(bool m);
  void remove();
  void markNeedsBuild();
  // Derived from overlay_ alone, which starts null, so a freshly built entry reports false until
  // an overlay has been set on it.
  bool mounted() const { return overlay_ != nullptr; }
  OverlayState* overlay() const { return overlay_; }
  // Borrowed and null at first, so test it before use.
  StateBase* state_ = nullptr;  // the entry's view state, for markNeedsBuild

 private:
  // overlay_ has no public setter. The friendship lets OverlayState write it, which keeps
  // mounted() in step with the entry list.
  friend class OverlayState;
  bool opaque_, maintainState_;
  OverlayState* overlay_ = nullptr;
};
using OverlayEntryPtr = std::shared_ptr<OverlayEntry>;

class Overlay : public StatefulView {
 public:
  explicit Overlay(std::vector<OverlayEntryPtr> initial = {}) : initialEntries(std::move(initial)) {}
  std::vector<OverlayEntryPtr> initialEntries;
  Clip clip = Clip::hardEdge;
  std::unique_ptr<StateBase> createState() const override;
  // The nearest (or the outermost) overlay.
  static OverlayState* of(BuildContext& ctx, bool rootOverlay = false);
};

class OverlayState : public State<Overlay> {
 public:
  void initState() override;
  // The overlay takes shared ownership of e, while below and above are optional borrowed anchors
  // that may be left null.
  void insert(OverlayEntryPtr e, OverlayEntry* below = nullptr, OverlayEntry* above = nullptr);
  void insertAll(const std::vector<OverlayEntryPtr>& es, OverlayEntry* below = nullptr, OverlayEntry* above = nullptr);
  void remove(OverlayEntry* e);
  // A reference to the live list, not a copy. Inserting or removing entries while iterating over
  // it can invalidate the iterators, so copy it first if the loop body may change the overlay.
  const std::vector<OverlayEntryPtr>& entries() const { return entries_; }
  ViewPtr build(BuildContext& ctx) override;
  void dispose() override;

 private:
  std::vector<OverlayEntryPtr> entries_;
};

// A barrier that blocks input below it and can dismiss.
class ModalBarrier : public StatelessView {
 public:
  std::optional<Color> color;
  bool dismissible = true;
  QString semanticsLabel;
  // May be left empty. Calling an empty std::function throws std::bad_function_call, so check it
  // before the call.
  std::function<void()> onDismiss;
  ViewPtr build(BuildContext& ctx) const override;
};
// The barrier whose colour follows an animation (its alpha scaled by the value).
std::shared_ptr<View> AnimatedModalBarrier(Animation* a, std::optional<Color> color, bool dismissible, QString label,
                                           std::function<void()> onDismiss);

struct RouteSettings {
  QString name;
  // The reader must any_cast to the exact stored type: arguments given as the int 5 cannot be read
  // back as a long or a double.
  std::any arguments;
};

enum class RoutePopDisposition { pop, doNotPop, bubble };

// Base of the route classes here. It keeps what does not depend on looks: settings, the overlay
// entries, local history and pop guards. Instances are shared through RoutePtr, and the virtual
// destructor lets a subclass be deleted through a Route pointer.
class Route {
 public:
  explicit Route(RouteSettings s = {}) : settings(std::move(s)) {}
  virtual ~Route();
  RouteSettings settings;
  // Null until the route has been attached to a navigator, so code that may run before a push has
  // to check it.
  NavigatorState* navigator() const { return navigator_; }
  const std::vector<OverlayEntryPtr>& overlayEntries() const { return entries_; }
  // Lifecycle hooks.
  virtual void install();
  virtual void didPush();
  virtual void didAdd();
  // Empty at this level, but TransitionRoute overrides it together with didPopNext and
  // didChangeNext. A class further down that overrides one of these must call its direct base, or
  // the transition work is lost.
  virtual void didReplace(Route* old) {}
  // False when the route handled the pop itself (local history).
  virtual bool didPop(const std::any& result);
  virtual void didPopNext(Route* next) {}
  virtual void didChangeNext(Route* next) {}
  virtual void didChangePrevious(Route* previous) {}
  virtual void didComplete(const std::any& result);
  virtual void dispose();
  // A bare Route shows nothing; ModalRoute overrides this to supply its entries.
  virtual std::vector<OverlayEntryPtr> createOverlayEntries() { return {}; }
  virtual RoutePopDisposition popDisposition() const;
  // True while local history holds at least one entry. With two entries, two pops are used up
  // inside the route before a third can pop the route itself.
  virtual bool willHandlePopInternally() const { return !localHistory_.empty(); }
  bool isCurrent() const;
  bool isFirst() const;
  bool isActive() const;
  // Completes with the pop result (an empty std::any when popped without one).
  Future<std::any> popped;
  Future<std::any> completed;
  // Local history: popping removes the last entry first.
  void addLocalHistoryEntry(std::function<void()> onRemove);
  void removeLocalHistoryEntry();
  // Pop guards: each returns true when the route may pop now.
  int addPopGuard(std::function<bool()> canPop, std::function<void(bool didPop)> onPopInvoked = {});
  // Takes the number that addPopGuard returned, so whoever adds a guard must store its token in
  // order to withdraw it.
  void removePopGuard(int token);
  void notifyPopInvoked(bool didPop);
  virtual bool offstage() const { return false; }

 protected:
  // Friendship covers Route's own protected members and is not inherited, so the private fields of
  // ModalRoute stay out of the navigator's reach and go through methods such as setOffstage.
  friend class NavigatorState;
  NavigatorState* navigator_ = nullptr;
  std::vector<OverlayEntryPtr> entries_;
  std::vector<std::function<void()>> localHistory_;
  struct Guard {
    int token;
    std::function<bool()> canPop;
    // addPopGuard defaults this to an empty function, so it must be tested before it is called.
    std::function<void(bool)> onPopInvoked;
  };
  std::vector<Guard> guards_;
  // Counting from 1 leaves 0 free for a caller to mean that it holds no guard.
  int nextGuard_ = 1;
  bool disposed_ = false;
};
using RoutePtr = std::shared_ptr<Route>;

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
  // Borrowed from controller_: null before the controller exists and dangling once the route has
  // destroyed it. Page code should not keep it beyond the route's life.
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
  std::unique_ptr<AnimationController> controller_;
  std::unique_ptr<ProxyAnimation> secondary_;
  int statusToken_ = 0;
};

// A concrete modal route has to supply at least buildPage and opaque, which are still pure virtual
// here.
class ModalRoute : public TransitionRoute {
 public:
  using TransitionRoute::TransitionRoute;
  std::optional<Color> barrierColor;
  bool barrierDismissible = false;
  QString barrierLabel;
  // On by default, unlike OverlayEntry, whose own maintainState defaults to false.
  bool maintainState = true;
  virtual ViewPtr buildPage(BuildContext& ctx, Animation* animation, Animation* secondary) = 0;
  // Returns the child untouched, so a modal route shows no visible transition unless a subclass
  // wraps the child, as PageRouteBuilder and DialogRoute do by overriding this.
  virtual ViewPtr buildTransitions(BuildContext& ctx, Animation* animation, Animation* secondary, ViewPtr child) { return child; }
  virtual ViewPtr buildModalBarrier();
  std::vector<OverlayEntryPtr> createOverlayEntries() override;
  void setOffstage(bool o);
  bool offstage() const override { return offstage_; }
  // Held by value, so each route has its own scope and that scope lives exactly as long as the
  // route.
  FocusScopeNode focusScope{"route"};
  void didPush() override;
  void didAdd() override;
  bool didPop(const std::any& result) override;
  void didChangeNext(Route* next) override;
  void changedInternalState();
  static ModalRoute* of(BuildContext& ctx);

 private:
  bool offstage_ = false;
  OverlayEntryPtr page_, barrier_;
};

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
  // Reads the field on each call, which lets one builder route be made see-through where PageRoute
  // answers a fixed true.
  bool opaque() const override { return opaqueRoute; }
  // Calls pageBuilder without a check, so the constructor must be given a non-empty function.
  ViewPtr buildPage(BuildContext& ctx, Animation* a, Animation* s) override { return pageBuilder(ctx, a, s); }
  ViewPtr buildTransitions(BuildContext& ctx, Animation* a, Animation* s, ViewPtr child) override;
};

class PopupRoute : public ModalRoute {
 public:
  using ModalRoute::ModalRoute;
  bool opaque() const override { return false; }
};

class DialogRoute : public PopupRoute {
 public:
  explicit DialogRoute(std::function<ViewPtr(BuildContext&)> builder, RouteSettings s = {});
  std::function<ViewPtr(BuildContext&)> builder;
  // The animations are left unnamed because the dialog's builder takes only a context; they matter
  // in buildTransitions instead.
  ViewPtr buildPage(BuildContext& ctx, Animation*, Animation*) override;
  ViewPtr buildTransitions(BuildContext& ctx, Animation* a, Animation* s, ViewPtr child) override;
};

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

class Navigator : public StatefulView {
 public:
  Navigator() = default;
  QString initialRoute = "/";
  std::function<RoutePtr(const RouteSettings&)> onGenerateRoute;
  std::function<RoutePtr(const RouteSettings&)> onUnknownRoute;
  // Borrowed pointers: an observer has to outlive the navigator or be taken out before it is
  // destroyed.
  std::vector<NavigatorObserver*> observers;
  std::unique_ptr<StateBase> createState() const override;
  static NavigatorState* of(BuildContext& ctx, bool rootNavigator = false);
  static NavigatorState* maybeOf(BuildContext& ctx, bool rootNavigator = false);
};

class NavigatorState : public TickerProviderState<Navigator> {
 public:
  void initState() override;
  void dispose() override;
  ViewPtr build(BuildContext& ctx) override;

  Future<std::any> push(RoutePtr r);
  Future<std::any> pushNamed(const QString& name, std::any args = {});
  Future<std::any> pushReplacement(RoutePtr r, std::any result = {}, bool instant = false);
  Future<std::any> pushAndRemoveUntil(RoutePtr r, std::function<bool(Route&)> keep);
  Future<std::any> pushNamedAndRemoveUntil(const QString& name, std::function<bool(Route&)> keep, std::any args = {});
  void replace(Route* old, RoutePtr r);
  void pop(std::any result = {});
  // Honours pop guards and local history; false when nothing popped.
  Future<bool> maybePop(std::any result = {});
  bool canPop() const;
  void popUntil(std::function<bool(Route&)> predicate);
  void removeRoute(Route* r);
  Route* current() const;
  // The vector is a copy, but its pointers are borrowed. A list kept across a pop may name routes
  // that no longer exist.
  std::vector<Route*> history() const;
  // A user gesture drives a route (a back swipe); routes may read it.
  ValueNotifier<bool> userGestureInProgress{false};
  // A plain flag, not a count: two starts followed by one stop leave it false.
  void didStartUserGesture() { userGestureInProgress.setValue(true); }
  void didStopUserGesture() { userGestureInProgress.setValue(false); }
  OverlayState* overlay() const;
  // Called by a route when its exit animation finished.
  void finalizeRoute(Route* r);
  Route* routeBelow(const Route* r) const;
  Route* routeAbove(const Route* r) const;
  bool isPresent(const Route* r) const;

 private:
  RoutePtr routeFor(const RouteSettings& s);
  void insertEntries(Route* r);
  void updateOffstage();
  void notifyNavigation();
  struct Entry {
    RoutePtr route;
    enum class Life { pushing, idle, popping, removing, disposed } life = Life::idle;
  };
  // Holds shared pointers, so a route in the history stays alive even when its pusher kept no
  // reference.
  std::vector<Entry> history_;
  // Also owning, so a route placed here survives the loss of its history_ entry until it is taken
  // out again.
  std::vector<RoutePtr> popping_;
  // Made once with the state object and not per build, so successive builds can use the same key.
  std::shared_ptr<GlobalKey<OverlayState>> overlayKey_ = globalKey<OverlayState>("navigator overlay");
  std::vector<OverlayEntryPtr> pendingInitial_;
};

// Asks the enclosing route for permission to pop.
class PopScope : public StatefulView {
 public:
  // canPop is a function rather than a bool, so the answer can follow the state at the moment a
  // pop is asked for. It has no default, while onPopInvoked may be left empty.
  PopScope(ViewPtr child, std::function<bool()> canPop, std::function<void(bool)> onPopInvoked = {})
      : child(std::move(child)), canPop(std::move(canPop)), onPopInvoked(std::move(onPopInvoked)) {}
  ViewPtr child;
  std::function<bool()> canPop;
  std::function<void(bool)> onPopInvoked;
  std::unique_ptr<StateBase> createState() const override;
};

// Pushes a dialog on the nearest (or root) navigator.
Future<std::any> showDialog(BuildContext& ctx, std::function<ViewPtr(BuildContext&)> builder, bool barrierDismissible = true,
                            std::optional<Color> barrierColor = Color(0.54, 0, 0, 0), QString barrierLabel = "Dismiss",
                            bool useRootNavigator = true);

}  // namespace tk
