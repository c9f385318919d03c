#include "verdane/providers/custom_graph.h"
#include "platform/base/logger.h"
#include "verdane/models/config/config_enums.h"
#include <mutex>
#include <unordered_map>

namespace ks {

namespace detail {
namespace {
struct MemoEntry {
  std::weak_ptr<CustomProfileData::Memo> owner;
  std::shared_ptr<const void> values[4];
};
std::mutex memoMutex;
std::unordered_map<const void*, MemoEntry>& memoTable() {
  static std::unordered_map<const void*, MemoEntry> table;
  return table;
}
}  // namespace

std::shared_ptr<const void> memoOf(const CustomProfileData& data, int slot,
                                   const std::function<std::shared_ptr<const void>()>& compute) {
  const void* id = data.memo_.get();
  {
    std::lock_guard lock(memoMutex);
    auto& table = memoTable();
    auto it = table.find(id);
    if (it != table.end() && !it->second.owner.expired() && it->second.values[slot]) return it->second.values[slot];
  }
  // Computed outside the lock: two threads may both compute, the first stored wins.
  std::shared_ptr<const void> value = compute();
  std::lock_guard lock(memoMutex);
  auto& table = memoTable();
  auto it = table.find(id);
  if (it == table.end() || it->second.owner.expired()) {
    // A new record: forget the entries of records that are gone.
    for (auto e = table.begin(); e != table.end();) e = e->second.owner.expired() ? table.erase(e) : std::next(e);
    MemoEntry entry;
    entry.owner = data.memo_;
    it = table.insert_or_assign(id, std::move(entry)).first;
  }
  if (!it->second.values[slot]) it->second.values[slot] = std::move(value);
  return it->second.values[slot];
}
}  // namespace detail

namespace {

constexpr int kDialLoopsSlot = 0;
constexpr int kStoredGroupsSlot = 1;

bool blank(const std::optional<QString>& s) { return !s || s->isEmpty(); }

QString entryText(const Json& definition, const char* key) {
  auto it = definition.find(key);
  if (it == definition.end() || it->is_null()) return {};
  if (it->is_string()) return toQ(it->get<std::string>());
  return toQ(it->dump());
}

const QStringList& listOr(const std::optional<QStringList>& l) {
  static const QStringList none;
  return l ? *l : none;
}

}  // namespace

bool takesInEveryProxy(const ProxyGroup& g) {
  return g.includeAllProxies.value_or(false) && blank(g.filter) && blank(g.excludeFilter) && blank(g.excludeType);
}

bool isReservedGroupName(const QString& name) { return RuleTargets::baseTargets().contains(name); }
bool isReservedProxyName(const QString& name) {
  return isReservedGroupName(name) || name == QLatin1String("GLOBAL");
}

std::vector<int> componentsOf(const std::vector<std::vector<int>>& adjacency) {
  const size_t n = adjacency.size();
  std::vector<int> index(n, -1), low(n, 0), component(n, -1);
  std::vector<int> stack;
  struct Frame {
    int node;
    size_t next;
  };
  std::vector<Frame> calls;
  int counter = 0, components = 0;
  for (size_t root = 0; root < n; ++root) {
    if (index[root] != -1) continue;
    auto enter = [&](int v) {
      index[v] = low[v] = counter++;
      stack.push_back(v);
      calls.push_back({v, 0});
    };
    enter(int(root));
    while (!calls.empty()) {
      Frame& f = calls.back();
      const int u = f.node;
      if (f.next < adjacency[u].size()) {
        const int w = adjacency[u][f.next++];
        if (index[w] == -1) enter(w);
        else if (component[w] == -1) low[u] = std::min(low[u], index[w]);
        continue;
      }
      calls.pop_back();
      if (low[u] == index[u]) {
        for (;;) {
          const int w = stack.back();
          stack.pop_back();
          component[w] = components;
          if (w == u) break;
        }
        ++components;
      }
      if (!calls.empty()) low[calls.back().node] = std::min(low[calls.back().node], low[u]);
    }
  }
  return component;
}

DialerGraph::DialerGraph(const QList<ProxyGroup>& groupList, const OrderedMap<QString, QString>& dialerMap) {
  for (const auto& g : groupList)
    for (const auto& p : listOr(g.proxies)) members.insert(p);
  for (const auto& [proxy, dialer] : dialerMap) {
    if (!members.contains(proxy)) continue;
    dialers.insert(proxy, dialer);
    edges.insert(proxy, QStringList{dialer});
  }
  for (const auto& g : groupList) {
    QStringList next = listOr(g.proxies);
    const bool all = takesInEveryProxy(g);
    if (all)
      for (const auto& [proxy, dialer] : dialers) next << proxy;
    edges.insert(g.name, next);
    groups.insert(g.name);
    if (all) takersOfAll.insert(g.name);
    else takersOfAll.remove(g.name);
  }
  for (const auto& [node, next] : edges)
    for (const auto& s : next) callers[s].append(node);
}

DialerLoopsOf dialerLoopsOf(const QList<ProxyGroup>& groups, const OrderedMap<QString, QString>& dialers,
                            const QString& name) {
  auto graph = std::make_shared<const DialerGraph>(groups, dialers);
  if (!graph->members.contains(name)) return [](const QString&) { return OrderedSet<QString>{}; };
  const bool isGroup = graph->groups.contains(name);
  const bool noDialer = !graph->dialers.contains(name);
  auto ancestors = std::make_shared<QSet<QString>>();
  QStringList stack = graph->callers.value(name);
  if (noDialer)
    for (const auto& t : graph->takersOfAll) stack << t;
  while (!stack.isEmpty()) {
    const QString x = stack.takeLast();
    if (!isGroup && x == name) continue;
    if (ancestors->contains(x)) continue;
    ancestors->insert(x);
    stack << graph->callers.value(x);
  }
  return [graph, ancestors, name, noDialer](const QString& target) {
    OrderedSet<QString> visited;
    if (target == name) {
      visited.insert(name);
      return visited;
    }
    QStringList walk{target};
    while (!walk.isEmpty()) {
      const QString node = walk.takeLast();
      if (!ancestors->contains(node) || visited.contains(node)) continue;
      visited.insert(node);
      if (noDialer && graph->takersOfAll.contains(node)) walk << name;
      if (const QStringList* next = graph->edges.find(node))
        for (auto it = next->crbegin(); it != next->crend(); ++it) walk << *it;
    }
    return visited;
  };
}

OrderedSet<QString> dialerLoop(const QString& target, const QList<ProxyGroup>& groups,
                               const OrderedMap<QString, QString>& dialers, const QString& name) {
  return dialerLoopsOf(groups, dialers, name)(target);
}

DialLoops::DialLoops(const QList<ProxyGroup>& groupList, const OrderedMap<QString, QString>& dialerMap) {
  if (dialerMap.isEmpty()) return;
  const DialerGraph graph(groupList, dialerMap);
  const auto& entries = graph.dialers.entries();
  if (entries.empty()) return;

  QHash<QString, int> number;
  QStringList names;
  auto numberOf = [&](const QString& s) {
    auto it = number.constFind(s);
    if (it != number.cend()) return *it;
    number.insert(s, int(names.size()));
    names << s;
    return int(names.size() - 1);
  };
  for (const auto& [node, next] : graph.edges) {
    numberOf(node);
    for (const auto& s : next) numberOf(s);
  }
  std::vector<std::vector<int>> adjacency(static_cast<size_t>(names.size()));
  for (const auto& [node, next] : graph.edges) {
    auto& out = adjacency[size_t(number.value(node))];
    out.reserve(size_t(next.size()));
    for (const auto& s : next) out.push_back(number.value(s));
  }
  const std::vector<int> component = componentsOf(adjacency);
  int count = 0;
  for (int c : component) count = std::max(count, c + 1);
  std::vector<std::vector<int>> nodesOf(static_cast<size_t>(count));
  for (size_t v = 0; v < component.size(); ++v) nodesOf[size_t(component[v])].push_back(int(v));

  const size_t words = (entries.size() + 31) / 32;
  std::vector<quint32> reaches(size_t(count) * words, 0), from(size_t(count) * words, 0);
  auto bit = [&](std::vector<quint32>& set, int c, size_t j) -> bool {
    return set[size_t(c) * words + j / 32] >> (j % 32) & 1u;
  };
  auto setBit = [&](std::vector<quint32>& set, int c, size_t j) { set[size_t(c) * words + j / 32] |= 1u << (j % 32); };
  auto merge = [&](std::vector<quint32>& set, int into, int src) {
    for (size_t w = 0; w < words; ++w) set[size_t(into) * words + w] |= set[size_t(src) * words + w];
  };
  auto componentOf = [&](const QString& s) -> int {
    auto it = number.constFind(s);
    return it == number.cend() ? -1 : component[size_t(*it)];
  };
  for (size_t j = 0; j < entries.size(); ++j) {
    const auto& [proxy, target] = entries[j];
    setBit(reaches, componentOf(proxy), j);
    const int t = componentOf(target);
    if (target != proxy && t >= 0) setBit(from, t, j);
  }
  for (int c = 0; c < count; ++c)
    for (int v : nodesOf[size_t(c)])
      for (int s : adjacency[size_t(v)])
        if (component[size_t(s)] != c) merge(reaches, c, component[size_t(s)]);
  for (int c = count - 1; c >= 0; --c)
    for (int v : nodesOf[size_t(c)])
      for (int s : adjacency[size_t(v)])
        if (component[size_t(s)] != c) merge(from, component[size_t(s)], c);

  for (size_t j = 0; j < entries.size(); ++j) {
    const auto& [proxy, target] = entries[j];
    const int t = componentOf(target);
    if (target == proxy || (t >= 0 && bit(reaches, t, j))) loopingProxies.insert(proxy);
  }
  for (const auto& g : graph.groups) {
    const int m = componentOf(g);
    const bool onCycle = nodesOf[size_t(m)].size() >= 2 || graph.edges.find(g)->contains(g);
    QList<CustomIssue> issues;
    for (size_t j = 0; j < entries.size(); ++j) {
      const auto& [proxy, target] = entries[j];
      const bool lies = target == proxy ? g == proxy
                                        : bit(from, m, j) && ((g != proxy && bit(reaches, m, j)) || (g == proxy && onCycle));
      if (lies) issues << DialerLoopIssue{proxy, target};
    }
    if (!issues.isEmpty()) groupLoops.insert(g, issues);
  }
}

std::shared_ptr<const DialLoops> dialLoopsIn(const CustomProfileData& data) {
  auto v = detail::memoOf(data, kDialLoopsSlot, [&data] {
    return std::static_pointer_cast<const void>(std::make_shared<const DialLoops>(data.proxyGroups, data.dialers));
  });
  return std::static_pointer_cast<const DialLoops>(v);
}

QList<Json> appProxiesPayload(const QList<CustomProxy>& customProxies, const OrderedMap<int64_t, QString>& dialerMap,
                              const QList<ProxyGroup>& groups) {
  QSet<QString> members;
  for (const auto& g : groups)
    for (const auto& p : listOr(g.proxies)) members.insert(p);
  OrderedMap<QString, QString> named;
  for (const auto& p : customProxies) {
    const QString name = entryText(p.definition, "name");
    if (!members.contains(name)) continue;
    if (const QString* d = dialerMap.find(p.id)) named.insert(name, *d);
  }
  const DialLoops loops(groups, named);
  QList<Json> out;
  for (const auto& p : customProxies) {
    const QString name = entryText(p.definition, "name");
    if (!members.contains(name)) continue;
    Json copy = p.definition;
    const QString* dialer = named.find(name);
    if (dialer && !loops.loopingProxies.contains(name)) {
      copy["dialer-proxy"] = toStd(*dialer);
    } else {
      if (dialer)
        commonPrint().log(QStringLiteral("Dropped the dialer of %1: %2 leads back to it").arg(name, *dialer),
                          LogLevel::warning);
      copy.erase("dialer-proxy");
    }
    out << std::move(copy);
  }
  return out;
}

QStringList loopFrom(const QString& start, const OrderedMap<QString, QStringList>& membersByName) {
  struct Frame {
    const QStringList* members;
    qsizetype next;
  };
  static const QStringList none;
  const QStringList* first = membersByName.find(start);
  std::vector<Frame> frames{{first ? first : &none, 0}};
  QStringList path{start};
  QSet<QString> visited;
  while (!frames.empty()) {
    Frame& f = frames.back();
    if (f.next >= f.members->size()) {
      frames.pop_back();
      path.removeLast();
      continue;
    }
    const QString& m = (*f.members)[f.next++];
    if (m == start) return path << m;
    const QStringList* below = membersByName.find(m);
    if (!below || visited.contains(m)) continue;
    visited.insert(m);
    path << m;
    frames.push_back({below, 0});
  }
  return {};
}

OrderedSet<QString> namesOnLoops(const OrderedMap<QString, QStringList>& membersByName) {
  QHash<QString, int> number;
  const auto& entries = membersByName.entries();
  for (size_t i = 0; i < entries.size(); ++i) number.insert(entries[i].first, int(i));
  std::vector<std::vector<int>> adjacency(entries.size());
  std::vector<bool> self(entries.size(), false);
  for (size_t i = 0; i < entries.size(); ++i)
    for (const auto& m : entries[i].second) {
      auto it = number.constFind(m);
      if (it == number.cend()) continue;
      adjacency[i].push_back(*it);
      if (size_t(*it) == i) self[i] = true;
    }
  const std::vector<int> component = componentsOf(adjacency);
  std::vector<int> sizes(entries.size() + 1, 0);
  for (int c : component) ++sizes[size_t(c)];
  OrderedSet<QString> out;
  for (size_t i = 0; i < entries.size(); ++i)
    if (sizes[size_t(component[i])] > 1 || self[i]) out.insert(entries[i].first);
  return out;
}

QStringList proxyGroupLoop(const ProxyGroup& group, const QList<ProxyGroup>& groups) {
  OrderedMap<QString, QStringList> members;
  for (const auto& g : groups)
    if (g.id != group.id) members.insert(g.name, listOr(g.proxies));
  members.insert(group.name, listOr(group.proxies));
  return loopFrom(group.name, members);
}

namespace {

// The group-level results shared by all checks of one data record.
struct StoredGroups {
  QHash<QString, int> nameCounts;
  OrderedMap<QString, QStringList> membersByName;
  OrderedSet<QString> looping;
  OrderedMap<QString, QList<CustomIssue>> dialerLoops;

  explicit StoredGroups(const CustomProfileData& data) {
    for (const auto& g : data.proxyGroups) {
      ++nameCounts[g.name];
      membersByName.insert(g.name, listOr(g.proxies));
    }
    looping = namesOnLoops(membersByName);
    dialerLoops = dialLoopsIn(data)->groupLoops;
  }
};

std::shared_ptr<const StoredGroups> storedGroupsOf(const CustomProfileData& data) {
  auto v = detail::memoOf(data, kStoredGroupsSlot, [&data] {
    return std::static_pointer_cast<const void>(std::make_shared<const StoredGroups>(data));
  });
  return std::static_pointer_cast<const StoredGroups>(v);
}

}  // namespace

QList<CustomIssue> proxyGroupIssues(const ProxyGroup& group, const CustomProfileData& data) {
  const QString& name = group.name;
  const QStringList& proxies = listOr(group.proxies);
  const QStringList& use = listOr(group.use);

  bool source = !proxies.isEmpty() || !use.isEmpty() || group.includeAllProxies.value_or(false);
  if (!source && group.includeAllProviders.value_or(false)) {
    for (const auto& g : data.proxyGroups) {
      if (g.id == group.id) continue;
      for (const auto& u : listOr(g.use))
        if (data.proxyProviders.contains(u)) {
          source = true;
          break;
        }
      if (source) break;
    }
  }
  QStringList missingMembers;
  for (const auto& p : proxies)
    if (!data.ruleTargets.contains(p) && !data.proxies.contains(p)) missingMembers << p;
  QStringList missingProviders;
  for (const auto& u : use)
    if (!data.proxyProviders.contains(u)) missingProviders << u;
  const QString fallback = group.emptyFallback.value_or(QString());
  const bool badFallback =
      !fallback.isEmpty() && !isReservedGroupName(fallback) && !data.namedProxies().contains(fallback);

  const auto stored = storedGroupsOf(data);
  const ProxyGroup* begin = data.proxyGroups.constData();
  const bool inList = &group >= begin && &group < begin + data.proxyGroups.size();
  bool duplicate = data.proxies.contains(name);
  QStringList loop;
  QList<CustomIssue> dialIssues;
  if (inList && stored->nameCounts.value(name) == 1) {
    if (stored->looping.contains(name)) loop = loopFrom(name, stored->membersByName);
    dialIssues = stored->dialerLoops.value(name);
  } else {
    QList<ProxyGroup> others;
    for (const auto& g : data.proxyGroups) {
      if (g.id == group.id) continue;
      if (g.name == name) duplicate = true;
      others << g;
    }
    loop = proxyGroupLoop(group, data.proxyGroups);
    others << group;
    dialIssues = DialLoops(others, data.dialers).groupLoops.value(name);
  }

  QList<CustomIssue> out;
  if (name.isEmpty()) out << EmptyNameIssue{};
  else if (isReservedGroupName(name)) out << ReservedNameIssue{name};
  else if (duplicate) out << DuplicateNameIssue{name};
  if (!source) out << NoProxySourceIssue{};
  if (!missingMembers.isEmpty()) out << MissingProxiesIssue{missingMembers};
  if (!missingProviders.isEmpty()) out << MissingProvidersIssue{missingProviders};
  if (!loop.isEmpty()) out << GroupLoopIssue{loop};
  out << dialIssues;
  if (badFallback) out << InvalidEmptyFallbackIssue{fallback};
  return out;
}

}  // namespace ks
