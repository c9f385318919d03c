#pragma once
// Graph checks of custom profiles: dialer links that lead back to their proxy, groups that
// contain each other, and the issues of one proxy group. Pure functions over values, safe to run
// on a copy in a background worker; per-data results are cached with the data record.
#include "verdane/models/config/custom_profile.h"
#include "verdane/models/config/custom_proxy.h"
#include <functional>
#include <memory>
#include <vector>

namespace ks {

// The component number of every node of a graph given by successor indexes (strongly connected
// components, numbered in completion order: every edge between two components leads from a higher
// to a lower number). Keeps its own stack, so deep chains cannot exhaust the call stack.
std::vector<int> componentsOf(const std::vector<std::vector<int>>& adjacency);

// A profile's proxies, groups and dialer links; a proxy and a group sharing a name are one node.
struct DialerGraph {
  DialerGraph(const QList<ProxyGroup>& groups, const OrderedMap<QString, QString>& dialers);

  OrderedSet<QString> members;              // every name some group lists in its proxies
  OrderedMap<QString, QString> dialers;     // the dialer map restricted to members
  OrderedMap<QString, QStringList> edges;   // successors of each node
  OrderedSet<QString> groups;               // every group name
  OrderedSet<QString> takersOfAll;          // groups that take in every proxy
  QHash<QString, QStringList> callers;      // the reverse of edges
};

using DialerLoopsOf = std::function<OrderedSet<QString>(const QString& candidate)>;

// For the proxy `name`: the names that would lie on a dial loop if it dialed through a candidate
// (empty: no loop). The function owns what it needs.
DialerLoopsOf dialerLoopsOf(const QList<ProxyGroup>& groups, const OrderedMap<QString, QString>& dialers,
                            const QString& name);
OrderedSet<QString> dialerLoop(const QString& target, const QList<ProxyGroup>& groups,
                               const OrderedMap<QString, QString>& dialers, const QString& name);

// The dial loops of a group list and dialer map (proxy name to dialer name).
struct DialLoops {
  DialLoops(const QList<ProxyGroup>& groups, const OrderedMap<QString, QString>& dialers);

  OrderedSet<QString> loopingProxies;                  // proxies whose chain leads back to them
  OrderedMap<QString, QList<CustomIssue>> groupLoops;  // group name to one issue per loop through it
};

// The dial loops of a profile's data, computed once per data record and kept with it.
std::shared_ptr<const DialLoops> dialLoopsIn(const CustomProfileData& data);

// The proxy definitions sent to the core for a custom profile: the custom proxies some group
// lists, each with the profile's dialer unless that dialer loops (then dropped, with a warning).
// `dialerMap` maps custom-proxy ids to dialer names.
QList<Json> appProxiesPayload(const QList<CustomProxy>& customProxies, const OrderedMap<int64_t, QString>& dialerMap,
                              const QList<ProxyGroup>& groups);

// Whether the group takes in every proxy: include-all-proxies without any filter.
bool takesInEveryProxy(const ProxyGroup& group);

// The first loop of groups from `start` back to it (starts and ends with `start`), or empty.
QStringList loopFrom(const QString& start, const OrderedMap<QString, QStringList>& membersByName);
// The group names that lie on some loop of groups containing groups, in map order.
OrderedSet<QString> namesOnLoops(const OrderedMap<QString, QStringList>& membersByName);
// The loop of groups through `group` when it replaces the stored group of its id, or empty.
QStringList proxyGroupLoop(const ProxyGroup& group, const QList<ProxyGroup>& groups);

// The issues of one proxy group against a profile's data, in display order. A group that is an
// element of data.proxyGroups with a unique name is checked through the per-data caches.
QList<CustomIssue> proxyGroupIssues(const ProxyGroup& group, const CustomProfileData& data);

// The reserved names: of groups (the six base targets) and of custom proxies (also "GLOBAL").
bool isReservedGroupName(const QString& name);
bool isReservedProxyName(const QString& name);

namespace detail {
// A cache of values attached to a data record: the entry lives while some copy of the record
// (which shares its memo) lives. Thread-safe: workers check copies of the same record.
std::shared_ptr<const void> memoOf(const CustomProfileData& data, int slot,
                                   const std::function<std::shared_ptr<const void>()>& compute);
}  // namespace detail

}  // namespace ks
