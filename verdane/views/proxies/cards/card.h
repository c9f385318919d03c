#pragma once
// The card of one proxy inside a group, shared by the tab and list views: name, kind, the badge of
// the group's selection or fixed pick, and the delay text that shows and starts a delay test.
// Cards hold no state: they watch narrow selections of the app state and rebuild on change.
#include "platform/state/container.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "verdane/models/app/group_view.h"

#include <QHash>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace ks::views {

// A focus node that traversal (Tab, arrows) always passes over; it still takes focus on request.
class SkipTraversalFocusNode : public tk::FocusNode {
 public:
  explicit SkipTraversalFocusNode(QString label = {}) : tk::FocusNode(std::move(label)) { skipTraversal = true; }
};

// The core's built-in outbounds ("DIRECT", "REJECT", "GLOBAL", ...).
bool isReservedOutbound(const QString& name);
// Whether a proxy of the running core may be copied into the local custom proxies: never a
// built-in outbound or a group, and in a custom profile only one that comes from a provider.
bool isAddableToLocal(const Proxy& proxy, bool customProfile);

// Picks `proxy` in `group` by the rules of the group's type; true when a pick was sent. A
// load-balance or relay group only warns; in a url-test or fallback group picking the proxy the
// core already uses fixes nothing, and picking the fixed proxy again releases it.
bool selectGroupProxy(sc::Container& container, const QString& group, GroupType type, const QString& proxy);

// The line heights the card geometry uses, from the kit's cached measure.
TextStyleHeights proxyTextHeights(tk::BuildContext& ctx);
// The grid cell of a card and a grid row (the cell and 8 between rows).
double proxyCardHeight(tk::BuildContext& ctx, ProxyCardType type);
double proxyCardRowExtent(tk::BuildContext& ctx, ProxyCardType type);

// The grids' child-index lookup: a text key gives the position of the proxy of that name (the
// table is made on the first lookup; of duplicate names the last position wins), any other key
// nothing.
std::function<std::optional<int>(const tk::KeyPtr&)> proxyIndexFinder(QList<Proxy> proxies);

// The text a delay value shows: "120 ms", else "Timeout" (-1) or "Failed" (below 1).
QString delayValueText(int64_t delay);

class ProxyCard : public tk::ConsumerView {
 public:
  ProxyCard(QString groupName, Proxy proxy, GroupType groupType, ProxyCardType cardType,
            std::optional<QString> testUrl = std::nullopt)
      : groupName(std::move(groupName)), proxy(std::move(proxy)), groupType(groupType), cardType(cardType),
        testUrl(std::move(testUrl)) {}
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
  // The context menu: select or prefer (by group type), add to local proxies when allowed.
  static std::vector<tessel::PopupMenuItemPtr> menuItems(sc::Container& container, const QString& groupName,
                                                         const Proxy& proxy, GroupType groupType, bool selected,
                                                         bool fixed, bool customProfile);
  QString groupName;
  Proxy proxy;
  GroupType groupType;
  ProxyCardType cardType;
  std::optional<QString> testUrl;
};

// The last measured delay of one proxy under a test URL, or the state of its running test; a tap,
// Enter or Space tests this proxy alone. Skipped by focus traversal; Right on its card reaches it.
class DelayText : public tk::StatefulView {
 public:
  DelayText(Proxy proxy, std::optional<QString> testUrl, tk::Alignment alignment)
      : proxy(std::move(proxy)), testUrl(std::move(testUrl)), alignment(alignment) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  Proxy proxy;
  std::optional<QString> testUrl;
  tk::Alignment alignment;  // centre-left on loose cards, centre-right otherwise
};

}  // namespace ks::views
