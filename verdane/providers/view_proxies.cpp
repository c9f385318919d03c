/*
 * Turns the core's groups into what the proxies views show: filtered by mode and stripped of
 * picks, then searched, then relieved of timed-out members. Picks travel separately, from the
 * profile's selected map, and are joined with the core's groups again where the member in force
 * matters. Row delays are found by first resolving a name through its picks and then looking up
 * the pair of test URL and resolved name. Most inputs are watched through narrow selections, so
 * that a change elsewhere in a large value does not rebuild the views.
 */
#include "verdane/providers/view_proxies.h"
#include "verdane/database/build/proxy_sort.h"
#include "verdane/models/app/record_query.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/setup_params.h"
#include <QHash>

namespace ks {

namespace {
// Works on its own copy, so the caller's group keeps its picks. Two lists that differ only in
// which member is picked come out the same, and a change of pick alone does not alter the shown
// groups.
Group withoutPick(Group g) {
  g.now = QString();
  // A member without a pick of its own keeps its empty optional; only a filled one is blanked.
  for (auto& p : g.all)
    if (p.now && !p.now->isEmpty()) p.now = QString();
  return g;
}
}  // namespace

QList<Group> groupsForMode(Mode mode, const QList<Group>& groups) {
  QList<Group> out;
  if (mode == Mode::direct) return out;
  for (const auto& g : groups) {
    if (mode == Mode::rule && g.hidden.value_or(true)) continue;
    out << withoutPick(g);
  }
  return out;
}

GroupsState currentGroupsState(sc::Ref ref) {
  const Mode mode = ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& p) { return p.mode; }));
  return {groupsForMode(mode, ref.watch(groupsProvider))};
}

OrderedMap<QString, QString> selectedMap(sc::Ref ref) {
  return ref
      .watch(sc::select(currentProfileProvider,
                        [](const std::optional<Profile>& p) {
                          // No current profile reads like a profile without picks, so watchers
                          // need no case for it.
                          return sc::SelectValue<OrderedMap<QString, QString>>{p ? p->selectedMap
                                                                                 : OrderedMap<QString, QString>{}};
                        }))
      .value;
}

OrderedSet<QString> unfoldSet(sc::Ref ref) {
  return ref
      .watch(sc::select(currentProfileProvider,
                        [](const std::optional<Profile>& p) {
                          return sc::SelectValue<OrderedSet<QString>>{p ? p->unfoldSet : OrderedSet<QString>{}};
                        }))
      .value;
}

std::optional<QString> proxyName(sc::Ref ref, QString group) {
  // Only this group's entry is compared, so a pick stored for another group does not notify. A
  // missing entry gives nullopt, which stays distinct from a stored empty string.
  return ref.watch(sc::select(selectedMapProvider, [group](const OrderedMap<QString, QString>& m) {
    const QString* v = m.find(group);
    return v ? std::optional<QString>(*v) : std::nullopt;
  }));
}

std::optional<QString> selectedProxyName(sc::Ref ref, QString group) {
  const std::optional<QString> pick = ref.watch(proxyNameProvider(group));
  const std::optional<Group> g = ref.watch(sc::select(
      groupsProvider, [group](const QList<Group>& groups) { return GroupsExt::getGroup(groups, group); }));
  if (!g) return std::nullopt;
  // A group without a stored pick passes an empty string, which leaves the answer to what the
  // group itself reports.
  return g->currentSelectedName(pick.value_or(QString()));
}

DelayMap delaysAtLastTestBatch(sc::Ref ref) {
  // The number itself is not used; watching it is what takes a new snapshot when it changes.
  ref.watch(sortNumProvider);
  // Listens to emptiness alone, so single results arriving during a batch do not disturb the
  // snapshot. Turning empty drops it, or members would stay hidden by delays that have been
  // cleared.
  ref.listen(sc::select(delayDataSourceProvider, [](const DelayMap& m) { return m.isEmpty(); }),
             [ref](const std::optional<bool>&, const bool& empty) {
               if (empty) ref.invalidateSelf();
             });
  // A read and not a watch: watching here would renew the snapshot with each result, and members
  // would vanish from the list while a batch is still running.
  return delaysSnapshot(ref.read(delayDataSourceProvider));
}

}  // namespace ks

namespace ks {

namespace {
// The core's own exits: never a measured delay worth hiding by.
bool isBuiltInExit(const QString& type) {
  // Built once on first use. Types are matched whole and by case, so "Reject" is found and
  // "reject" is not.
  static const QSet<QString> types{QStringLiteral("Reject"),   QStringLiteral("RejectDrop"), QStringLiteral("Pass"),
                                   QStringLiteral("PassRule"), QStringLiteral("Rematch"),    QStringLiteral("Compatible"),
                                   QStringLiteral("Dns")};
  return types.contains(type);
}

// Blank text counts as missing: "  " gives the fallback and " a " gives "a". The fallback is
// returned untrimmed.
QString trimmedOr(const std::optional<QString>& text, const QString& fallback) {
  if (text) {
    const QString t = text->trimmed();
    if (!t.isEmpty()) return t;
  }
  return fallback;
}

// The shown groups with timed-out members hidden; as they are when the style shows every member.
GroupsState hideTimeoutProxies(sc::Ref& ref, GroupsState state) {
  const bool hide = ref.watch(
      sc::select(proxiesStyleSettingProvider, [](const ProxiesStyleProps& p) { return p.hideTimeoutProxies; }));
  // Returning here leaves the delays and picks below unwatched while hiding is off.
  if (!hide) return state;
  // The core's groups are passed beside the shown ones because the shown ones have lost their
  // picks, and without those the member in force could be hidden.
  return {computeHideTimeout(ref.watch(groupsProvider), ref.watch(realTestUrlProvider(std::nullopt)),
                             ref.watch(delaysAtLastTestBatchProvider), state.value, ref.watch(selectedMapProvider))};
}
}  // namespace

QList<Group> computeHideTimeout(const QList<Group>& groups, const QString& defaultTestUrl, const DelayMap& delays,
                                const QList<Group>& shownGroups, const OrderedMap<QString, QString>& selectedMap) {
  // Holds pointers into `groups`, so that list must stay unchanged until the loop below is done.
  QHash<QString, const Group*> byName;
  for (const auto& g : groups) byName.insert(g.name, &g);  // the later group of a name wins, as in the lookups
  QList<Group> out;
  out.reserve(shownGroups.size());
  for (const auto& shown : shownGroups) {
    // A shown group the full list lacks still names its own pick.
    const Group* reported = byName.value(shown.name, &shown);
    const QString* pick = selectedMap.find(shown.name);
    const QString inForce = reported->currentSelectedName(pick ? *pick : QString());
    // Delays are stored per test URL, so a group with its own URL is judged by results under that
    // URL and not by those of the default one.
    const QString groupUrl = trimmedOr(shown.testUrl, defaultTestUrl);
    const auto* perUrl = delays.find(groupUrl);
    // Member groups stay; any other member is a proxy itself, measured under the group's URL.
    auto keeps = [&](const Proxy& member) {
      if (member.name == inForce || byName.contains(member.name) || isBuiltInExit(member.type)) return true;
      const auto* value = perUrl ? perUrl->find(member.name) : nullptr;
      // Hidden only on a recorded value below 1: 0 and -1 go, 1 and 350 stay. A URL without
      // results, a member without an entry and an entry without a value all keep the member, so an
      // untested proxy remains visible.
      return !value || !*value || **value >= 1;
    };
    qsizetype first = 0;  // the first member hidden; a group hiding none is shared as it is
    while (first < shown.all.size() && keeps(shown.all[first])) ++first;
    if (first == shown.all.size()) {
      out << shown;
      continue;
    }
    Group kept = shown;
    // The members before `first` have already passed. Of five members with the third timed out,
    // `first` is 2: two are copied here and the loop goes on at index 3.
    kept.all = shown.all.mid(0, first);
    kept.all.reserve(shown.all.size());
    for (qsizetype i = first + 1; i < shown.all.size(); ++i)
      if (keeps(shown.all[i])) kept.all << shown.all[i];
    if (kept.all.isEmpty()) kept.all = shown.all;
    out << std::move(kept);
  }
  return out;
}

GroupsState visibleGroupsState(sc::Ref ref) { return hideTimeoutProxies(ref, ref.watch(currentGroupsStateProvider)); }

GroupsState filterGroupsState(sc::Ref ref, QString text) {
  const SearchQuery query(text);
  if (query.isEmpty()) return ref.watch(visibleGroupsStateProvider);
  // The search runs over members not yet hidden, and hiding is applied to the matches afterwards.
  // A group whose only match has timed out therefore still shows it, since a group left empty gets
  // its list back; searching the already hidden list would lose that match.
  const GroupsState base = ref.watch(currentGroupsStateProvider);
  // A proxy in many groups is tested once: its result is kept by member for this computation.
  QHash<QString, bool> matched;
  auto matches = [&query, &matched](const Proxy& m) {
    // The zero character keeps name and type apart: without it, name "ab" with type "c" and name
    // "a" with type "bc" would share one result.
    const QString key = m.name + QChar(0) + m.type;
    auto it = matched.constFind(key);
    if (it != matched.constEnd()) return *it;
    return *matched.insert(key, query.matchesText(SearchQuery::textOf(QStringList{m.name, m.type})));
  };
  GroupsState found;
  for (const auto& g : base.value) {
    Group kept = g;
    kept.all.clear();
    for (const Proxy& m : g.all)
      if (matches(m)) kept.all << m;
    if (!kept.all.isEmpty()) found.value << std::move(kept);
  }
  return hideTimeoutProxies(ref, std::move(found));
}

ProxiesListState proxiesListState(sc::Ref ref) {
  const QString query = ref.watch(queryProvider(QueryTag::proxies));
  ProxiesListState s;
  // The same query text is used for the list and the tabs, so both show the same filtered groups.
  s.groups = ref.watch(filterGroupsStateProvider(query)).value;
  s.currentUnfoldSet = ref.watch(unfoldSetProvider);
  s.proxyCardType =
      ref.watch(sc::select(proxiesStyleSettingProvider, [](const ProxiesStyleProps& p) { return p.cardType; }));
  return s;
}

ProxiesTabState proxiesTabState(sc::Ref ref) {
  const QString query = ref.watch(queryProvider(QueryTag::proxies));
  ProxiesTabState s;
  s.groups = ref.watch(filterGroupsStateProvider(query)).value;
  s.currentGroupName = ref.watch(sc::select(currentProfileProvider, [](const std::optional<Profile>& p) {
    return p ? p->currentGroupName : std::nullopt;
  }));
  s.proxyCardType =
      ref.watch(sc::select(proxiesStyleSettingProvider, [](const ProxiesStyleProps& p) { return p.cardType; }));
  return s;
}

ProxiesTabControllerState proxiesTabControllerState(sc::Ref ref) {
  return ref.watch(sc::select(proxiesTabStateProvider, &ProxiesTabControllerState::of));
}

bool currentGroupDelayTesting(sc::Ref ref) {
  // The name comes from the controller state, so changes to members inside the groups do not reach
  // this. Without a current group the set of running tests is not watched.
  const std::optional<QString> name = ref.watch(sc::select(
      proxiesTabControllerStateProvider, [](const ProxiesTabControllerState& s) { return s.currentGroupName; }));
  if (!name) return false;
  const QString group = *name;
  return ref.watch(
      sc::select(delayTestingGroupsProvider, [group](const OrderedSet<QString>& testing) { return testing.contains(group); }));
}

SelectedProxyState realSelectedProxyState(sc::Ref ref, QString name) {
  const QList<Group> groups = ref.watch(groupsProvider);
  const OrderedMap<QString, QString> selected = ref.watch(selectedMapProvider);
  const std::optional<QString> oss = ref.watch(ossTestUrlProvider);
  SelectedProxyState s = build::computeRealSelectedProxyState(name, groups, selected);
  // Applied after the resolution, so it replaces only the URL; the resolved proxy name stays.
  if (oss) s.testUrl = oss;
  return s;
}

QString realTestUrl(sc::Ref ref, std::optional<QString> testUrl) {
  // While this URL is set, the effective one is not watched and its changes have no effect here.
  if (const std::optional<QString> oss = ref.watch(ossTestUrlProvider)) return *oss;
  if (testUrl && !testUrl->trimmed().isEmpty()) return testUrl->trimmed();
  return ref.watch(effectiveTestUrlProvider);
}

namespace {
// The URL and name under which a row's result is stored.
std::pair<QString, QString> delayLookup(sc::Ref& ref, const DelayKey& key) {
  // A group's row looks up the proxy it resolves to: if group A picks B and B picks proxy C, the
  // result is stored under C. The resolved URL goes first, then the row's own, then the effective
  // one. The delay and the test phase both use this lookup, so a row's two values speak of the
  // same test.
  const SelectedProxyState state = ref.watch(realSelectedProxyStateProvider(key.proxyName));
  const QString fallback = ref.watch(realTestUrlProvider(key.testUrl));
  return {trimmedOr(state.testUrl, fallback), state.proxyName};
}
}  // namespace

std::optional<int64_t> delay(sc::Ref ref, DelayKey key) {
  const auto [url, name] = delayLookup(ref, key);
  return ref.watch(sc::select(delayDataSourceProvider, [url, name](const DelayMap& m) -> std::optional<int64_t> {
    const auto* perUrl = m.find(url);
    const auto* value = perUrl ? perUrl->find(name) : nullptr;
    // No entry and an entry without a value both give nullopt here.
    return value ? *value : std::nullopt;
  }));
}

std::optional<DelayTestPhase> delayTestPhase(sc::Ref ref, DelayKey key) {
  const auto [url, name] = delayLookup(ref, key);
  // Has to be formed exactly as the keys of the pending tests, or a running test is not found.
  const QString pending = delayTestKey(url, name);
  return ref.watch(sc::select(pendingDelayTestsProvider,
                              [pending](const QHash<QString, DelayTestPhase>& phases) -> std::optional<DelayTestPhase> {
                                auto it = phases.find(pending);
                                if (it == phases.end()) return std::nullopt;
                                return it.value();
                              }));
}

UpdateGroupsTrigger needUpdateGroups(sc::Ref ref) {
  UpdateGroupsTrigger t;
  // Reduced to a yes or no, so moving between two other pages, such as dashboard and logs, leaves
  // the trigger equal.
  t.isProxies = ref.watch(sc::select(currentPageLabelProvider, [](PageLabel p) { return p == PageLabel::proxies; }));
  t.sortNum = ref.watch(sortNumProvider);
  t.sortType =
      ref.watch(sc::select(proxiesStyleSettingProvider, [](const ProxiesStyleProps& p) { return p.sortType; }));
  return t;
}

}  // namespace ks
