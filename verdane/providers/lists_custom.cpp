/*
 * Gives the custom profile lists their queries and their edits. A build() hands a table name and a
 * query to settled(), which supplies the rows. An edit works out the next list from value(), then
 * passes it to optimistic() together with the database write, whose lambda holds copies and so
 * does not depend on the list it came from. Groups and custom proxies are placed by order keys, so
 * a move writes just the moved row. A rename takes a longer path: renameProxyIn runs inside the
 * profiles' rewriteCustom, so rows and profile records change together.
 */
#include "verdane/providers/lists_custom.h"
#include "verdane/common/storage/ids.h"
#include "verdane/database/daos.h"
#include "verdane/models/app/stored_items.h"
#include "verdane/models/config/references.h"

namespace ks {

namespace {

// Table names handed to the row sources, which tie a query to the table it reads.
const QString kGroups = QStringLiteral("proxy_groups");
const QString kProxies = QStringLiteral("custom_proxies");
const QString kDialers = QStringLiteral("proxy_dialers");
const QString kDisabled = QStringLiteral("disabled_rules");

// The last order key present, in list order.
template <class T>
std::optional<QString> lastKey(const QList<T>& list) {
  // Scans from the end and passes over items without a key: for keys k1, k2 and a keyless last
  // item the result is k2, so an appended item still sorts after the last keyed one.
  for (qsizetype i = list.size() - 1; i >= 0; --i)
    if (list[i].order) return list[i].order;
  // With no key in the list, or no items, none is returned, which callers pass on as an open lower
  // bound.
  return std::nullopt;
}

// The key for the item now at `to` of an already reordered list. Neighbours that leave no key
// between them (equal or damaged keys) fail the move before anything is applied.
template <class T>
QString movedKey(const QList<T>& list, qsizetype to) {
  // The moved item's own old key plays no part, only its new neighbours count. In a list of three
  // with `to` 0 there is no lower bound and the upper one is the key of item 1; with `to` 2 the
  // lower bound is the key of item 1 and the upper end is open.
  const std::optional<QString> before = to > 0 ? list[to - 1].order : std::nullopt;
  const std::optional<QString> after = to + 1 < list.size() ? list[to + 1].order : std::nullopt;
  std::optional<QString> key = Indexing::generateKeyBetween(before, after);
  // Callers ask for the key before they call optimistic(), so this throw leaves both the shown
  // list and the table as they were.
  if (!key) throw StateError(QStringLiteral("no order key between the neighbours"));
  return *key;
}

}  // namespace

// Checks first, then rewrites the stored rows, and leaves the profile record to the caller through
// the returned edit. The order matters: the groups are read before the rewrite, so what is derived
// from them still carries the old names.
std::optional<ProfileEdit> renameProxyIn(db::Database& d, int64_t profileId, const QString& name,
                                         const QString& previous, bool group) {
  const QList<ProxyGroup> groups = d.proxyGroupsDao().query(profileId);
  if (!group) {
    // Groups and proxies share one space of names, so a reference to either name could mean the
    // group. Renaming proxy A to B in a profile with a group B therefore returns here, before
    // anything of that profile is written.
    for (const auto& g : groups)
      if (g.name == previous || g.name == name) return std::nullopt;
  }
  RenameMap renames;
  renames.insert(previous, name);
  d.proxyGroupsDao().rewrite(groups, [&renames](const ProxyGroup& g) { return ProxyGroupReferences::renamedProxies(g, renames); });
  d.rulesDao().renameRuleTarget(profileId, name, previous);
  d.proxyDialersDao().renameTarget(profileId, name, previous);
  // Group members as read before the rewrite, so these lists still hold the old name. A group
  // without a proxy list counts as empty.
  OrderedMap<QString, QStringList> members;
  for (const auto& g : groups) members.insert(g.name, g.proxies.value_or(QStringList{}));
  // The edit outlives this call, hence the captures by value; it must not refer to `d` or to local
  // variables.
  return ProfileEdit([renames, group, members](const Profile& p) {
    Profile out = p;
    out.overrides = ProfileOverridesReferences::renamedProxies(p.overrides, renames);
    // Works on `out`, so the picks are renamed on top of the overrides already changed above.
    return ProfileReferences::renamedPicks(out, renames, group, members);
  });
}

// ---- proxy groups ----

QCoro::Task<QList<ProxyGroup>> ProxyGroups::build(sc::Ref ref) {
  const int64_t id = ref.argument<int64_t>();
  RowSource<QList<ProxyGroup>> source{{kGroups}, [id](db::Database& d) { return d.proxyGroupsDao().query(id); }, true};
  co_return co_await settled(ref, std::move(source));
}

// Looks for the group by id and for a name clash in one pass, then takes one of two routes: a
// plain write for a new or unrenamed group, or a rewrite through the profiles when the name
// changed.
bool ProxyGroups::put(const ProxyGroup& group) {
  const QList<ProxyGroup> current = value();
  std::optional<qsizetype> found;
  for (qsizetype i = 0; i < current.size(); ++i) {
    // The group's own row is exempt from the name check, so saving it under an unchanged name
    // passes. Leaving here with false happens before any change.
    if (current[i].id == group.id) found = i;
    else if (current[i].name == group.name) return false;
  }
  std::optional<QString> previous;
  if (found && current[*found].name != group.name) previous = current[*found].name;
  // An empty icon string is treated like no icon, so no icon record is written for it.
  const std::optional<QString> icon = group.icon && !group.icon->isEmpty() ? group.icon : std::nullopt;
  RenameMap renames;
  if (previous) renames.insert(*previous, group.name);
  QList<ProxyGroup> next;
  // Other groups may list the renamed one as a member, so the shown list follows the rename at
  // once, as the stored rows do in the transaction.
  for (const auto& g : current) next << (previous ? ProxyGroupReferences::renamedProxies(g, renames) : g);
  ProxyGroup saved = group;
  if (found) {
    // The caller's group replaces the entry whole, including its order key and its member list,
    // which are taken as passed.
    next[*found] = saved;
  } else {
    // A new group goes to the end, with a key above the last one present.
    saved.order = Indexing::generateKeyBetween(lastKey(current), std::nullopt);
    next << saved;
  }
  const int64_t profile = profileId();
  // Copies `saved`, so this must come after the order key is set; otherwise a new group would be
  // stored without it.
  auto store = [profile, saved, icon](db::Database& d) {
    if (icon) d.iconRecordsDao().put(*icon);
    d.proxyGroupsDao().put(saved, profile);
  };
  if (!previous) {
    // The icon record and the group row are written in one transaction, so neither is stored
    // without the other.
    optimistic(std::move(next), onDatabase(&database(), [store](db::Database& d) { d.transaction([&] { store(d); }); }));
    return true;
  }
  auto profiles = ref().notifier(profilesProvider);
  const QString name = group.name;
  const QString old = *previous;
  optimistic(std::move(next), [profiles, profile, name, old, store]() -> QCoro::Task<void> {
    auto rewrite = profiles->rewriteCustom([profile, name, old, store](db::Database& d) {
      ProfileEdits edits;
      // With `group` true the clash check is skipped: the old name is itself a group's here and
      // would always stop the rename. put() has already turned down a name held by another group.
      if (auto edit = renameProxyIn(d, profile, name, old, true)) edits.insert(profile, *edit);
      // Must follow renameProxyIn, which has to read the group under its old name and rewrites the
      // stored rows. Writing the caller's version last makes it the one that stays.
      store(d);
      return edits;
    });
    co_await std::move(rewrite);
  });
  return true;
}

void ProxyGroups::setAll(const QList<ProxyGroup>& groups) {
  const QStringList keys = Indexing::generateNKeys(int(groups.size()));
  const int64_t profile = profileId();
  QList<ProxyGroup> next = groups;
  for (qsizetype i = 0; i < next.size(); ++i) {
    // Groups may come from elsewhere, so they take this profile's id as well as new keys, and the
    // shown list matches what is written.
    next[i].profileId = profile;
    next[i].order = keys[i];
  }
  optimistic(next, onDatabase(&database(), [profile, next](db::Database& d) {
               db::Batch batch;
               d.proxyGroupsDao().setProfileGroupsWithBatch(profile, batch, next);
               d.runBatch(batch);
             }));
}

void ProxyGroups::order(qsizetype from, qsizetype to) {
  QList<ProxyGroup> list = copyAndReorder(value(), from, to);
  list[to].order = movedKey(list, to);
  // Copied out before the list is moved into optimistic(), since the write needs only this row and
  // its new key.
  const ProxyGroup moved = list[to];
  const int64_t profile = profileId();
  optimistic(std::move(list), onDatabase(&database(), [profile, moved](db::Database& d) {
               d.proxyGroupsDao().order(profile, *moved.order, moved);
             }));
}

void ProxyGroups::insertAfterEach(const OrderedMap<int64_t, ProxyGroup>& anchored) {
  const QList<ProxyGroup> current = value();
  QList<ProxyGroup> next;
  QList<ProxyGroup> inserted;
  for (qsizetype i = 0; i < current.size(); ++i) {
    next << current[i];
    const ProxyGroup* add = anchored.find(current[i].id);
    if (!add) continue;
    ProxyGroup g = *add;
    // The bound comes from `current`, not from `next`, so it is the group that followed before any
    // insertion. Copies put after groups 1 and 2 of a list 1, 2, 3 get keys between 1 and 2 and
    // between 2 and 3; after the last group the upper end is open.
    const std::optional<QString> following = i + 1 < current.size() ? current[i + 1].order : std::nullopt;
    g.order = Indexing::generateKeyBetween(current[i].order, following);
    next << g;
    inserted << g;
  }
  if (inserted.isEmpty()) return;
  const int64_t profile = profileId();
  optimistic(std::move(next), onDatabase(&database(), [profile, inserted](db::Database& d) {
               d.transaction([&] {
                 for (const auto& g : inserted) d.proxyGroupsDao().put(g, profile);
               });
             }));
}

void ProxyGroups::delAll(const QList<int64_t>& ids) {
  // The set folds repeated ids into one and makes the lookup below cheap. Ids that the list does
  // not hold are still passed to the delete.
  const QSet<int64_t> gone(ids.begin(), ids.end());
  QList<ProxyGroup> next;
  for (const auto& g : value())
    if (!gone.contains(g.id)) next << g;
  const QList<int64_t> list(gone.begin(), gone.end());
  optimistic(std::move(next), onDatabase(&database(), [list](db::Database& d) { d.proxyGroupsDao().delAll(list); }));
}

// ---- custom proxies ----

QCoro::Task<QList<CustomProxy>> CustomProxies::build(sc::Ref ref) {
  RowSource<QList<CustomProxy>> source{{kProxies}, [](db::Database& d) { return d.customProxiesDao().query(); }, true};
  co_return co_await settled(ref, std::move(source));
}

void CustomProxies::put(const CustomProxy& proxy) {
  const QList<CustomProxy> current = value();
  QList<CustomProxy> next = current;
  std::optional<QString> previous;
  CustomProxy saved = proxy;
  bool found = false;
  for (auto& p : next) {
    if (p.id != proxy.id) continue;
    // The names must be compared before the entry is overwritten on the next line, or the rename
    // would go unnoticed.
    if (p.name() != proxy.name()) previous = p.name();
    p = saved;
    found = true;
  }
  if (!found) {
    saved.order = Indexing::generateKeyBetween(lastKey(current), std::nullopt);
    next << saved;
  }
  // Without a rename no profile refers to anything that changed, so one row write is enough.
  if (!previous) {
    optimistic(std::move(next), onDatabase(&database(), [saved](db::Database& d) { d.customProxiesDao().put(saved); }));
    return;
  }
  auto profiles = ref().notifier(profilesProvider);
  const QString name = saved.name();
  const QString old = *previous;
  optimistic(std::move(next), [profiles, name, old, saved]() -> QCoro::Task<void> {
    auto rewrite = profiles->rewriteCustom([name, old, saved](db::Database& d) {
      ProfileEdits edits;
      // A profile where renameProxyIn returns none gets no edit, yet the proxy row is still stored
      // below. With custom profiles 1 and 2, and a group in 2 bearing the new name, only 1 is
      // edited.
      for (int64_t id : d.profilesDao().customIds())
        if (auto edit = renameProxyIn(d, id, name, old)) edits.insert(id, *edit);
      d.customProxiesDao().put(saved);
      return edits;
    });
    co_await std::move(rewrite);
  });
}

void CustomProxies::putAll(const QList<CustomProxy>& proxies) {
  if (proxies.isEmpty()) return;
  const QList<CustomProxy> current = value();
  // Makes the keys in one call, ascending and above the last one present, so the added proxies
  // keep their given order behind the existing ones.
  const QStringList keys = Indexing::generateNKeysBetween(lastKey(current), std::nullopt, int(proxies.size()));
  QList<CustomProxy> added = proxies;
  for (qsizetype i = 0; i < added.size(); ++i) added[i].order = keys[i];
  optimistic(current + added, onDatabase(&database(), [added](db::Database& d) {
               db::Batch batch;
               d.customProxiesDao().putAllWithBatch(batch, added);
               d.runBatch(batch);
             }));
}

void CustomProxies::order(qsizetype from, qsizetype to) {
  QList<CustomProxy> list = copyAndReorder(value(), from, to);
  // The key is settled before optimistic() is called, so a move that fails here has shown and
  // written nothing.
  list[to].order = movedKey(list, to);
  const CustomProxy moved = list[to];
  optimistic(std::move(list),
             onDatabase(&database(), [moved](db::Database& d) { d.customProxiesDao().order(*moved.order, moved); }));
}

void CustomProxies::delAll(const QList<int64_t>& ids) {
  const QSet<int64_t> gone(ids.begin(), ids.end());
  QList<CustomProxy> next;
  for (const auto& p : value())
    if (!gone.contains(p.id)) next << p;
  const QList<int64_t> list(gone.begin(), gone.end());
  optimistic(std::move(next), onDatabase(&database(), [list](db::Database& d) { d.customProxiesDao().delAll(list); }));
}

void CustomProxies::setAll(const QList<CustomProxy>& proxies) {
  const QStringList keys = Indexing::generateNKeys(int(proxies.size()));
  QList<CustomProxy> next = proxies;
  QSet<int64_t> kept;
  for (qsizetype i = 0; i < next.size(); ++i) {
    next[i].order = keys[i];
    kept.insert(next[i].id);
  }
  // Ids shown now but absent from the new list. With 1, 2, 3 replaced by 3, 4, the stale ones are
  // 1 and 2, while 3 is written again with the first new key.
  QList<int64_t> stale;
  for (const auto& p : value())
    if (!kept.contains(p.id)) stale << p.id;
  optimistic(next, onDatabase(&database(), [next, stale](db::Database& d) {
               // One transaction covers the writes and the deletes, so a failure between them
               // cannot leave a mix of the old and new lists.
               d.transaction([&] {
                 db::Batch batch;
                 d.customProxiesDao().putAllWithBatch(batch, next);
                 if (!batch.isEmpty()) d.runBatch(batch);
                 d.customProxiesDao().delAll(stale);
               });
             }));
}

// ---- dialers ----

QCoro::Task<OrderedMap<int64_t, QString>> ProxyDialers::build(sc::Ref ref) {
  const int64_t id = ref.argument<int64_t>();
  RowSource<OrderedMap<int64_t, QString>> source{{kDialers},
                                                 [id](db::Database& d) {
                                                   // Reduces the rows to proxy id and target, the form
                                                   // the edits below work on.
                                                   OrderedMap<int64_t, QString> out;
                                                   for (const auto& row : d.proxyDialersDao().query(id))
                                                     out.insert(row.proxyId, row.target);
                                                   return out;
                                                 },
                                                 false};  // a few rows: one query on the main connection
  co_return co_await settled(ref, std::move(source));
}

void ProxyDialers::setAll(const OrderedMap<int64_t, QString>& dialers) {
  const int64_t profile = profileId();
  optimistic(dialers, onDatabase(&database(), [profile, dialers](db::Database& d) {
               db::Batch batch;
               d.proxyDialersDao().setProfileDialersWithBatch(profile, batch, dialers);
               d.runBatch(batch);
             }));
}

void ProxyDialers::set(int64_t proxyId, const std::optional<QString>& target) {
  OrderedMap<int64_t, QString> next = value();
  // The same optional drives both sides: a target sets the entry in the shown map, none removes
  // it, and the write receives it unchanged.
  if (target) next.insert(proxyId, *target);
  else next.remove(proxyId);
  const int64_t profile = profileId();
  optimistic(std::move(next), onDatabase(&database(), [profile, proxyId, target](db::Database& d) {
               d.proxyDialersDao().set(profile, proxyId, target);
             }));
}

// ---- switched-off global rules ----

QCoro::Task<QList<int64_t>> ProfileDisabledRuleIds::build(sc::Ref ref) {
  const int64_t id = ref.argument<int64_t>();
  RowSource<QList<int64_t>> source{
      {kDisabled}, [id](db::Database& d) { return d.rulesDao().queryDisabledRuleIds(id); }, true};
  co_return co_await settled(ref, std::move(source));
}

void ProfileDisabledRuleIds::put(int64_t ruleId) {
  QList<int64_t> next = value();
  // A rule already listed keeps its place and is not added twice; the write is sent in either
  // case.
  if (!next.contains(ruleId)) next.prepend(ruleId);
  const int64_t profile = profileId();
  optimistic(std::move(next), onDatabase(&database(), [profile, ruleId](db::Database& d) {
               d.rulesDao().putDisabled(profile, ruleId);
             }));
}

void ProfileDisabledRuleIds::del(int64_t ruleId) {
  QList<int64_t> next = value();
  // An id that is not listed leaves the list as it is, and the delete is still sent.
  next.removeAll(ruleId);
  const int64_t profile = profileId();
  optimistic(std::move(next), onDatabase(&database(), [profile, ruleId](db::Database& d) {
               d.rulesDao().delDisabled(profile, ruleId);
             }));
}

rt::Stream<int64_t> profileGroupsCount(sc::Ref ref, int64_t profileId) {
  // Asks the database for the count, so a watcher need not load the groups themselves.
  return watchRows<int64_t>(
      ref, {{kGroups}, [profileId](db::Database& d) { return d.proxyGroupsDao().profileGroupsCount(profileId); }, true});
}

}  // namespace ks
