#pragma once
// The "Node selection" block: the pick of the main proxy group (the first whose name holds
// "GLOBAL", else the first); a tap opens the proxies page. Without groups, subscription or
// subscription profile it shows the subscription's status and a tap explains it in a banner,
// or a neutral "Loading..." while the subscription is still being checked.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/group_view.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace ks::views {

class ProxySelector : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

// The pressable block: `onOpen` when ready or still checking, else `onAlert`.
class ProxySelectorCard : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  std::optional<QString> groupName;
  bool hasProxies = false;
  bool ready = false;
  // Not ready, the subscription still being checked and no status yet: a neutral text.
  bool checking = false;
  std::optional<QString> message;
  tk::Fn<void()> onOpen, onAlert;
};

// The group the block shows: the first named "GLOBAL" or holding it in upper case, else the first.
std::optional<QString> mainProxyGroupName(const QStringList& names);

// What the block names for a group: the pick, the shown name and whether it is an inner pick.
struct ProxySelection {
  std::optional<QString> pick, display;
  bool nested = false;
  bool operator==(const ProxySelection&) const = default;
};
ProxySelection proxySelectionOf(const QList<Group>& groups, const OrderedMap<QString, QString>& picks,
                                const std::optional<QString>& groupName, bool hasProxies);

}  // namespace ks::views
