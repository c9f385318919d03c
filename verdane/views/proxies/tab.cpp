/*
 * Shows the proxy groups as tabs, each page a lazily built grid of cards, and offers the actions
 * on the current group that the page frame calls. A listener on the group names replaces the tab
 * controller when the names change, and tab changes are reported back as the current group name
 * after the frame. Each build drops scroll controllers of groups that are gone and creates missing
 * ones while the pages are made. The state owns all controllers; pages and tabs borrow plain
 * pointers. The column count found during the build is kept for scrolling to the selected card.
 */
#include "verdane/views/proxies/tab.h"

#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/page_storage.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_grid.h"
#include "platform/toolkit/widgets/sliver_padding.h"
#include "tessel_ui/controls/scrollbar.h"
#include "tessel_ui/controls/sheet_scroll.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/shell/route_motion.h"
#include "tessel_ui/shell/tab_view.h"
#include "tessel_ui/theme/builders.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/width_builder.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/record_query.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/action_proxy.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/view_proxies.h"
#include "verdane/views/proxies/cards/card.h"
#include "verdane/views/proxies/list/group_tabs.h"
#include "verdane/widgets/glyphs.h"

#include <cmath>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

struct ProxiesTabViewState::Subscription {
  sc::Subscription value;
};

// Gives the same key object for the same text on every call. The map is static, so keys outlast
// the views that use them and entries are not removed.
tk::KeyPtr ProxiesTabView::pageStorageKeyOf(const QString& text) {
  static std::map<QString, tk::KeyPtr> keys;
  tk::KeyPtr& k = keys[text];
  if (!k) k = tk::pageStorageKey(text);
  return k;
}

std::unique_ptr<tk::StateBase> ProxiesTabView::createState() const { return std::make_unique<ProxiesTabViewState>(); }

// Takes one column per started 250 of the width less 32, at least two, then shifts by layout. A
// width of 800 gives 768 / 250 = 3.07, so 4 columns for standard, 5 for tight and 3 for loose. A
// width of 0 gives 2, and loose then leaves 1, so the result is never below one.
int proxiesTabColumns(ProxiesLayout layout, double width) {
  int n = int(std::ceil(std::max(0.0, width - 32) / 250));
  n = std::max(n, 2);
  switch (layout) {
    case ProxiesLayout::tight: return n + 1;
    case ProxiesLayout::loose: return n - 1;
    case ProxiesLayout::standard: return n;
  }
  return n;
}

namespace {

// The pad below the floating bar, without reserving the bar's room a second time inside.
class AppBarClearance : public tk::StatelessView {
 public:
  explicit AppBarClearance(ViewPtr child) : child(std::move(child)) {}
  ViewPtr build(tk::BuildContext& ctx) const override {
    // Read from the outer context, before the scope below sets the inset to zero for the child.
    const double top = tessel::BuildContextExtension::appBarInset(ctx);
    tk::MediaQueryData data = tk::MediaQuery::of(ctx);
    data.padding.top = 0;
    data.viewPadding.top = 0;
    auto inner = mk<tk::MediaQuery>(data, mk<tessel::FloatingBarScope>(0.0, child));
    return mk<tk::Padding>(tk::EdgeInsets::only(0, top, 0, 0), inner);
  }
  ViewPtr child;
};

// The members a group page lists: in global mode the GLOBAL group leaves out DIRECT and REJECT.
QList<Proxy> listedMembers(const Group& g, bool globalMode) {
  if (!globalMode || g.name != QStringLiteral("GLOBAL")) return g.all;
  QList<Proxy> out;
  for (const Proxy& p : g.all)
    if (p.name != QStringLiteral("DIRECT") && p.name != QStringLiteral("REJECT")) out << p;
  return out;
}

// One page of the tab view: the group's cards in a lazily built grid.
class ProxyGroupView : public tk::ConsumerView {
 public:
  // The controller is borrowed from the tab view state's map and must stay alive as long as this
  // page uses it.
  ProxyGroupView(Group group, tk::ScrollController* controller, int columns, ProxyCardType cardType)
      : group(std::move(group)), controller(controller), columns(columns), cardType(cardType) {}
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    // Selecting the comparison means only a switch into or out of global mode rebuilds the page,
    // not other changes of the config.
    const bool global = ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& p) { return p.mode == Mode::global; }));
    const QList<Proxy> members = listedMembers(group, global);
    const std::optional<int64_t> profileId = ref.watch(sc::select(currentProfileProvider, [](const std::optional<Profile>& p) {
      return p ? std::optional<int64_t>(p->id) : std::nullopt;
    }));
    // The profile id is part of the key, so scroll offsets are remembered per profile and group:
    // profile 7 and group Auto give "7_proxiesTabList_Auto", and no profile gives
    // "null_proxiesTabList_Auto".
    const QString storage = (profileId ? QString::number(*profileId) : QStringLiteral("null")) +
                            QStringLiteral("_proxiesTabList_") + group.name;
    const tk::KeyPtr storageKey = ProxiesTabView::pageStorageKeyOf(storage);
    const double itemHeight = proxyCardHeight(ctx, cardType);
    const tessel::ListInsets insets = tessel::listInsetsOf(ctx);
    const double bottom = tessel::BuildContextExtension::bottomInset(ctx) + 16;
    const Group g = group;
    const ProxyCardType type = cardType;
    tk::ScrollController* scroll = controller;
    const int cols = columns;
    auto grid = mk<tessel::ArrivalCacheExtentBuilder>([=](tk::BuildContext&, std::optional<double> cacheExtent) -> ViewPtr {
      tk::SliverChildBuilderDelegate d;
      d.childCount = int(members.size());
      // Cards scrolled out of range are not kept alive, which bounds the number of live cards in a
      // large group.
      d.addAutomaticKeepAlives = false;
      d.builder = [members, g, type](tk::BuildContext&, int i) -> ViewPtr {
        const Proxy p = members[qsizetype(i)];
        QVariantList deps{QVariant::fromValue(p.toJson().dump().c_str()), g.name, int(g.type), g.testUrl.value_or(QString()),
                          g.testUrl.has_value(), int(type)};
        auto memo = mk<tessel::MemoBuilder>(deps, [p, g, type](tk::BuildContext&) -> ViewPtr {
          return mk<ProxyCard>(g.name, p, g.type, type, g.testUrl);
        });
        // Keyed by name rather than position, so that with the index finder below a card can be
        // matched to its new place when the members are reordered.
        memo->key = tk::valueKey(p.name);
        return memo;
      };
      d.findChildIndexCallback = proxyIndexFinder(members);
      auto sliver = mk<tk::SliverGrid>(d);
      sliver->crossAxisCount = cols;
      sliver->mainAxisSpacing = sliver->crossAxisSpacing = 8;
      // A fixed height lets the grid place rows without measuring cards: at a height of 60 with
      // the spacing of 8, the third row starts at 136.
      sliver->mainAxisExtent = itemHeight;
      auto view = mk<tk::CustomScrollView>(
          tk::Views{mk<tk::SliverPadding>(tk::EdgeInsets{insets.page, 0, insets.page, bottom}, sliver)});
      view->controller = scroll;
      view->key = storageKey;
      if (cacheExtent) view->cacheExtent = *cacheExtent;
      return view;
    });
    auto bar = mk<tessel::Scrollbar>(controller, grid);
    bar->thumbVisible = true;
    bar->ownBar = true;
    return bar;
  }
  Group group;
  tk::ScrollController* controller;
  int columns;
  ProxyCardType cardType;
};

}  // namespace

// Constructor and destructor are defaulted here, where Subscription is a complete type, because
// destroying the pointer to it needs its definition.
ProxiesTabViewState::ProxiesTabViewState() = default;
ProxiesTabViewState::~ProxiesTabViewState() = default;

void ProxiesTabViewState::initState() {
  sc::Container* c = tk::ProviderScope::containerOf(context());
  if (!c) return;
  subscription_ = std::make_unique<Subscription>();
  subscription_->value = c->listen(
      proxiesTabControllerStateProvider,
      [this](const std::optional<ProxiesTabControllerState>&, const ProxiesTabControllerState& next) {
        // Compared before last_ is overwritten; the other way round each state would equal its
        // predecessor and no controller would be made.
        follow(last_, next);
        last_ = next;
      },
      {true, {}});
}

void ProxiesTabViewState::follow(const std::optional<ProxiesTabControllerState>& previous,
                                 const ProxiesTabControllerState& next) {
  if (previous && *previous == next) return;
  // A change of the current group alone never touches the controller.
  if (previous && previous->groupNames == next.groupNames) return;
  // A missing current group, or a name not in the list, gives -1, which updateTabController turns
  // into the first tab. With names A, B, C and current B the index is 1.
  const int index = next.currentGroupName ? int(next.groupNames.indexOf(*next.currentGroupName)) : -1;
  updateTabController(int(next.groupNames.size()), index);
}

void ProxiesTabViewState::updateTabController(int length, int index) {
  // With no groups the old controller stays, and build reports the empty state from the group list
  // instead.
  if (length == 0) return;
  destroyTabController();
  tabController_ = std::make_unique<tessel::TabController>(length, this, index < 0 ? 0 : index);
  // Called by hand because the listener is attached only afterwards; this reports the group of the
  // starting tab.
  onTabChanged(tabController_->index());
  tabToken_ = tabController_->addListener([this] { onTabChanged(); });
}

// Does nothing without a controller, so both a replacement and dispose can call it. The listener
// is removed before the controller is disposed.
void ProxiesTabViewState::destroyTabController() {
  if (!tabController_) return;
  tabController_->removeListener(tabToken_);
  tabController_->dispose();
  tabController_.reset();
}

std::optional<Group> ProxiesTabViewState::groupAt(std::optional<int> index) const {
  sc::Container* c = tk::ProviderScope::containerOf(const_cast<ProxiesTabViewState*>(this)->context());
  if (!c || !index) return std::nullopt;
  const QList<Group> groups = c->read(proxiesTabStateProvider).groups;
  // The index comes from the tab controller and the list from the provider, and they can differ
  // for a moment while groups change, so the range is checked against the list just read.
  if (*index < 0 || *index >= groups.size()) return std::nullopt;
  return groups[*index];
}

void ProxiesTabViewState::onTabChanged(std::optional<int> index) {
  if (!index && tabController_) index = tabController_->index();
  const std::optional<Group> g = groupAt(index);
  if (!g) return;
  sc::Container* c = tk::ProviderScope::containerOf(context());
  std::weak_ptr<bool> alive = alive_;
  const QString name = g->name;
  // The write waits until the frame is over, since a tab can change while widgets are being built.
  // The name is settled now, so a later change of groups cannot redirect it. dispose resets
  // alive_, which makes the weak pointer expire and a pending callback do nothing.
  tk::Scheduler::instance().addPostFrameCallback([alive, c, name](tk::Duration) {
    if (alive.expired() || !c) return;
    c->notifier(proxiesActionProvider)->updateCurrentGroupName(name);
  });
}

std::optional<Group> ProxiesTabViewState::currentGroup() const {
  if (!tabController_) return std::nullopt;
  return groupAt(tabController_->index());
}

// Going from groups A and B to B and C drops the controller of A here, keeps that of B with its
// position, and leaves C to be created when its page is made.
void ProxiesTabViewState::pruneScrollControllers(const QList<Group>& groups) {
  QSet<QString> names;
  for (const Group& g : groups) names.insert(g.name);
  for (auto it = scrollControllers_.begin(); it != scrollControllers_.end();) {
    if (names.contains(it->first)) {
      ++it;
      continue;
    }
    // The outgoing page may still be attached during this frame.
    std::shared_ptr<tk::ScrollController> gone(std::move(it->second));
    // Ownership has moved to gone, so the entry can be erased now while the callback keeps the
    // controller alive until it is disposed.
    it = scrollControllers_.erase(it);
    tk::Scheduler::instance().addPostFrameCallback([gone](tk::Duration) { gone->dispose(); });
  }
}

void ProxiesTabViewState::scrollToGroupSelected() {
  const std::optional<Group> g = currentGroup();
  if (!g) return;
  auto it = scrollControllers_.find(g->name);
  if (it == scrollControllers_.end() || !it->second) return;
  sc::Container* c = tk::ProviderScope::containerOf(context());
  if (!c) return;
  const ProxyCardType type = c->read(proxiesTabStateProvider).proxyCardType;
  const std::optional<QString> selected = c->read(selectedProxyNameProvider(g->name));
  // Uses the column count of the last page build, because the row of a card depends on it: with 3
  // columns, the member at index 7 is in the third row.
  const std::optional<double> offset =
      selectedRowOffset(columns_, g->all, selected, proxyCardRowExtent(context(), type));
  tk::ScrollController* controller = it->second.get();
  // position() needs exactly one attached scroll view; there is none before the page is built, and
  // there can be two while one view replaces another.
  if (!offset || controller->positions().size() != 1) return;
  const tk::ScrollPosition& p = controller->position();
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires. With a range of 0 to 640, an offset of 900 becomes 640.
  const double target = std::clamp(*offset, p.minScrollExtent(), std::max(p.minScrollExtent(), p.maxScrollExtent()));
  controller->animateTo(target, tk::ms(300), tk::curves::easeOutCubic);
}

QCoro::Task<void> ProxiesTabViewState::delayTestCurrentGroup() {
  const std::optional<Group> g = currentGroup();
  if (!g) co_return;
  sc::Container* c = tk::ProviderScope::containerOf(context());
  if (!c) co_return;
  auto action = c->notifier(proxiesActionProvider);
  // g lives in the coroutine's frame, so the name stays valid during the test. No member is used
  // after the wait, so the view may close meanwhile.
  co_await action->delayTestPageGroup(g->name);
}

void ProxiesTabViewState::dispose() {
  *alive_ = false;
  // Pending callbacks are cut off first, then the subscription, so that no new tab controller can
  // be made after the old one is destroyed. The base class comes last because the tab controller
  // was given this state as its ticker provider.
  alive_.reset();
  subscription_.reset();
  destroyTabController();
  for (auto& [name, controller] : scrollControllers_)
    if (controller) controller->dispose();
  scrollControllers_.clear();
  tk::TickerProviderState<ProxiesTabView>::dispose();
}

ViewPtr ProxiesTabViewState::build(tk::BuildContext& ctx) {
  return mk<tk::Consumer>([this](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
    // The value is not used; the watch is there to run the build again when the text scale
    // changes.
    ref.watch(sc::select(themeSettingProvider, [](const ThemeProps& t) { return t.textScale; }));
    const ProxiesTabState state = ref.watch(proxiesTabStateProvider);
    const ProxiesLayout layout =
        ref.watch(sc::select(proxiesStyleSettingProvider, [](const ProxiesStyleProps& p) { return p.layout; }));
    const bool searching = !SearchQuery(ref.watch(queryProvider(QueryTag::proxies))).isEmpty();
    pruneScrollControllers(state.groups);
    const bool empty = state.groups.isEmpty() || !tabController_;
    ViewPtr content = tk::SizedBox::shrink();
    if (tabController_) {
      const QList<Group> groups = state.groups;
      const ProxyCardType cardType = state.proxyCardType;
      auto pages = mk<tessel::WidthBuilder>(tessel::WidthBuilder::BuilderFn([this, groups, cardType, layout](tk::BuildContext& c, double width) -> ViewPtr {
        // Stored in the state as well as passed on, because scrollToGroupSelected needs it later,
        // outside the build.
        columns_ = proxiesTabColumns(layout, width);
        tk::Views children;
        for (const Group& g : groups) {
          auto& controller = scrollControllers_[g.name];
          // Created on first use with the context of the page area and then reused, so a rebuild
          // or a new width keeps each group's controller.
          if (!controller) controller = tessel::sheetScrollController(c);
          auto page = mk<ProxyGroupView>(g, controller.get(), columns_, cardType);
          page->key = tk::valueKey(g.name);
          children.push_back(page);
        }
        return mk<tessel::TabBarView>(tabController_.get(), children);
      }));
      // AppBarClearance already adds the bar inset, so only the rest is padded here: a content
      // padding of 72 with an inset of 56 leaves 16, and a smaller padding than the inset leaves
      // 0.
      const double tabsTop = std::max(0.0, tessel::BuildContextExtension::contentTopPadding(ctx) - tessel::BuildContextExtension::appBarInset(ctx));
      auto column = mk<tk::Column>(tk::Views{
          mk<tk::Padding>(tk::EdgeInsets::only(0, tabsTop, 0, 16), mk<GroupTabs>(tabController_.get(), groups)),
          tk::Expanded(pages)});
      column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      content = mk<AppBarClearance>(column);
    }
    const AppLocalizations& l = *tk::Localizations::of<AppLocalizations>(ctx);
    auto status = std::make_shared<tessel::NullStatus>(
        widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::proxies));
    status->label = l.nullTip(l.proxies());
    auto switcher = mk<tessel::NullStatusSwitcher>(content);
    // Also true while no tab controller exists, when content is just an empty box.
    switcher->empty = empty;
    switcher->searching = searching;
    switcher->emptyStatus = status;
    return switcher;
  });
}

}  // namespace ks::views
