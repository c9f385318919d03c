#include "verdane/ui/home_shell.h"
#include "verdane/ui/focus_order.h"
#include <algorithm>
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/gestures/pointer_router.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/actions.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/page_view.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_list.h"
#include "platform/toolkit/widgets/snapshot.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/shortcuts.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/transform.h"
#include "tessel_ui/controls/animated_entries.h"
#include "tessel_ui/shell/bar_item_presence.h"
#include "tessel_ui/shell/navigation_dock.h"
#include "tessel_ui/shell/navigation_sidebar.h"
#include "tessel_ui/shell/page_push.h"
#include "tessel_ui/shell/page_route_scope.h"
#include "verdane/widgets/pop_guard.h"
#include "tessel_ui/shell/route_queries.h"
#include "tessel_ui/surfaces/icons/animated_glyph.h"
#include "tessel_ui/surfaces/liquid_glass_host.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/focus_traversal.h"
#include "tessel_ui/theme/keep_scope.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/ui_localizations.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/action_system.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/shared_panel.h"
#include "verdane/providers/view_navigation.h"

namespace ks::ui {

namespace {

tk::Color pageColor(tk::BuildContext& ctx) {
  return tessel::surfaceLevelColorOf(tessel::SurfaceLevel::page, *tessel::Theme::of(ctx)->colorScheme());
}

// The keys under which the destinations' pages of one home page are found by the back rule.
class PageKeys {
 public:
  tk::KeyPtr of(PageLabel label) {
    auto& k = keys_[label];
    if (!k) k = tk::globalKey<tk::StateBase>(QStringLiteral("page ") + enumText(label));
    return k;
  }

 private:
  std::map<PageLabel, std::shared_ptr<tk::GlobalKeyBase>> keys_;
};
using PageKeysPtr = std::shared_ptr<PageKeys>;

void selectPage(sc::Container* container, PageLabel label) {
  if (container) container->notifier(currentPageLabelProvider)->setValue(label);
}

// ---- the back rule ----------------------------------------------------------------------------

// The shown tab's own navigator (wide layouts) while it has a sub-page to go back from and nothing
// lies over the shell's route: a sheet or a menu over it goes first, through the window's Escape.
tk::NavigatorState* tabNavigatorWithSubPage(PageKeys& keys, sc::Container* container, tk::ModalRoute* shell) {
  if (!container || (shell && !shell->isCurrent())) return nullptr;
  auto* key = static_cast<const tk::GlobalKeyBase*>(keys.of(container->read(shownPageLabelProvider)).get());
  tk::BuildContext* page = key->currentContext();
  tk::NavigatorState* nav = page ? tk::Navigator::maybeOf(*page) : nullptr;
  // On narrow layouts the pages are the root navigator's: the window's Escape has them.
  if (!nav || !nav->canPop() || !nav->context().findAncestorState<tk::NavigatorState>()) return nullptr;
  return nav;
}

// Back pops the shown tab's sub-page; with none open it runs the close behaviour, and the home
// route itself is never popped. An open search field or editor of a page closes first (the guard).
// The window's Escape, with the keyboard anywhere in the shell (the page, the rail), goes back on a
// sub-page beside the rail as its back arrow does; it adds no key handler of its own, so the
// shell's focus order stays as it is.
class HomeBackScope : public tk::StatelessView {
 public:
  HomeBackScope(PageKeysPtr keys, tk::ViewPtr child) : keys(std::move(keys)), child(std::move(child)) {}
  PageKeysPtr keys;
  tk::ViewPtr child;
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    sc::Container* container = tk::ProviderScope::containerOf(ctx);
    tk::ModalRoute* shell = tk::ModalRoute::of(ctx);
    PageKeysPtr pageKeys = keys;
    auto back = tk::action<ks::widgets::EscapeBackIntent>(
        [pageKeys, container, shell](const ks::widgets::EscapeBackIntent&) {
          if (tk::NavigatorState* nav = tabNavigatorWithSubPage(*pageKeys, container, shell)) nav->maybePop();
        },
        [pageKeys, container, shell] { return tabNavigatorWithSubPage(*pageKeys, container, shell) != nullptr; });
    auto guard = tk::mk<ks::widgets::PopGuard>(
        tk::mk<tk::Actions>(std::map<std::type_index, tk::ActionPtr>{back}, child));
    guard->canLeave = [pageKeys = keys](tk::BuildContext& at) -> QCoro::Task<bool> {
      sc::Container* container = tk::ProviderScope::containerOf(at);
      if (!container) co_return false;
      const PageLabel shown = container->read(shownPageLabelProvider);
      auto* key = static_cast<const tk::GlobalKeyBase*>(pageKeys->of(shown).get());
      tk::BuildContext* page = key->currentContext();
      tk::NavigatorState* nav = tk::Navigator::maybeOf(page ? *page : at);
      if (nav && nav->canPop()) {
        nav->maybePop();
        co_return false;
      }
      co_await container->notifier(systemActionProvider)->handleClose();
      co_return false;
    };
    return guard;
  }
};

// ---- one destination ----------------------------------------------------------------------------

// The root page of a tab's own navigator: no motion of its own, moved by what is pushed over it,
// and still under a moving sheet.
tk::RoutePtr tabRootRoute(tk::ViewPtr page, const tk::RouteSettings& settings) {
  return std::make_shared<tessel::RootPageRoute>(std::move(page), settings);
}

// A tab's own navigator on wide layouts, none on narrow ones. Narrowed while pages are open over
// the tab's root, it stays for that frame; after it the pages (and a sheet over them) move over
// the whole window with their state, and then it goes. Only the shown tab's pages go over the
// window: a hidden tab keeps its navigator and its pages until it is shown.
class TabNavigator : public tk::StatefulView {
 public:
  TabNavigator(bool isMobile, tk::ViewPtr page, QString name) : isMobile(isMobile), page(std::move(page)), name(std::move(name)) {}
  bool isMobile;
  tk::ViewPtr page;
  QString name;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class TabNavigatorState : public tk::State<TabNavigator> {
 public:
  void initState() override { key_ = tk::globalKey<tk::NavigatorState>(view().name); }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    tk::NavigatorState* shown = key_->currentState();
    const bool subPages = shown && shown->history().size() > 1;
    const bool tabShown = tessel::PageActivityScope::isActiveOf(ctx);
    if (!view().isMobile) moved_ = false;
    if (view().isMobile && subPages && tabShown && !moving_ && !moved_) {
      moving_ = true;
      std::weak_ptr<const bool> life = context().element().lifeToken();
      tk::Scheduler::instance().addPostFrameCallback([this, life](tk::Duration) {
        if (life.expired() || !mounted()) return;
        if (tk::NavigatorState* nav = key_->currentState())
          if (tk::NavigatorState* above = nav->context().findAncestorState<tk::NavigatorState>())
            tessel::CarriedPage::carryAll(nav, above);
        setState([&] {
          moving_ = false;
          moved_ = true;
        });
      }, true);
    }
    // What could not move (a route pushed by hand) goes with the navigator.
    if (view().isMobile && !moving_ && !(subPages && !tabShown)) return view().page;
    auto nav = tk::mk<tessel::TabPagesNavigator>();
    tk::ViewPtr page = view().page;
    nav->onGenerateRoute = [page](const tk::RouteSettings& s) -> tk::RoutePtr { return tabRootRoute(page, s); };
    nav->key = key_;
    return tk::ClipRect(nav);
  }
 private:
  std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> key_;
  bool moving_ = false, moved_ = false;
};

std::unique_ptr<tk::StateBase> TabNavigator::createState() const { return std::make_unique<TabNavigatorState>(); }

// A destination's page: found by its key, with a navigator of its own on wide layouts (its
// sub-pages then stay beside the rail; its sheets and popups go over the rail on the navigator
// above), paused and out of the focus order while not shown.
class NavigationPage : public tk::StatelessView {
 public:
  NavigationPage(PageKeysPtr keys, NavigationItem item, bool isMobile, tk::ViewPtr child)
      : keys(std::move(keys)), item(std::move(item)), isMobile(isMobile), child(std::move(child)) {}
  PageKeysPtr keys;
  NavigationItem item;
  bool isMobile;
  tk::ViewPtr child;
  tk::ViewPtr build(tk::BuildContext&) const override {
    tk::ViewPtr page = tk::mk<tk::KeyedSubtree>(keys->of(item.label), child);
    // Tab leaves the page at its edges for the rail.
    page = tk::mk<tessel::PageFocusScope>(page);
    page = tk::mk<TabNavigator>(isMobile, page, enumName(item.label) + QStringLiteral("_navigator"));
    const PageLabel label = item.label;
    // A hidden page keeps its layout while the shown one has the on-screen keyboard.
    page = tk::mk<tessel::KeyboardInsetHold>(page);
    auto active = tk::mk<tk::Consumer>([page, label](tk::BuildContext&, tk::WatchRef& ref) -> tk::ViewPtr {
      const bool on = ref.watch(sc::select(shownPageLabelProvider, [label](PageLabel p) { return p == label; }));
      tk::ViewPtr v = tk::mk<tk::ExcludeFocus>(page, !on);
      v = tk::mk<tk::TickerMode>(on, v);
      return tk::mk<tessel::PageActivityScope>(on, v);
    });
    auto kept = tk::mk<tessel::KeepScope>(active);
    kept->key = tk::valueKey(enumText(label));
    return kept;
  }
};

// A pager position: painted from a snapshot while pages move; in the fade mode it cancels the
// pager's motion and fades instead. Its state owns the snapshot controller.
class FadeTabPage : public tk::StatefulView {
 public:
  FadeTabPage(tk::PageController* controller, tk::ValueNotifier<bool>* transitioning, int index, bool fade,
              tk::ViewPtr child)
      : controller(controller), transitioning(transitioning), index(index), fade(fade), child(std::move(child)) {}
  tk::PageController* controller;
  tk::ValueNotifier<bool>* transitioning;
  int index;
  bool fade;
  tk::ViewPtr child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class FadeTabPageState : public tk::State<FadeTabPage> {
 public:
  void dispose() override { snapshots_.dispose(); }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    // The page's glass refracts the page itself, so a snapshot taken while it moves holds it too.
    auto host = tk::mk<tessel::LiquidGlassHost>(tessel::LiquidGlassScope::of(ctx), view().child);
    auto snapshot = tk::mk<tk::SnapshotView>(&snapshots_, host);
    snapshot->mode = tk::SnapshotMode::permissive;
    snapshot->autoresize = true;
    tk::ViewPtr page = snapshot;
    auto* c = view().controller;
    auto* moving = view().transitioning;
    const int i = view().index;
    const bool fade = view().fade;
    auto inner = [this, c, moving, i, fade, page](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
      double delta = 0;
      if (c->hasClients()) {
        const tk::ScrollPosition& p = c->position();
        if (p.hasContentDimensions() && p.viewportDimension() > 0)
          delta = std::clamp(double(i) - p.pixels() / p.viewportDimension(), -1.0, 1.0);
      }
      snapshots_.setAllowSnapshotting(moving->value() || std::abs(delta) > 0.001);
      if (!fade) delta = 0;
      // Always this one shape, at rest too: a page whose wrappers changed would be built anew and
      // lose its state (its sub-pages, a form's text). The page moves by its own width.
      auto moved = tk::mk<tk::FractionalTranslation>(tk::Offset{-delta, 0}, page);
      return tk::mk<tk::Opacity>(1 - std::abs(delta), moved);
    };
    return tk::mk<tk::ListenableBuilder>(moving, [c, inner](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
      return tk::mk<tk::ListenableBuilder>(c, inner);
    });
  }

 private:
  tk::SnapshotController snapshots_;
};

std::unique_ptr<tk::StateBase> FadeTabPage::createState() const { return std::make_unique<FadeTabPageState>(); }

// ---- the pages --------------------------------------------------------------------------------

class HomePageView : public tk::StatefulView {
 public:
  HomePageView(PageKeysPtr keys, QList<NavigationItem> items, bool isMobile, SubscriptionLoadingFactory loader)
      : keys(std::move(keys)), items(std::move(items)), isMobile(isMobile), loader(std::move(loader)) {}
  PageKeysPtr keys;
  QList<NavigationItem> items;
  bool isMobile;
  SubscriptionLoadingFactory loader;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class HomePageViewState : public tk::State<HomePageView> {
 public:
  void initState() override {
    container_ = tk::ProviderScope::containerOf(context());
    controller_ = std::make_unique<tk::PageController>(std::max(0, indexOf(container_->read(currentPageLabelProvider))));
    labels_ = labelsOf(view().items);
    std::weak_ptr<bool> alive = alive_;
    subs_.push_back(container_->listen(currentPageLabelProvider, [this, alive](const std::optional<PageLabel>&, const PageLabel& next) {
      if (!alive.expired()) toPage(next);
    }));
    if (view().loader) {
      SubscriptionLoadingHooks hooks;
      hooks.isMounted = [this, alive] { return !alive.expired() && mounted(); };
      hooks.onLoadingChanged = [this, alive](bool v) {
        if (alive.expired() || !mounted() || v == loading_) return;
        setState([&] { loading_ = v; });
      };
      loader_ = view().loader(*container_, std::move(hooks));
    }
    sc::ListenOptions now;
    now.fireImmediately = true;
    subs_.push_back(container_->listen(
        panelRefreshSignalProvider,
        [this, alive](const std::optional<PanelRefresh>& previous, const PanelRefresh& next) {
          if (alive.expired() || !mounted()) return;
          if (!previous || previous->tick != next.tick) handlePanelSignal(next);
        },
        now));
    subs_.push_back(container_->listen(groupsProvider, [this, alive](const auto&, const auto&) {
      if (!alive.expired() && loader_) loader_->tryDismissLoading();
    }));
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      if (!alive.expired()) checkOnStart();
    });
    fallback_ = rt::Timer::once(kStartupFallbackMs, [this, alive] {
      if (!alive.expired()) startupFallback();
    });
  }

  void didUpdateView(const tk::View&) override {
    const std::vector<PageLabel> next = labelsOf(view().items);
    if (next == labels_) return;
    labels_ = next;
    order_.clear();
    toPage(container_->read(currentPageLabelProvider), true);
  }

  void dispose() override {
    *alive_ = false;
    subs_.clear();
    loader_.reset();
    fallback_.cancel();
    controller_->dispose();
    transitioning_.dispose();
  }

  tk::ViewPtr build(tk::BuildContext&) override {
    const HomePageView& v = view();
    auto* controller = controller_.get();
    auto items = v.items;
    auto keys = v.keys;
    const bool mobile = v.isMobile;
    auto pager = tk::mk<tk::Consumer>([this, controller, items, keys, mobile](tk::BuildContext&, tk::WatchRef& ref) -> tk::ViewPtr {
      const bool fade = ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& a) {
                          return a.tabAnimation == TabAnimation::fade;
                        }));
      tk::SliverChildBuilderDelegate d;
      d.childCount = int(items.size());
      d.builder = [this, controller, items, keys, mobile, fade](tk::BuildContext& ctx, int position) -> tk::ViewPtr {
        const int index = pageIndexAt(order_, position);
        if (index < 0 || index >= items.size()) return tk::SizedBox::shrink();
        const NavigationItem& item = items[index];
        const PageBuilder* build = pageBuilderOf(item);
        tk::ViewPtr child = build && *build ? (*build)(ctx) : tk::ViewPtr(tk::SizedBox::shrink());
        auto page = tk::mk<NavigationPage>(keys, item, mobile, child);
        auto tab = tk::mk<FadeTabPage>(controller, &transitioning_, position, fade, page);
        tab->key = tk::valueKey(enumText(item.label));
        return tab;
      };
      // A page keeps its element when a far switch moves it to another position.
      d.findChildIndexCallback = [this, items](const tk::KeyPtr& key) -> std::optional<int> {
        for (int i = 0; i < items.size(); ++i) {
          if (!key || !key->equals(*tk::valueKey(enumText(items[i].label)))) continue;
          if (order_.empty()) return i;
          for (int p = 0; p < int(order_.size()); ++p)
            if (order_[p] == i) return p;
          return i;
        }
        return std::nullopt;
      };
      return tk::mk<tk::LayoutBuilder>([d, controller](tk::BuildContext&, const tk::BoxConstraints& cons) -> tk::ViewPtr {
        auto list = tk::mk<tk::SliverFixedExtentList>(d, std::max(1.0, cons.maxWidth));
        auto v = tk::mk<tk::CustomScrollView>(tk::Views{list});
        v->scrollDirection = tk::Axis::horizontal;
        v->controller = controller;
        v->physics = tk::neverScrollablePhysics();
        v->cacheExtent = 0;
        return v;
      });
    });
    tk::Views layers{tk::PositionedFill(pager)};
    if (loading_) {
      std::weak_ptr<bool> alive = alive_;
      layers.push_back(tk::PositionedFill(tk::mk<LoadingOverlay>([this, alive] {
        if (alive.expired() || !mounted()) return;
        setState([&] { loading_ = false; });
      })));
    }
    auto stack = tk::mk<tk::Stack>(std::move(layers));
    stack->fit = tk::StackFit::expand;
    return stack;
  }

  // Test hooks read these.
  bool loading() const { return loading_; }
  bool transitioning() const { return transitioning_.value(); }
  const std::vector<int>& order() const { return order_; }

 private:
  static std::vector<PageLabel> labelsOf(const QList<NavigationItem>& items) {
    std::vector<PageLabel> out;
    for (const auto& i : items) out.push_back(i.label);
    return out;
  }

  int indexOf(PageLabel label) const {
    const QList<NavigationItem>& items = view().items;
    const PageLabel shown = shownPageLabelOf(label, items);
    for (int i = 0; i < items.size(); ++i)
      if (items[i].label == shown) return i;
    return -1;
  }

  void toPage(PageLabel label, bool jump = false) {
    if (!mounted()) return;
    const int target = indexOf(label);
    if (target < 0) return;
    const bool fade = container_->read(appSettingProvider).tabAnimation == TabAnimation::fade;
    const bool mobile = container_->read(isMobileViewProvider);
    const int serial = ++serial_;
    int current = target;
    if (controller_->hasClients()) current = int(std::lround(controller_->page()));
    if (!order_.empty()) {
      current = pageIndexAt(order_, current);
      setState([&] { order_.clear(); });
      controller_->jumpToPage(current);
    }
    if (!mobile || jump || !controller_->hasClients()) {
      transitioning_.setValue(false);
      if (controller_->hasClients()) controller_->jumpToPage(target);
      return;
    }
    int to = target;
    std::vector<int> order = farSwitchOrder(int(view().items.size()), current, target);
    if (!order.empty()) {
      const int neighbour = current < target ? target - 1 : target + 1;
      setState([&] { order_ = order; });
      // After the swap the current page sits at the neighbour's position; the target keeps its own.
      controller_->jumpToPage(neighbour);
    }
    transitioning_.setValue(true);
    auto done = controller_->animateToPage(to, fade ? tk::ms(220) : tk::ms(300),
                                           fade ? tk::curves::easeInOut : tk::curves::easeOut);
    std::weak_ptr<bool> alive = alive_;
    done.onSettled([this, alive, serial] {
      if (alive.expired() || !mounted() || serial != serial_) return;
      transitioning_.setValue(false);
      if (!order_.empty()) setState([&] { order_.clear(); });
    });
  }

  bool signedIn() const {
    AccountPanel* panel = container_->read(accountPanelProvider);
    return panel && panel->signedIn();
  }

  bool startupPending() const {
    const PanelRefresh s = container_->read(panelRefreshSignalProvider);
    return s.kind == PanelRefreshKind::login && s.tick == 0;
  }

  bool handlePanelSignal(const PanelRefresh& signal) {
    if (lastSignalTick_ && *lastSignalTick_ == signal.tick) return true;
    if (signal.kind == PanelRefreshKind::login && signal.tick == 0) return false;
    lastSignalTick_ = signal.tick;
    fallback_.cancel();
    if (loader_) loader_->handlePanelRefresh(signal);
    return true;
  }

  void checkOnStart() {
    if (!mounted()) return;
    if (!signedIn()) {
      if (loading_) setState([&] { loading_ = false; });
      return;
    }
    if (!handlePanelSignal(container_->read(panelRefreshSignalProvider)) && !startupPending()) {
      if (loader_) loader_->checkAndLoad(needsForcedLoad());
      return;
    }
    if (loader_) loader_->tryDismissLoading();
  }

  bool needsForcedLoad() const {
    if (container_->read(groupsProvider).isEmpty()) return true;
    for (const Profile& p : container_->read(profilesProvider))
      if (p.type == ProfileType::url) return false;
    return true;
  }

  void startupFallback() {
    if (!mounted() || !signedIn() || !startupPending()) return;
    commonPrint().log(QStringLiteral("[订阅更新] 启动信号缺失，触发冷启动兜底检查"), LogLevel::info);
    const std::optional<RemoteConfig> remote = container_->read(remoteConfigProvider);
    if (loader_) loader_->checkAndLoad(remote ? remote->updateSubscribeOnLaunch != 0 : true);
  }

  sc::Container* container_ = nullptr;
  std::unique_ptr<tk::PageController> controller_;
  std::unique_ptr<SubscriptionLoading> loader_;
  std::vector<sc::Subscription> subs_;
  std::vector<PageLabel> labels_;
  std::vector<int> order_;
  tk::ValueNotifier<bool> transitioning_{false};
  std::optional<int64_t> lastSignalTick_;
  rt::Timer fallback_;
  bool loading_ = false;
  int serial_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::unique_ptr<tk::StateBase> HomePageView::createState() const { return std::make_unique<HomePageViewState>(); }

// ---- the frame --------------------------------------------------------------------------------

// The inherited padding without the sides (and the bottom) the navigation keeps itself.
tk::ViewPtr withoutPadding(tk::BuildContext& ctx, bool left, bool top, bool right, bool bottom, tk::ViewPtr child) {
  tk::MediaQueryData data = tk::MediaQuery::of(ctx);
  if (left) data.padding.left = 0;
  if (top) data.padding.top = 0;
  if (right) data.padding.right = 0;
  if (bottom) data.padding.bottom = 0;
  return tk::mk<tk::MediaQuery>(data, std::move(child));
}

void selectItem(sc::Container* container, const QList<NavigationItem>& items, int i) {
  if (i >= 0 && i < items.size()) selectPage(container, items[i].label);
}

// The pages with the kit's floating dock or flat bottom bar on mobile widths.
class HomeShell : public tk::ConsumerView {
 public:
  explicit HomeShell(tk::ViewPtr child) : child(std::move(child)) {}
  tk::ViewPtr child;
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const NavigationState nav = ref.watch(navigationStateProvider);
    const bool mobile = nav.viewMode == ViewMode::mobile;
    const bool floating =
        ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& a) { return a.floatingNavigationBar; }));
    sc::Container* container = tk::ProviderScope::containerOf(ctx);
    const QList<NavigationItem> items = nav.navigationItems;
    auto onSelect = [container, items](int i) { selectItem(container, items, i); };
    const int current = int(nav.currentIndex);
    const bool hasItems = !items.isEmpty();
    // The pages reach the window's sides and bottom on mobile: the bars keep the safe area.
    // Always the same wrapper, so the pages keep their state when the layout changes.
    tk::ViewPtr body = withoutPadding(ctx, mobile, false, mobile, mobile, child);
    const double inset = mobile && floating ? tessel::NavigationDock::insetOf(ctx) : 0.0;
    // The pages keep their Tab order together and hand it on to the rail at their edges.
    body = tk::mk<tessel::PageFocusScope>(tk::mk<tessel::BottomInsetScope>(inset, body));
    tk::Views layers{tk::PositionedFill(body)};
    if (hasItems) {
      std::vector<tessel::NavigationDockDestination> dock;
      for (const NavigationItem& item : items) dock.push_back({glyphOf(item), pageLabelTitle(item.label)});
      auto bar = tessel::BarItemPresence::held(withoutPadding(
          ctx, true, true, true, false, tk::mk<tessel::NavigationDock>(std::move(dock), current, onSelect)));
      layers.push_back(tk::Positioned(
          {.left = 0, .right = 0, .bottom = 0},
          tk::mk<tessel::AnimatedVisibility>(mobile && floating, tessel::VisibilityMotion::bottomNavigation, bar)));
    }
    auto stack = tk::mk<tk::Stack>(std::move(layers));
    stack->fit = tk::StackFit::expand;
    tk::Views column{tk::Flexible(stack, 1, tk::FlexFit::tight)};
    if (hasItems) {
      std::vector<tessel::NavigationDestination> flat;
      for (int i = 0; i < items.size(); ++i) {
        flat.push_back({tk::mk<tessel::AnimatedGlyph>(glyphOf(items[i]), i == current), pageLabelTitle(items[i].label)});
      }
      auto bar = withoutPadding(ctx, true, true, true, false,
                                tk::mk<tessel::NavigationBar>(std::move(flat), current, onSelect));
      column.push_back(
          tk::mk<tessel::AnimatedVisibility>(mobile && !floating, tessel::VisibilityMotion::bottomNavigation, bar));
    }
    auto col = tk::mk<tk::Column>(std::move(column));
    col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    return tk::mk<tk::ColoredBox>(pageColor(ctx), col);
  }
};

// The kit's side bar beside the pages on laptop and desktop widths; extended only on desktop and
// while the setting says so, where its toggle flips the setting. It reports the width it takes.
class SidebarContainer : public tk::ConsumerView {
 public:
  SidebarContainer(tk::ViewPtr child, std::shared_ptr<const FocusOrder> order)
      : child(std::move(child)), order(std::move(order)) {}
  tk::ViewPtr child;
  // Tab goes through the rail, then the page; on the dashboard the page comes first, so that
  // the first Tab reaches its start button.
  std::shared_ptr<const FocusOrder> order;
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const NavigationState nav = ref.watch(navigationStateProvider);
    const std::optional<double> blur = ref.watch(windowBlurProvider);
    const bool expandedSetting =
        ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& a) { return a.sidebarExpanded; }));
    sc::Container* container = tk::ProviderScope::containerOf(ctx);
    const bool shown = nav.viewMode != ViewMode::mobile && !nav.navigationItems.isEmpty();
    const bool desktop = nav.viewMode == ViewMode::desktop;
    const QList<NavigationItem> items = nav.navigationItems;
    std::vector<tessel::SidebarDestination> destinations;
    for (const NavigationItem& item : items) destinations.push_back({glyphOf(item), pageLabelTitle(item.label)});
    tk::Fn<void()> toggle;
    if (desktop)
      toggle = [container] {
        if (!container) return;
        container->notifier(appSettingProvider)->update([](AppSettingProps p) {
          p.sidebarExpanded = !p.sidebarExpanded;
          return p;
        });
      };
    auto sidebar = tk::mk<tessel::NavigationSidebar>(
        std::move(destinations), int(nav.currentIndex), desktop && expandedSetting,
        [container, items](int i) { selectItem(container, items, i); }, toggle);
    auto railView = tk::mk<tessel::AnimatedVisibility>(shown, tessel::VisibilityMotion::sidebar, sidebar);
    // The rail stands at the reading direction's start: the left, or the right in a right-to-left
    // language, and the page loses the system padding on that side.
    const bool rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
    tk::ViewPtr page = withoutPadding(ctx, shown && !rtl, false, shown && rtl, false, child);
    // The side bar takes what the window leaves beside the page area.
    auto area = tk::mk<tk::LayoutBuilder>([container, page](tk::BuildContext&, const tk::BoxConstraints& c) {
      const double pageWidth = c.maxWidth;
      tk::Scheduler::instance().addPostFrameCallback([container, pageWidth](tk::Duration) {
        if (!container) return;
        const double side = std::max(0.0, container->read(viewSizeProvider).width - pageWidth);
        if (container->read(sideWidthProvider) != side) container->notifier(sideWidthProvider)->setValue(side);
      });
      return page;
    });
    const bool pageFirst = nav.pageLabel == PageLabel::dashboard;
    tk::Views parts{order->wrap(pageFirst ? 1 : 0, railView),
                    tk::Flexible(order->wrap(pageFirst ? 0 : 1, tk::ClipRect(area)), 1, tk::FlexFit::tight)};
    if (rtl) std::reverse(parts.begin(), parts.end());
    auto row = tk::mk<tk::Row>(std::move(parts));
    row->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    if (!blur) return tk::mk<tk::ColoredBox>(pageColor(ctx), row);
    const auto scheme = tessel::Theme::of(ctx)->colorScheme();
    const tk::Color chrome = tessel::chromeSurfaceOf(*scheme);
    return tk::mk<tk::ColoredBox>(chrome.withOpacity(std::clamp(*blur, 0.0, 1.0)), row);
  }
};

}  // namespace

NavigationItem makeNavigationItem(PageLabel label, QList<NavigationItemMode> modes, tessel::GlyphPtr glyph,
                                  PageBuilder builder) {
  NavigationItem item;
  item.label = label;
  item.modes = std::move(modes);
  static constexpr OpaqueValue::Kind kGlyph{
      [](const void* a, const void* b) { return *static_cast<const tessel::Glyph*>(a) == *static_cast<const tessel::Glyph*>(b); },
      [](const void* g) { return static_cast<const tessel::Glyph*>(g)->hashCode(); }, "Glyph"};
  item.glyph = {std::move(glyph), &kGlyph};
  item.builder = std::make_shared<const PageBuilder>(std::move(builder));
  return item;
}

tessel::GlyphPtr glyphOf(const NavigationItem& item) { return std::static_pointer_cast<const tessel::Glyph>(item.glyph.value); }

const PageBuilder* pageBuilderOf(const NavigationItem& item) { return static_cast<const PageBuilder*>(item.builder.get()); }

HomeRoute::HomeRoute(std::function<tk::ViewPtr(tk::BuildContext&)> builder, tk::RouteSettings settings)
    : CardRouteMixin(std::move(settings)), builder(std::move(builder)) {
  transitionDuration = tessel::cardTransitionDuration;
  reverseTransitionDuration = tessel::cardTransitionDuration;
}

tk::ViewPtr HomeRoute::buildPage(tk::BuildContext& ctx, tk::Animation*, tk::Animation*) {
  tk::SemanticsConfiguration sem;
  sem.scopesRoute = true;
  sem.explicitChildNodes = true;
  return tk::mk<tk::Semantics>(sem, tessel::scopePageRoute(this, builder(ctx)));
}

tk::RoutePtr homeRouteFor(tk::ViewPtr page, const tk::RouteSettings& settings) {
  return std::make_shared<HomeRoute>([page](tk::BuildContext&) { return page; }, settings);
}

int pageIndexAt(const std::vector<int>& order, int position) {
  if (position >= 0 && position < int(order.size())) return order[position];
  return position;
}

std::vector<int> farSwitchOrder(int count, int current, int target) {
  if (std::abs(target - current) <= 1 || current < 0 || target < 0 || current >= count || target >= count) return {};
  const int neighbour = current < target ? target - 1 : target + 1;
  std::vector<int> order(count);
  for (int i = 0; i < count; ++i) order[i] = i;
  std::swap(order[current], order[neighbour]);
  return order;
}

namespace {

class HomePageState : public tk::State<HomePage> {
 public:
  tk::ViewPtr build(tk::BuildContext&) override {
    auto loaderFactory = view().loader;
    auto keys = keys_;
    auto order = order_;
    // The arrow keys cross from the rail into the page and back where nothing lies further inside.
    // The focus order's slots are seated from inside it, under the node its keys hang on, so that
    // Tab keeps the order (the page before the rail on the dashboard).
    return tk::mk<tessel::PageTraversal>(tk::mk<tk::Consumer>([loaderFactory, keys, order](tk::BuildContext& ctx, tk::WatchRef& ref) -> tk::ViewPtr {
      order->seat(ctx);
      const bool hasArea =
          ref.watch(sc::select(viewSizeProvider, [](const ViewSize& s) { return s.width > 0 && s.height > 0; }));
      if (!hasArea) return tk::mk<tk::ColoredBox>(pageColor(ctx), tk::SizedBox::expand());
      auto pages = tk::mk<tk::Consumer>([loaderFactory, keys](tk::BuildContext&, tk::WatchRef& r) -> tk::ViewPtr {
        const QList<NavigationItem> items = r.watch(currentNavigationItemsStateProvider).value;
        const bool mobile = r.watch(isMobileViewProvider);
        return tk::mk<HomePageView>(keys, items, mobile, loaderFactory);
      });
      return tk::mk<HomeBackScope>(keys, tk::mk<SidebarContainer>(tk::mk<HomeShell>(pages), order));
    }));
  }

 private:
  PageKeysPtr keys_ = std::make_shared<PageKeys>();
  std::shared_ptr<FocusOrder> order_ = std::make_shared<FocusOrder>(2);
};

}  // namespace

std::unique_ptr<tk::StateBase> HomePage::createState() const { return std::make_unique<HomePageState>(); }

tk::ViewPtr LoadingOverlay::build(tk::BuildContext& ctx) const {
  const auto scheme = tessel::Theme::of(ctx)->colorScheme();
  const AppLocalizations* texts = tk::Localizations::of<AppLocalizations>(ctx);
  const QString text = (texts ? *texts : currentAppLocalizations()).checkingSubscription();
  auto spinner = tk::mk<tessel::ActivityIndicator>();
  auto label = tk::mk<tk::Text>(text, tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::headline));
  auto column = tk::mk<tk::Column>(tk::Views{spinner, tk::mk<tk::SizedBox>(0, 16), label});
  column->mainAxisSize = tk::MainAxisSize::min;
  tk::BoxDecoration card;
  card.color = scheme->surface;
  card.shape = tk::BoxShape::superellipse;
  card.borderRadius = tk::BorderRadius::circular(20);
  card.boxShadow = {tk::BoxShadow{tessel::colorOf(0x42000000u), {0, 6}, 16, 0}};
  auto cardView = tk::mk<tk::DecoratedBox>(card, tk::mk<tk::Padding>(tk::EdgeInsets::all(20), column));
  // The card takes its own taps; the scrim around it dismisses.
  auto absorb = tk::mk<tk::GestureDetector>(cardView);
  absorb->behavior = tk::HitTestBehavior::opaque;
  absorb->onTap = [] {};
  tk::SemanticsConfiguration sem;
  sem.isLiveRegion = true;
  sem.label = text;
  auto centred = tk::mk<tk::Center>(tk::mk<tk::Semantics>(sem, absorb));
  auto scrim = tk::mk<tk::GestureDetector>(tk::mk<tk::ColoredBox>(tk::Color::fromARGB32(0x4D000000u), centred));
  scrim->behavior = tk::HitTestBehavior::opaque;
  auto dismiss = onDismiss;
  auto close = [dismiss] {
    if (dismiss) dismiss();
  };
  // The press that hides the overlay ends here with the rest of its gesture (a double click).
  scrim->onTap = [close] {
    tk::GestureBinding::instance().hold.holdCurrent();
    close();
  };
  // The scrim is the overlay's close control; the card's notice stays a node of its own.
  tk::SemanticsConfiguration scrimSem;
  scrimSem.isButton = true;
  scrimSem.explicitChildNodes = true;
  scrimSem.label = tessel::uiLocalizationsOf(ctx).close();
  scrimSem.actions[tk::SemanticsAction::tap] = close;
  scrimSem.actions[tk::SemanticsAction::dismiss] = close;
  return tk::mk<tk::RepaintBoundary>(tk::mk<tk::Semantics>(scrimSem, scrim));
}

}  // namespace ks::ui
