#pragma once
// Which pages the home shell offers and where: the navigation table under the operator's and the
// user's switches, the items of the current layout, the page shown, the more-tools list, the
// dashboard's cards, the overlays' top offset and whether the dashboard is in active use.
#include "platform/state/container.h"
#include "verdane/models/app/app_state.h"

namespace ks {

// The three switches that give some pages their modes.
struct NavigationSwitches {
  bool more = false;   // a remote configuration with a "More" text
  bool store = true;   // the remote "Store" is not 0; on without a remote configuration
  bool logs = false;   // the app setting openLogs
  KS_RECORD(NavigationSwitches, KS_F(more), KS_F(store), KS_F(logs))
};

// The pages in table order with their modes; a page without a mode is listed but never shown.
QList<std::pair<PageLabel, QList<NavigationItemMode>>> navigationModes(const NavigationSwitches& switches);

// Makes the item of a page: the app shell adds its glyph and view builder. Start-up installs it;
// before that there are no items.
class NavigationTable {
 public:
  virtual ~NavigationTable() = default;
  virtual NavigationItem item(PageLabel label, const QList<NavigationItemMode>& modes) const = 0;
};
const NavigationTable* noNavigationTable(sc::Ref ref);
inline constexpr sc::Provider<const NavigationTable*> navigationTableProvider{"navigationTableProvider", sc::keepAlive,
                                                                              &noNavigationTable};

// The page itself when the items offer it (or there are none), else the first item's.
PageLabel shownPageLabelOf(PageLabel label, const QList<NavigationItem>& items);

NavigationItemsState navigationItemsState(sc::Ref ref);
inline constexpr sc::Provider<NavigationItemsState> navigationItemsStateProvider{
    "navigationItemsStateProvider", sc::autoDispose, &navigationItemsState};
NavigationItemsState currentNavigationItemsState(sc::Ref ref);
inline constexpr sc::Provider<NavigationItemsState> currentNavigationItemsStateProvider{
    "currentNavigationItemsStateProvider", sc::autoDispose, &currentNavigationItemsState};
PageLabel shownPageLabel(sc::Ref ref);
inline constexpr sc::Provider<PageLabel> shownPageLabelProvider{"shownPageLabelProvider", sc::autoDispose,
                                                                &shownPageLabel};
NavigationState navigationState(sc::Ref ref);
inline constexpr sc::Provider<NavigationState> navigationStateProvider{"navigationStateProvider", sc::autoDispose,
                                                                       &navigationState};
MoreToolsSelectorState moreToolsSelectorState(sc::Ref ref);
inline constexpr sc::Provider<MoreToolsSelectorState> moreToolsSelectorStateProvider{
    "moreToolsSelectorStateProvider", sc::autoDispose, &moreToolsSelectorState};
DashboardState dashboardState(sc::Ref ref);
inline constexpr sc::Provider<DashboardState> dashboardStateProvider{"dashboardStateProvider", sc::autoDispose,
                                                                     &dashboardState};
// 91 logical pixels on the desktop.
double overlayTopOffset(sc::Ref ref);
inline constexpr sc::Provider<double> overlayTopOffsetProvider{"overlayTopOffsetProvider", sc::autoDispose,
                                                               &overlayTopOffset};
// The window has the focus and the dashboard is the page shown.
bool dashboardUiActive(sc::Ref ref);
inline constexpr sc::Provider<bool> dashboardUiActiveProvider{"dashboardUiActiveProvider", sc::autoDispose,
                                                              &dashboardUiActive};

}  // namespace ks
