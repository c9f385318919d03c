#pragma once
// The app-wide stored items kept in the database: icon sets, stored rule providers, user scripts
// and rewrite modules. Each list shows a change at once and writes it in the background; its
// order is the item's position.
#include "verdane/models/app/stored_items.h"
#include "verdane/providers/list_optimistic.h"

namespace ks {

// Positional reorder and delete shared by the stored-item lists; Dao gives the table's writes.
template <class T>
class StoredItemList : public OptimisticNotifier<QList<T>> {
 public:
  // Moves one item; every item whose order is not its new position is renumbered and written in
  // one batch (an empty one when none changed).
  void order(qsizetype from, qsizetype to);
  // Replaces the item with the same id in place, or adds a new one at the end keeping the order
  // it brings (see numbersAppended), and writes that one row. A new item put `first` goes to
  // the front, and every item whose order is not its new position is renumbered and written.
  void put(T item, bool first = false);

 protected:
  // Inserts or updates rows in one batch; runs on the database worker, so it is a plain function.
  using PutAll = void (*)(db::Database& d, const QList<T>& items);
  virtual PutAll putAll() const = 0;
  // Whether an item added at the end takes the number of items before it as its order.
  virtual bool numbersAppended() const { return false; }
};

// Hands the heap's free pages back to the system after a large release: glibc keeps what a
// deleted icon set of many megabytes held resident until asked. The system's one, by default,
// works off the UI thread (the trim walks the heap); tests count the calls.
class HeapRelease {
 public:
  virtual ~HeapRelease() = default;
  virtual void release() = 0;
};
HeapRelease* systemHeapRelease(sc::Ref ref);
inline constexpr sc::Provider<HeapRelease*> heapReleaseProvider{"heapReleaseProvider", sc::keepAlive, &systemHeapRelease};

class IconSets final : public StoredItemList<IconSet> {
 public:
  QCoro::Task<QList<IconSet>> build(sc::Ref ref) override;
  // Deletes the set's row, also for an id the list does not hold; once it is gone the heap is
  // released (a failed delete puts the set back and releases nothing).
  void del(int64_t id);

 protected:
  PutAll putAll() const override;
};
inline constexpr sc::AsyncNotifierProvider<IconSets> iconSetsProvider{"iconSetsProvider", sc::keepAlive};

class ClashProviders final : public StoredItemList<ClashProvider> {
 public:
  QCoro::Task<QList<ClashProvider>> build(sc::Ref ref) override;
  // Stores the provider as StoredItemList::put does. Under a new label the provider's row and
  // every custom profile's references to the old one (RULE-SET and logic rules, nameserver
  // policies, the fake-ip filter) change in one transaction of the profiles' write chain.
  void put(ClashProvider provider);
  // Deletes the provider; nothing for an unknown id. Its cache file is the caller's business.
  void del(int64_t id);
  // The same, completing once the row is gone; a failed write rolls back and fails the task.
  QCoro::Task<void> delAsync(int64_t id);

 protected:
  PutAll putAll() const override;
};
inline constexpr sc::AsyncNotifierProvider<ClashProviders> clashProvidersProvider{"clashProvidersProvider",
                                                                                 sc::autoDispose};

class Scripts final : public StoredItemList<Script> {
 public:
  QCoro::Task<QList<Script>> build(sc::Ref ref) override;
  // Deletes the script; nothing for an unknown id. Its file is the caller's business.
  void del(int64_t id);

 protected:
  PutAll putAll() const override;
};
inline constexpr sc::AsyncNotifierProvider<Scripts> scriptsProvider{"scriptsProvider", sc::autoDispose};

class MitmModules final : public StoredItemList<MitmModule> {
 public:
  QCoro::Task<QList<MitmModule>> build(sc::Ref ref) override;

 protected:
  PutAll putAll() const override;
  bool numbersAppended() const override { return true; }
};
inline constexpr sc::AsyncNotifierProvider<MitmModules> mitmModulesProvider{"mitmModulesProvider", sc::autoDispose};

// ---- template parts ----

template <class T>
void StoredItemList<T>::order(qsizetype from, qsizetype to) {
  QList<T> list = copyAndReorder(this->value(), from, to);
  QList<T> changed;
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (list[i].order == std::optional<int64_t>(i)) continue;
    list[i].order = i;
    changed << list[i];
  }
  db::AppDatabase* database = &this->database();
  const PutAll put = putAll();
  this->optimistic(std::move(list), [database, put, changed]() -> QCoro::Task<void> {
    auto done = database->run([put, changed](db::Database& d) { put(d, changed); });
    co_await std::move(done);
  });
}

template <class T>
void StoredItemList<T>::put(T item, bool first) {
  QList<T> list = this->value();
  QList<T> changed;
  qsizetype at = -1;
  for (qsizetype i = 0; i < list.size(); ++i)
    if (list[i].id == item.id) at = i;
  if (at >= 0) {
    list[at] = item;
    changed << item;
  } else if (!first) {
    if (numbersAppended()) item.order = list.size();
    list.append(item);
    changed << item;
  } else {
    list.prepend(item);
    for (qsizetype i = 0; i < list.size(); ++i) {
      if (list[i].order == std::optional<int64_t>(i)) continue;
      list[i].order = i;
      changed << list[i];
    }
  }
  db::AppDatabase* database = &this->database();
  const PutAll write = putAll();
  this->optimistic(std::move(list), [database, write, changed]() -> QCoro::Task<void> {
    auto done = database->run([write, changed](db::Database& d) { write(d, changed); });
    co_await std::move(done);
  });
}

}  // namespace ks
