/*
 * Supplies the table queries, batch writers and deletes behind the stored-item lists, whose shared
 * reorder and put live in StoredItemList. Edits build the next list, show it through optimistic()
 * or optimisticAsync() and write on the database. Two cases need more than that: deleting an icon
 * set releases heap memory after the write, and relabelling a rule provider also rewrites the
 * references in custom profiles.
 */
#include "verdane/providers/lists_stored.h"
#include "verdane/database/daos.h"
#include "verdane/models/config/references.h"
#include "verdane/providers/list_profiles.h"
#include "platform/system/process_memory.h"
#include <QThreadPool>

namespace ks {

namespace {

class SystemHeapRelease final : public HeapRelease {
 public:
  void release() override {
    // Only queues the work, so release() returns before the memory has been handed back.
    QThreadPool::globalInstance()->start([] { sys::releaseFreeHeapMemory(0); });
  }
};

// The delete, then the release, once the finished write's frame (which holds the list as it was,
// for a rollback) is gone too.
QCoro::Task<void> releasingAfter(QCoro::Task<void> write, HeapRelease* heap) {
  {
    // The inner scope owns the task, so its frame is destroyed at the closing brace, before the
    // heap is released. Held any longer, the old list would still occupy the memory meant to be
    // freed.
    QCoro::Task<void> deleting = std::move(write);
    co_await std::move(deleting);
  }
  // Not reached when the delete fails, because the co_await above rethrows.
  if (heap) heap->release();
}

// Copies the list minus the item with this id. `found` is only ever set to true, so the caller
// must start it at false.
template <class T>
QList<T> without(const QList<T>& list, int64_t id, bool* found = nullptr) {
  QList<T> out;
  for (const auto& item : list) {
    if (item.id == id) {
      if (found) *found = true;
      continue;
    }
    out << item;
  }
  return out;
}

}  // namespace

QCoro::Task<QList<IconSet>> IconSets::build(sc::Ref ref) {
  RowSource<QList<IconSet>> source{{QStringLiteral("icon_sets")}, [](db::Database& d) { return d.iconSetsDao().query(); },
                                   true};
  co_return co_await settled(ref, std::move(source));
}

IconSets::PutAll IconSets::putAll() const {
  // A lambda without captures converts to the plain function pointer that PutAll requires.
  return [](db::Database& d, const QList<IconSet>& items) { d.iconSetsDao().putAll(items); };
}

HeapRelease* systemHeapRelease(sc::Ref) {
  static SystemHeapRelease heap;  // holds nothing: each call asks the system
  return &heap;
}

void IconSets::del(int64_t id) {
  HeapRelease* heap = ref().read(heapReleaseProvider);
  auto write = optimisticAsync(without(value(), id), onDatabase(&database(), [id](db::Database& d) { d.iconSetsDao().remove(id); }));
  // del() returns without waiting. The spawned task carries the write and then the release, and a
  // failure is reported under this label.
  spawnReportingFailure(ref().container(), guard(), releasingAfter(std::move(write), heap), QStringLiteral("optimistic write"));
}

QCoro::Task<QList<ClashProvider>> ClashProviders::build(sc::Ref ref) {
  RowSource<QList<ClashProvider>> source{
      {QStringLiteral("clash_providers")}, [](db::Database& d) { return d.clashProvidersDao().query(); }};
  co_return co_await settled(ref, std::move(source));
}

void ClashProviders::put(ClashProvider provider) {
  // Remembers whether the list was loaded, since an id missing from it proves nothing otherwise.
  const bool loaded = state().hasValue();
  QList<ClashProvider> list = value();
  std::optional<QString> oldLabel;
  bool found = false;
  for (auto& p : list) {
    if (p.id != provider.id) continue;
    found = true;
    // The old label has to be taken before the entry is overwritten on the next line.
    if (p.label != provider.label) oldLabel = p.label;
    p = provider;
  }
  // A list not loaded yet cannot tell a rename: the transaction compares with the stored row.
  if ((loaded || found) && !oldLabel) {
    // The label is known to be unchanged or the provider to be new, so no reference needs to
    // follow and the shared put is enough.
    StoredItemList<ClashProvider>::put(std::move(provider));
    return;
  }
  if (!found) list.append(provider);
  auto profiles = ref().notifier(profilesProvider);
  optimistic(std::move(list), [profiles, provider, oldLabel]() -> QCoro::Task<void> {
    auto rewrite = profiles->rewriteCustom([provider, oldLabel](db::Database& d) {
      std::optional<QString> old = oldLabel;
      // Must run before the put below: afterwards the stored row already bears the new label and
      // the rename could not be seen.
      if (!old)
        for (const auto& stored : d.clashProvidersDao().query())
          if (stored.id == provider.id && stored.label != provider.label) old = stored.label;
      d.clashProvidersDao().put(provider);
      ProfileEdits edits;
      // No rename after all: the row is stored and no profile is edited.
      if (!old) return edits;
      const QList<int64_t> ids = d.profilesDao().customIds();
      d.rulesDao().renameRuleProvider(ids, provider.label, *old);
      const RenameMap renames{{*old, provider.label}};
      // Rules are renamed in their table above, while overrides live in the profile record and
      // need an edit for each custom profile. For a label changed from `ads` to `block`, both then
      // refer to `block`.
      for (int64_t id : ids)
        edits.insert(id, [renames](const Profile& p) {
          Profile next = p;
          next.overrides = ProfileOverridesReferences::renamedRuleSets(p.overrides, renames);
          return next;
        });
      return edits;
    });
    co_await std::move(rewrite);
  });
}

ClashProviders::PutAll ClashProviders::putAll() const {
  return [](db::Database& d, const QList<ClashProvider>& items) { d.clashProvidersDao().putAll(items); };
}

void ClashProviders::del(int64_t id) {
  bool found = false;
  QList<ClashProvider> next = without(value(), id, &found);
  // An unknown id ends here, with no new state and no write.
  if (!found) return;
  optimistic(std::move(next), onDatabase(&database(), [id](db::Database& d) { d.clashProvidersDao().remove(id); }));
}

QCoro::Task<void> ClashProviders::delAsync(int64_t id) {
  bool found = false;
  QList<ClashProvider> next = without(value(), id, &found);
  if (!found) co_return;
  auto write = optimisticAsync(std::move(next), onDatabase(&database(), [id](db::Database& d) { d.clashProvidersDao().remove(id); }));
  // Awaiting the write lets the caller act once the row is gone, and passes a failure on.
  co_await std::move(write);
}

QCoro::Task<QList<Script>> Scripts::build(sc::Ref ref) {
  RowSource<QList<Script>> source{{QStringLiteral("scripts")}, [](db::Database& d) { return d.scriptsDao().query(); }};
  co_return co_await settled(ref, std::move(source));
}

Scripts::PutAll Scripts::putAll() const {
  // Receives just the items that the shared order() or put() found changed, which may be none.
  return [](db::Database& d, const QList<Script>& items) { d.scriptsDao().putAll(items); };
}

void Scripts::del(int64_t id) {
  bool found = false;
  QList<Script> next = without(value(), id, &found);
  if (!found) return;
  optimistic(std::move(next), onDatabase(&database(), [id](db::Database& d) { d.scriptsDao().remove(id); }));
}

QCoro::Task<QList<MitmModule>> MitmModules::build(sc::Ref ref) {
  RowSource<QList<MitmModule>> source{
      {QStringLiteral("mitm_modules")}, [](db::Database& d) { return d.mitmModulesDao().query(); }};
  co_return co_await settled(ref, std::move(source));
}

MitmModules::PutAll MitmModules::putAll() const {
  return [](db::Database& d, const QList<MitmModule>& items) { d.mitmModulesDao().putAll(items); };
}

}  // namespace ks
