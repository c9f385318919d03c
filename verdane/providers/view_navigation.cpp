/*
 * Derives the home shell's navigation in steps, each a provider that watches the one before:
 * switches give every listed page its modes, the installed table turns pages into items, the view
 * width narrows the items, and the requested page is resolved against what is left. The combined
 * navigation state takes its label, items and index from that same narrowed list, so they fit
 * together. The more-tools list starts from the items before narrowing and makes its own selection
 * by view mode.
 */
#include "verdane/providers/view_navigation.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/setup_params.h"

namespace ks {

QList<std::pair<PageLabel, QList<NavigationItemMode>>> navigationModes(const NavigationSwitches& s) {
  using M = NavigationItemMode;
  const QList<M> both{M::desktop, M::mobile};
  // The profiles page sits beside the dashboard, where desktop clients keep it: the user picks
  // the current profile there and the add-profile roads bring it forward.
  return {{PageLabel::dashboard, {M::mobile, M::desktop}},
          {PageLabel::profiles, both},
          {PageLabel::requests, {M::moreFull}},
          {PageLabel::resources, {M::more}},
          {PageLabel::logs, s.logs ? QList<M>{M::more} : QList<M>{}},
          {PageLabel::plans, s.store ? both : QList<M>{}},
          {PageLabel::more, s.more ? both : QList<M>{}},
          {PageLabel::profile, {M::mobile, M::desktop}}};
}

const NavigationTable* noNavigationTable(sc::Ref) { return nullptr; }

PageLabel shownPageLabelOf(PageLabel label, const QList<NavigationItem>& items) {
  // With no items, as before a table is installed, the label passes through unchecked; this also
  // keeps first() from being called on an empty list.
  if (items.isEmpty()) return label;
  for (const auto& i : items)
    if (i.label == label) return label;
  // With only dashboard and profiles on offer, a request for logs shows dashboard.
  return items.first().label;
}

NavigationItemsState navigationItemsState(sc::Ref ref) {
  // Only the derived switches are compared, so other changes in the remote configuration leave the
  // items alone. Without a configuration "more" is off while "store" is on; a store of 0 takes the
  // plans page's modes away.
  NavigationSwitches s = ref.watch(sc::select(remoteConfigProvider, [](const std::optional<RemoteConfig>& r) {
    NavigationSwitches out;
    out.more = r && !r->more.isEmpty();
    out.store = !r || r->store != 0;
    return out;
  }));
  s.logs = ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& a) { return a.openLogs; }));
  NavigationItemsState state;
  // Read, not watched: the table has to be installed before this is first built, since installing
  // it later does not by itself recompute the items.
  const NavigationTable* table = ref.read(navigationTableProvider);
  if (!table) return state;
  for (const auto& [label, modes] : navigationModes(s)) state.value << table->item(label, modes);
  return state;
}

NavigationItemsState currentNavigationItemsState(sc::Ref ref) {
  const double width = ref.watch(viewWidthProvider);
  return {NavigationItemsState::forWidth(ref.watch(navigationItemsStateProvider).value, width)};
}

PageLabel shownPageLabel(sc::Ref ref) {
  // The requested label is not written back when the shown one falls back, so the requested page
  // returns once the items offer it again.
  const PageLabel current = ref.watch(currentPageLabelProvider);
  return shownPageLabelOf(current, ref.watch(currentNavigationItemsStateProvider).value);
}

NavigationState navigationState(sc::Ref ref) {
  NavigationState s;
  s.pageLabel = ref.watch(shownPageLabelProvider);
  s.navigationItems = ref.watch(currentNavigationItemsStateProvider).value;
  s.viewMode = ref.watch(viewModeProvider);
  s.locale = ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& a) { return a.locale; }));
  // Needs the label and the items set above, as it looks the one up in the other.
  s.currentIndex = NavigationState::indexOf(s.navigationItems, s.pageLabel);
  return s;
}

MoreToolsSelectorState moreToolsSelectorState(sc::Ref ref) {
  const ViewMode mode = ref.watch(viewModeProvider);
  // Compared by value, so a rebuilt table with the same items changes nothing.
  return {ref
              .watch(sc::select(navigationItemsStateProvider,
                                [mode](const NavigationItemsState& s) {
                                  return sc::SelectValue<QList<NavigationItem>>{
                                      MoreToolsSelectorState::select(s.value, mode)};
                                }))
              .value};
}

DashboardState dashboardState(sc::Ref ref) {
  return {ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& a) {
               return sc::SelectValue<QList<DashboardWidget>>{a.dashboardWidgets};
             })).value};
}

double overlayTopOffset(sc::Ref ref) {
  ref.watch(isMobileViewProvider);
  ref.watch(versionProvider);
  ref.watch(viewSizeProvider);
  return 91.0;
}

bool dashboardUiActive(sc::Ref ref) {
  // Without the focus the shown page is not watched at all, so page changes cause no work until
  // the focus comes back.
  if (!ref.watch(desktopWindowFocusedProvider)) return false;
  return ref.watch(sc::select(shownPageLabelProvider, [](PageLabel p) { return p == PageLabel::dashboard; }));
}

}  // namespace ks
