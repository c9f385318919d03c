/*
 * Reorders each group's members by name or by measured delay, and follows group picks to the name
 * whose delay counts. The pick and delay functions index the groups by name and hand over to
 * resolve, which walks the picks, and delayStateOf, which looks up the delay of the name reached.
 * computeSort shares one index and one cache of delay states across the groups of a call. Nothing
 * is kept between calls, and results are copies, so the caller's lists stay as they were.
 */
#include "proxy_sort.h"
#include <QHash>
#include <QSet>
#include <algorithm>

namespace ks::build {

namespace {

// Name -> group, the later group winning when two share a name (as GroupsExt::getGroup), built
// once per call so that resolving every member of large groups stays linear.
class GroupIndex {
 public:
  // Keeps a reference to the list, not a copy, and find returns pointers into it, so the list must
  // outlive the index and stay unchanged while it is in use.
  explicit GroupIndex(const QList<Group>& groups) : groups_(groups) {
    index_.reserve(groups.size());
    for (qsizetype i = 0; i < groups.size(); ++i) index_.insert(groups[i].name, i);
  }
  const Group* find(const QString& name) const {
    auto it = index_.constFind(name);
    return it == index_.constEnd() ? nullptr : &groups_[*it];
  }

 private:
  const QList<Group>& groups_;
  QHash<QString, qsizetype> index_;
};

// Walks from name to pick until a name is no group, a group has no pick, or a loop closes. With A
// picking B and B picking A, a start at A ends back at A, carrying B's test URL.
SelectedProxyState resolve(SelectedProxyState state, const GroupIndex& groups,
                           const OrderedMap<QString, QString>& selectedMap) {
  QSet<QString> passed;
  for (;;) {
    if (state.proxyName.isEmpty()) return state;
    const Group* group = groups.find(state.proxyName);
    SelectedProxyState here = state;
    // Set for any non-empty name, even a plain proxy met at once; an empty name comes back with
    // the flag it had.
    here.group = true;
    if (!group) return here;
    // Picks that loop (A picks B, B picks A) would never reach a proxy.
    if (passed.contains(group->name)) return here;
    passed.insert(group->name);
    const QString pick = group->currentSelectedName(selectedMap.value(state.proxyName));
    if (pick.isEmpty()) return here;
    // The URL of the group just left replaces the earlier one even when it is unset, so an outer
    // group's URL does not carry through.
    state = SelectedProxyState{pick, true, group->testUrl};
  }
}

DelayState delayStateOf(const DelayMap& delayMap, const GroupIndex& groups, const QString& proxyName,
                        const OrderedMap<QString, QString>& selectedMap, const QString& testUrl,
                        const std::optional<QString>& testUrlOverride) {
  const SelectedProxyState state = resolve(SelectedProxyState{proxyName, false, std::nullopt}, groups, selectedMap);
  const QString url = testUrlOverride ? *testUrlOverride : takeFirstValid(state.testUrl, {testUrl});
  int64_t delay = 0;
  // A URL or name without an entry, and an entry without a value, all give 0.
  if (const auto* byName = delayMap.find(url))
    if (const auto* d = byName->find(state.proxyName)) delay = d->value_or(0);
  return DelayState{delay, state.group};
}

}  // namespace

QString takeFirstValid(const std::optional<QString>& text, const QStringList& fallbacks) {
  if (text && !text->trimmed().isEmpty()) return text->trimmed();
  for (const auto& f : fallbacks)
    if (!f.trimmed().isEmpty()) return f.trimmed();
  return QString();
}

SelectedProxyState getRealSelectedProxyState(const SelectedProxyState& state, const QList<Group>& groups,
                                             const OrderedMap<QString, QString>& selectedMap) {
  return resolve(state, GroupIndex(groups), selectedMap);
}

SelectedProxyState computeRealSelectedProxyState(const QString& proxyName, const QList<Group>& groups,
                                                 const OrderedMap<QString, QString>& selectedMap) {
  return getRealSelectedProxyState(SelectedProxyState{proxyName, false, std::nullopt}, groups, selectedMap);
}

DelayState computeProxyDelayState(const DelayMap& delayMap, const QList<Group>& groups, const QString& proxyName,
                                  const OrderedMap<QString, QString>& selectedMap, const QString& testUrl,
                                  const std::optional<QString>& testUrlOverride) {
  return delayStateOf(delayMap, GroupIndex(groups), proxyName, selectedMap, testUrl, testUrlOverride);
}

QList<Group> computeSort(const QString& defaultTestUrl, const DelayMap& delayMap, const QList<Group>& groups,
                         const OrderedMap<QString, QString>& selectedMap, ProxiesSortType sortType) {
  if (sortType == ProxiesSortType::none) return groups;
  const GroupIndex index(groups);
  QList<Group> out = groups;
  // Delay states depend only on the test URL and the name: groups that share a URL share them.
  QHash<QString, QHash<QString, DelayState>> statesByUrl;
  for (Group& g : out) {
    if (sortType == ProxiesSortType::name) {
      std::stable_sort(g.all.begin(), g.all.end(), [](const Proxy& a, const Proxy& b) { return a.name < b.name; });
      continue;
    }
    const QString url = takeFirstValid(g.testUrl, {defaultTestUrl});
    QHash<QString, DelayState>& seen = statesByUrl[url];
    const auto* delays = delayMap.find(url);
    std::vector<std::pair<DelayState, qsizetype>> keyed;
    keyed.reserve(size_t(g.all.size()));
    for (qsizetype i = 0; i < g.all.size(); ++i) {
      const QString& name = g.all[i].name;
      auto it = seen.constFind(name);
      if (it == seen.constEnd()) {
        DelayState st;
        // An empty name takes the other branch, where resolve leaves its group flag false.
        if (!name.isEmpty() && !index.find(name)) {
          // A plain proxy: its own delay under the group's URL.
          const auto* d = delays ? delays->find(name) : nullptr;
          st = DelayState{d ? d->value_or(0) : 0, true};
        } else {
          // A nested group counts under its innermost group's URL; this group's url is only the
          // fallback.
          st = delayStateOf(delayMap, index, name, selectedMap, url, std::nullopt);
        }
        it = seen.insert(name, st);
      }
      // The state is copied at once, since a later insert into seen may invalidate the iterator.
      keyed.emplace_back(*it, i);
    }
    // Equal keys keep the core's order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return compareDelayStates(a.first, b.first) < 0; });
    QList<Proxy> sorted;
    sorted.reserve(g.all.size());
    for (const auto& k : keyed) sorted.append(g.all[k.second]);
    g.all = std::move(sorted);
  }
  return out;
}

}  // namespace ks::build
