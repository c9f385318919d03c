/*
 * Builds the start state and derives small view records from larger ones. The functions work only
 * on their arguments and return new values, so they can be called in any order.
 */
#include "verdane/models/app/app_state.h"

namespace ks {

AppState AppState::initial(Brightness brightness, int64_t osMajorVersion) {
  AppState s;
  s.brightness = brightness;
  s.version = osMajorVersion;
  return s;
}

int64_t epochMillisFloor(const QDateTime& t) { return t.toMSecsSinceEpoch(); }

int64_t NavigationState::indexOf(const QList<NavigationItem>& items, PageLabel page) {
  // Runs from the end so that the last of several equal labels wins. An empty list also gives 0,
  // so check the list before indexing with the result.
  for (qsizetype i = items.size() - 1; i >= 0; --i)
    if (items[i].label == page) return i;
  return 0;
}

QList<NavigationItem> NavigationItemsState::forWidth(const QList<NavigationItem>& all, double width) {
  // Exactly 600 still counts as mobile.
  const NavigationItemMode mode = width > 600 ? NavigationItemMode::desktop : NavigationItemMode::mobile;
  QList<NavigationItem> out;
  for (const auto& i : all)
    if (i.modes.contains(mode)) out.append(i);
  return out;
}

QList<NavigationItem> MoreToolsSelectorState::select(const QList<NavigationItem>& all, ViewMode mode) {
  QList<NavigationItem> out;
  for (const auto& i : all) {
    const bool more = i.modes.contains(NavigationItemMode::more) || i.modes.contains(NavigationItemMode::moreFull);
    // An item with modes desktop and more is listed only in the mobile view; one with more alone
    // is listed in every view.
    if (more && (mode == ViewMode::mobile || !i.modes.contains(NavigationItemMode::desktop))) out.append(i);
  }
  return out;
}

ProxiesTabControllerState ProxiesTabControllerState::of(const ProxiesTabState& s) {
  ProxiesTabControllerState c;
  for (const auto& g : s.groups) c.groupNames << g.name;
  c.currentGroupName = s.currentGroupName;
  return c;
}

SystemProxySelectorState SystemProxySelectorState::of(const NetworkProps& n) {
  // The script goes out only in PAC mode, so editing it while the mode is off leaves this record
  // unchanged.
  return {n.systemProxy, n.bypassDomain, n.pacMode ? std::optional<QString>(n.pacScript) : std::nullopt};
}

ThemeColorsSelectorState ThemeColorsSelectorState::of(const ThemeProps& t) {
  // List equality includes order, so the same colours rearranged are not the default.
  const bool isDefault = t.primaryColor == kDefaultPrimaryColor && t.primaryColors == defaultPrimaryColors() &&
                         t.colorStyle == ColorStyle::vivid;
  return {t.primaryColor, t.primaryColors, t.colorStyle, isDefault};
}

}  // namespace ks
