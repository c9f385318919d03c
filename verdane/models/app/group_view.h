#pragma once
// Proxy groups as the proxies views show them, delay ordering and list geometry.
#include "verdane/models/app/app_settings.h"
#include "verdane/models/config/proxy_group.h"
#include <memory>

namespace ks {

namespace GroupsExt {
struct NameIndex;
}
// The name index of the list whose first element holds it (GroupsExt::getGroup), so the index
// lives and goes with that list's storage. Not a field: a copy of a group starts without one,
// and assigning to a group drops it.
struct GroupListIndexSlot {
  GroupListIndexSlot() = default;
  GroupListIndexSlot(const GroupListIndexSlot&) {}
  GroupListIndexSlot& operator=(const GroupListIndexSlot&) {
    index.reset();
    return *this;
  }
  mutable std::shared_ptr<const GroupsExt::NameIndex> index;
};

struct Group {
  GroupType type = GroupType::Selector;
  QList<Proxy> all;
  std::optional<QString> now;
  std::optional<bool> hidden;
  std::optional<QString> testUrl;
  QString icon;
  QString name;
  GroupListIndexSlot listIndex{};  // see getGroup
  KS_RECORD(Group, KS_F(type), KS_F(all), KS_F(now), KS_F(hidden), KS_F(testUrl), KS_F(icon), KS_F(name))
  static Group ksReadJson(const Json& j);
  Json ksWriteJson() const;

  // The member shown as selected, given the stored pick (empty when none).
  QString currentSelectedName(const QString& pick) const;
  // An unknown member list accepts any name.
  bool isMember(const QString& name) const;
};

namespace GroupsExt {
// The group with that name; the later one when two share it. The name index is built on the
// first lookup in a list and held by the list's own storage, shared by its copies and gone with
// it. A list must not be changed in place after a lookup.
std::optional<Group> getGroup(const QList<Group>& groups, const QString& name);
// How many name indexes this process has built (diagnostics).
size_t nameIndexBuilds();
}

struct DelayState {
  int64_t delay = 0;  // > 0 measured, 0 untested, -1 timed out, < -1 failed
  bool group = false;
  KS_RECORD(DelayState, KS_F(delay), KS_F(group))
};
// Measured first (fastest first), then untested, timed out, failed; groups before proxies.
int compareDelayStates(const DelayState& a, const DelayState& b);

struct SelectedProxyState {
  QString proxyName;
  bool group = false;
  std::optional<QString> testUrl;
  KS_RECORD(SelectedProxyState, KS_F(proxyName), KS_F(group), KS_F(testUrl))
};

// The core's "proxy.list" reply: every proxy and group by name, and the names in the core's order.
struct ProxiesData {
  OrderedMap<QString, Json> proxies;
  QList<QString> all;
  KS_RECORD(ProxiesData, KS_F(proxies), KS_F(all))
  static ProxiesData ksReadJson(const Json& j);
};

struct ComputeGroupsState {
  ProxiesData proxiesData;
  ProxiesSortType sortType = ProxiesSortType::none;
  OrderedMap<QString, OrderedMap<QString, std::optional<int64_t>>> delayMap;
  OrderedMap<QString, QString> selectedMap;
  QString defaultTestUrl;
  KS_RECORD(ComputeGroupsState, KS_F(proxiesData), KS_F(sortType), KS_F(delayMap), KS_F(selectedMap),
            KS_F(defaultTestUrl))
};

struct GroupsState {
  QList<Group> value;
  KS_RECORD(GroupsState, KS_F(value))
};

// Heights of the app text styles that the card geometry uses.
struct TextStyleHeights {
  double subheadline = 0;
  double footnote = 0;
  double callout = 0;
  double caption1 = 0;
};
double proxyItemHeight(ProxyCardType type, const TextStyleHeights& h);
inline double proxyRowExtent(ProxyCardType type, const TextStyleHeights& h) { return proxyItemHeight(type, h) + 8; }
double listHeaderHeight(const TextStyleHeights& h);
// Offset of the row holding `name`; none when absent or not listed.
std::optional<double> selectedRowOffset(int columns, const QList<Proxy>& proxies, const std::optional<QString>& name,
                                        double rowExtent);

}  // namespace ks
