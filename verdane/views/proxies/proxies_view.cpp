/*
 * Builds the frame of the proxies page and the menu that edits its style. The page state listens
 * to the style setting to learn whether the tab view is shown, and each build picks the body and
 * the buttons to match. The delay-test and locate buttons reach the tab view's state through a
 * global key, while search text, refreshes and menu choices go out through notifiers in the
 * container. The proxies query is shared state: it is saved and cleared when the page starts and
 * written back when it is disposed.
 */
#include "verdane/views/proxies/proxies_view.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/localizations.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/enum_labels.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/action_proxy.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/shared_panel.h"
#include "verdane/providers/state_global.h"
#include "verdane/providers/view_proxies.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/proxies/cards/proxy_glyphs.h"
#include "verdane/views/proxies/list/proxies_list_view.h"
#include "verdane/views/proxies/tab.h"

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

namespace {

// Reads the setting at the moment of the call, so a choice from a menu built earlier keeps the
// other fields as they are now. If the menu was built with layout loose and the layout has since
// become tight, picking sort by delay stores delay together with tight.
void updateStyle(sc::Container& c, const std::function<void(ProxiesStyleProps&)>& change) {
  ProxiesStyleProps next = c.read(proxiesStyleSettingProvider);
  change(next);
  c.notifier(proxiesStyleSettingProvider)->setValue(next);
}

// One submenu entry whose children are the choices, the current one marked.
template <class T>
tessel::PopupMenuItemPtr optionsMenuItem(sc::Container* c, const QString& label, tessel::GlyphPtr icon,
                                         const QList<T>& choices, T current, const std::function<QString(T)>& labelOf,
                                         std::function<void(ProxiesStyleProps&, T)> set) {
  auto item = std::make_shared<tessel::PopupMenuItem>();
  item->label = label;
  item->icon = std::move(icon);
  for (T choice : choices) {
    auto entry = std::make_shared<tessel::PopupMenuItem>();
    entry->label = labelOf(choice);
    // The mark is fixed when the menu is built: with the choices tab and list and a current value
    // of list, only the second entry is checked.
    entry->checked = choice == current;
    // The entry outlives this call, so it holds its own copies of the choice and the setter. The
    // inner lambda may capture by reference because updateStyle runs it before returning. The
    // container is a plain pointer and has to outlive the menu.
    entry->onTap = [c, choice, set] { updateStyle(*c, [&](ProxiesStyleProps& p) { set(p, choice); }); };
    item->children.push_back(entry);
  }
  return item;
}

class ProxiesViewState : public tk::State<ProxiesView> {
 public:
  // Without a provider scope nothing is subscribed and container_ stays null, which dispose checks
  // before it restores the query.
  void initState() override {
    sc::Container* c = tk::ProviderScope::containerOf(context());
    if (!c) return;
    container_ = c;
    if (view().group) c->notifier(proxiesActionProvider)->updateCurrentGroupName(*view().group);
    // Must be read before the query is cleared below, since this is the copy that dispose writes
    // back.
    previousQuery_ = c->read(queryProvider(QueryTag::proxies));
    keepQuery_ = c->listen(queryProvider(QueryTag::proxies), [](const auto&, const auto&) {});
    if (!previousQuery_.isEmpty()) c->notifier(queryProvider(QueryTag::proxies))->setValue(QString());
    // Narrows the setting to one bool, so a change of sort or layout alone does not reach this
    // listener.
    tabs_ = c->listen(
        sc::select(proxiesStyleSettingProvider, [](const ProxiesStyleProps& p) { return p.type == ProxiesType::tab; }),
        [this](const std::optional<bool>&, const bool& tab) {
          // isTab_ starts as false, so a first delivery of false would look like no change;
          // started_ lets that one through, and later repeats are dropped.
          if (tab == isTab_ && started_) return;
          started_ = true;
          if (mounted()) setState([&] { isTab_ = tab; });
          else isTab_ = tab;
        },
        {true, {}});
  }
  void dispose() override {
    // Ended first, so that no style change can call setState while the page is being torn down.
    tabs_ = {};
    // Written while keepQuery_ still holds the cell; releasing it first could let the cell go
    // before the write. Text typed on this page is overwritten, also when the saved query was
    // empty.
    if (container_) container_->notifier(queryProvider(QueryTag::proxies))->setValue(previousQuery_);
    keepQuery_ = {};
    tk::State<ProxiesView>::dispose();
  }
  ViewPtr build(tk::BuildContext&) override {
    return mk<tk::Consumer>([this](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
      const AppLocalizations& l = *tk::Localizations::of<AppLocalizations>(ctx);
      const ProxiesStyleProps style = ref.watch(proxiesStyleSettingProvider);
      const bool loading = ref.watch(loadingProvider(LoadingTag::proxies));
      sc::Container* c = &ref.container();
      // The handlers hold a shared copy of the key instead of this and look up the tab view's
      // state at press time. When there is none, the press does nothing.
      auto key = tabKey_;
      std::vector<tessel::IconButtonData> actions;
      if (isTab_) {
        tessel::IconButtonData test;
        test.glyph = proxyGlyphs::bolt();
        test.tooltip = l.delayTest();
        test.isLoading = ref.watch(currentGroupDelayTestingProvider);
        test.onPressed = [key] {
          if (ProxiesTabViewState* s = key->currentState())
            rt::spawn(s->delayTestCurrentGroup(), QStringLiteral("delay test current group"));
        };
        actions.push_back(test);
      }
      tessel::IconButtonData renew;
      renew.glyph = proxyGlyphs::refresh();
      renew.tooltip = l.renewSubscription();
      renew.isLoading = ref.watch(loadingProvider(LoadingTag::subscription));
      renew.onPressed = [c] { c->notifier(panelRefreshSignalProvider)->notifyManualRefresh(); };
      actions.push_back(renew);
      if (isTab_) {
        tessel::IconButtonData locate;
        locate.glyph = proxyGlyphs::locate();
        locate.tooltip = l.scrollToSelected();
        locate.onPressed = [key] {
          if (ProxiesTabViewState* s = key->currentState()) s->scrollToGroupSelected();
        };
        actions.push_back(locate);
      }
      auto search = std::make_shared<ui::AppBarSearchState>();
      search->onSearch = [c](const QString& text) { c->notifier(queryProvider(QueryTag::proxies))->setValue(text); };

      ViewPtr body;
      if (style.type == ProxiesType::list) {
        body = mk<ProxiesListView>();
      } else {
        // Made once and handed out again by later builds, so a change of the loading flag or the
        // style does not create a new view object. It carries the key that the buttons above look
        // up.
        if (!tabView_) {
          auto made = std::make_shared<ProxiesTabView>();
          made->key = tabKey_;
          tabView_ = made;
        }
        body = tabView_;
      }
      auto scaffold = mk<ui::Scaffold>(body);
      scaffold->title = l.proxies();
      scaffold->isLoading = loading;
      scaffold->searchState = search;
      scaffold->actions = actions;
      // Built again with each build from the watched style, which keeps the marks in step with the
      // setting.
      scaffold->menuItems = proxiesOptionsMenu(*c, style);
      return scaffold;
    });
  }

 private:
  std::shared_ptr<tk::GlobalKey<ProxiesTabViewState>> tabKey_ = tk::globalKey<ProxiesTabViewState>("proxies tab view");
  ViewPtr tabView_;
  bool isTab_ = false;
  bool started_ = false;
  sc::Subscription tabs_;
  sc::Subscription keepQuery_;  // the query cell lives while the page does
  sc::Container* container_ = nullptr;
  QString previousQuery_;
};

}  // namespace

std::unique_ptr<tk::StateBase> ProxiesView::createState() const { return std::make_unique<ProxiesViewState>(); }

// The label functions below capture l by reference, which works because optionsMenuItem calls them
// before it returns and does not store them. The setters are copied into the tap handlers, so they
// capture nothing.
std::vector<tessel::PopupMenuItemPtr> proxiesOptionsMenu(sc::Container& container, const ProxiesStyleProps& style) {
  const AppLocalizations& l = currentAppLocalizations();
  sc::Container* c = &container;
  std::vector<tessel::PopupMenuItemPtr> items;
  items.push_back(optionsMenuItem<ProxiesType>(
      c, l.style(), proxyGlyphs::style(), {ProxiesType::tab, ProxiesType::list}, style.type,
      [](ProxiesType t) { return ProxiesTypeL10n::label(t); }, [](ProxiesStyleProps& p, ProxiesType v) { p.type = v; }));
  items.push_back(optionsMenuItem<ProxiesSortType>(
      c, l.sort(), proxyGlyphs::sort(), {ProxiesSortType::none, ProxiesSortType::delay, ProxiesSortType::name},
      style.sortType,
      [&l](ProxiesSortType t) {
        switch (t) {
          case ProxiesSortType::none: return l.defaultText();
          case ProxiesSortType::delay: return l.delay();
          case ProxiesSortType::name: return l.name();
        }
        // Reached only by a value outside the three enumerators.
        return l.defaultText();
      },
      [](ProxiesStyleProps& p, ProxiesSortType v) { p.sortType = v; }));
  items.push_back(optionsMenuItem<ProxiesLayout>(
      c, l.layout(), proxyGlyphs::layout(), {ProxiesLayout::loose, ProxiesLayout::standard, ProxiesLayout::tight},
      style.layout,
      [&l](ProxiesLayout t) {
        switch (t) {
          case ProxiesLayout::loose: return l.loose();
          case ProxiesLayout::standard: return l.standard();
          case ProxiesLayout::tight: return l.tight();
        }
        return l.standard();
      },
      [](ProxiesStyleProps& p, ProxiesLayout v) { p.layout = v; }));
  items.push_back(optionsMenuItem<ProxyCardType>(
      c, l.size(), proxyGlyphs::size(), {ProxyCardType::loose, ProxyCardType::standard, ProxyCardType::compact},
      style.cardType, [](ProxyCardType t) { return ProxyCardTypeL10n::label(t); },
      [](ProxiesStyleProps& p, ProxyCardType v) { p.cardType = v; }));
  // In tab mode the menu has five entries; in list mode this one makes six, placed before the
  // toggle.
  if (style.type == ProxiesType::list)
    items.push_back(optionsMenuItem<ProxiesIconStyle>(
        c, l.iconStyle(), proxyGlyphs::iconStyle(),
        {ProxiesIconStyle::filled, ProxiesIconStyle::plain, ProxiesIconStyle::hidden}, style.iconStyle,
        [&l](ProxiesIconStyle t) {
          switch (t) {
            case ProxiesIconStyle::filled: return l.iconStyleFilled();
            case ProxiesIconStyle::plain: return l.iconStylePlain();
            case ProxiesIconStyle::hidden: return l.iconStyleHidden();
          }
          return l.iconStyleFilled();
        },
        [](ProxiesStyleProps& p, ProxiesIconStyle v) { p.iconStyle = v; }));
  auto hide = std::make_shared<tessel::PopupMenuItem>();
  hide->label = l.hideTimeoutProxies();
  hide->icon = proxyGlyphs::hidden();
  hide->checked = style.hideTimeoutProxies;
  hide->section = tessel::PopupMenuSection{};
  // Flips the value stored at tap time, not the one in style when the menu was built.
  hide->onTap = [c] { updateStyle(*c, [](ProxiesStyleProps& p) { p.hideTimeoutProxies = !p.hideTimeoutProxies; }); };
  items.push_back(hide);
  return items;
}

}  // namespace ks::views
