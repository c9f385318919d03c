/*
 * Shows changes to the profile list at once and stores them afterwards, one database step at a
 * time. An edit builds the next list, hands it to optimistic or optimisticAsync to be shown, and
 * queues its write through putLatest, which goes through serial. Rows from the table come in
 * through the listener in build, or through reread once writes have settled. rewriteCustom takes
 * its own path, because its edits are computed inside the transaction. applied_ goes up with each
 * list shown after build, which lets a rollback see whether a newer list has replaced its own.
 */
#include "verdane/providers/list_profiles.h"
#include "verdane/database/daos.h"
#include "verdane/models/config/references.h"
#include <mutex>

namespace ks {

namespace {
RowSource<QList<Profile>> profileRows() {
  return {{QStringLiteral("profiles")}, [](db::Database& d) { return d.profilesDao().query(); }, false};
}
}  // namespace

rt::Stream<QList<Profile>> storedProfiles(sc::Ref ref) { return watchRows<QList<Profile>>(ref, profileRows()); }

// Looks at the shown list and not at the row stream, so an optimistic edit is visible here before
// its row is written.
std::optional<Profile> profileOf(sc::Ref ref, std::optional<int64_t> id) {
  return ref.watch(
      sc::select(profilesProvider, [id](const QList<Profile>& list) { return ProfilesExt::getProfile(list, id); }));
}

QList<Profile> Profiles::build(sc::Ref ref) {
  // The listener holds a weak handle, so it does not keep the notifier alive; after the notifier's
  // end lock() gives null and the call returns.
  std::weak_ptr<sc::NotifierCore<QList<Profile>>> weak = shared_from_this();
  // Every later list of the watched rows, unless a write of this list is in flight: it is then
  // held back (and remembered) and the writes' settling reads the rows once more.
  ref.listen(profilesStreamProvider,
             [weak](const std::optional<sc::AsyncValue<QList<Profile>>>&, const sc::AsyncValue<QList<Profile>>& rows) {
               auto me = std::static_pointer_cast<Profiles>(weak.lock());
               if (!me || !me->mounted() || !me->writes_.admit()) return;
               // An event without a value shows an empty list but leaves loaded_ as it was.
               if (rows.hasValue()) me->loaded_ = true;
               ++me->applied_;
               me->setState(rows.hasValue() ? *rows.valueOrNone() : QList<Profile>{});
             });
  const sc::AsyncValue<QList<Profile>> rows = ref.read(profilesStreamProvider);
  if (!rows.hasValue()) return {};
  loaded_ = true;
  return *rows.valueOrNone();
}

Profile Profiles::labeled(const Profile& profile) const { return ProfilesExt::optimizeLabel(state(), profile); }

void Profiles::put(const Profile& profile) {
  // The label is settled first, so that the rename check below compares the name that will really
  // be stored.
  const Profile next = labeled(profile);
  QList<Profile> list = state();
  std::optional<QString> oldName;
  qsizetype index = -1;
  for (qsizetype i = 0; i < list.size(); ++i)
    if (list[i].id == next.id) {
      index = i;
      oldName = list[i].realLabel();
      break;
    }
  // A new profile goes before the first one that does not sort below it, which needs a sorted
  // list. With orders 0, 1, 3 and a new 2, the search stops at index 2, in front of the 3.
  if (index < 0) {
    qsizetype at = 0;
    while (at < list.size() && db::ProfilesDao::compare(list[at], next) < 0) ++at;
    list.insert(at, next);
  } else {
    list[index] = next;
  }
  const QString newName = next.realLabel();
  // oldName is set only when the id was found, so a new profile never counts as renamed. A URL
  // profile going from "A" to "B" changes "A" to "B" in the overrides of custom profiles.
  if (next.type != ProfileType::custom && oldName && *oldName != newName) {
    const RenameMap renames{{*oldName, newName}};
    QList<int64_t> changed;
    for (auto& p : list) {
      if (p.type != ProfileType::custom) continue;
      ProfileOverrides overrides = ProfileOverridesReferences::renamedProxyProviders(p.overrides, renames);
      if (overrides == p.overrides) continue;
      p.overrides = std::move(overrides);
      changed << p.id;
    }
    // The renamed profile joins the same transaction, so its new name and the overrides that refer
    // to it are stored together.
    changed << next.id;
    const QString from = *oldName;
    optimistic(std::move(list), [this, changed, from, newName] {
      // Group "use" lists are renamed in the database itself, for the custom ids stored there,
      // ahead of the profile rows. renameUse takes the new name before the old one.
      return putLatest(changed, [from, newName](db::Database& d) {
        d.proxyGroupsDao().renameUse(d.profilesDao().customIds(), newName, from);
      });
    });
    return;
  }
  const int64_t id = next.id;
  optimistic(std::move(list), [this, id] { return putLatest({id}); });
}

void Profiles::updateProfile(int64_t id, const ProfileEdit& transform) {
  QList<Profile> list = state();
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (list[i].id != id) continue;
    Profile edited = transform(list[i]);
    // An equal result starts no write. The transform must keep the id, because putLatest looks the
    // profile up by it later.
    if (edited == list[i]) return;
    list[i] = std::move(edited);
    optimistic(std::move(list), [this, id] { return putLatest({id}); });
    return;
  }
}

void Profiles::updateWhere(const std::function<bool(const Profile&)>& test, const ProfileEdit& transform) {
  QList<Profile> list = state();
  QList<int64_t> changed;
  for (auto& p : list) {
    if (!test(p)) continue;
    Profile edited = transform(p);
    if (edited == p) continue;
    p = std::move(edited);
    changed << p.id;
  }
  if (changed.isEmpty()) return;
  optimistic(std::move(list), [this, changed] { return putLatest(changed); });
}

void Profiles::reorder(const QList<Profile>& profiles) {
  QList<Profile> list;
  QList<int64_t> changed;
  // The given list replaces the shown one as a whole, so it has to hold every profile. Orders 1,
  // 0, 2 become 0, 1, 2: the first two profiles are written, the third already fits.
  for (qsizetype i = 0; i < profiles.size(); ++i) {
    Profile p = profiles[i];
    if (p.order != int64_t(i)) {
      p.order = int64_t(i);
      changed << p.id;
    }
    list << p;
  }
  optimistic(std::move(list), [this, changed] { return putLatest(changed); });
}

QCoro::Task<void> Profiles::del(int64_t id) {
  QList<Profile> list = state();
  list.removeIf([id](const Profile& p) { return p.id == id; });
  // Bound to a local first: g++ 12 destroys temporaries of a co_await expression twice.
  Step write = [this, id]() -> QCoro::Task<void> {
    // Without ids the transaction holds just the delete. Its place in the chain puts it after the
    // writes queued earlier, so none of them can bring the row back.
    auto chained = putLatest({}, [id](db::Database& d) { d.deleteProfile(id); });
    co_await std::move(chained);
  };
  auto task = optimisticAsync(std::move(list), std::move(write));
  co_await std::move(task);
}

// Handed from the database worker to this thread: the edits as soon as they are computed, and
// what showing them replaced, so that a failed transaction can put it back.
struct Profiles::RewriteShown {
  // Guards edits, the one field both threads touch.
  std::mutex mutex;
  std::optional<ProfileEdits> edits;  // written by the worker
  bool settled = false;               // shown or given up; this thread only
  // Stays empty when the edits changed nothing; a failure then has nothing to put back.
  std::optional<QList<Profile>> before;
  uint64_t shownAs = 0;
};

void Profiles::showRewrite(RewriteShown& shown) {
  if (shown.settled) return;
  std::optional<ProfileEdits> edits;
  {
    std::lock_guard lock(shown.mutex);
    edits = shown.edits;
  }
  // Leaves settled false, so that a later call can still show the edits.
  if (!edits) return;
  shown.settled = true;
  const QList<Profile> before = state();
  QList<Profile> after = before;
  bool changed = false;
  for (auto& p : after) {
    auto it = edits->find(p.id);
    if (it == edits->end()) continue;
    Profile edited = it.value()(p);
    if (edited == p) continue;
    p = std::move(edited);
    changed = true;
  }
  if (!changed) return;
  shown.before = before;
  ++applied_;
  setState(std::move(after));
  shown.shownAs = applied_;
}

QCoro::Task<void> Profiles::rewriteCustom(std::function<ProfileEdits(db::Database&)> compute) {
  auto self = guard();
  db::AppDatabase* database = &this->database();
  // The steps are bound to locals: g++ 12 destroys a lambda inside a co_await expression twice.
  auto tracked = [this, self, database, compute]() -> QCoro::Task<void> {
    auto step = [this, self, database, compute]() -> QCoro::Task<void> {
      // Copied when the chain reaches this step. It can hold shown edits whose own writes still
      // wait behind this one, and the rows written below build on them.
      const QList<Profile> rows = state();
      // The list shows the edits once they are computed, while the same transaction goes on to
      // write their rows; the worker holds only a weak handle, so the notifier never ends there.
      auto shown = std::make_shared<RewriteShown>();
      auto show = std::make_shared<std::function<void()>>([this, self, shown] {
        if (self) showRewrite(*shown);
      });
      std::weak_ptr<RewriteShown> handoff = shown;
      std::weak_ptr<std::function<void()>> showLater = show;
      auto inTransaction = [rows, compute, handoff, showLater](db::Database& d) {
        d.transaction([&] {
          // An edit may run twice, here on the worker and in showRewrite on the list's thread, so
          // it must give the same result for the same profile on either.
          ProfileEdits e = compute(d);
          if (auto h = handoff.lock()) {
            std::lock_guard lock(h->mutex);
            h->edits = e;
          }
          rt::backend().postFromAnyThread([showLater] {
            if (auto f = showLater.lock()) (*f)();
          });
          for (auto it = e.begin(); it != e.end(); ++it) {
            // The snapshot comes before the table; an id found in neither is skipped.
            std::optional<Profile> stored = ProfilesExt::getProfile(rows, it.key());
            if (!stored) stored = d.profilesDao().get(it.key());
            if (!stored) continue;
            const Profile edited = it.value()(*stored);
            if (!(edited == *stored)) d.profilesDao().put(edited);
          }
        });
      };
      std::exception_ptr failure;
      try {
        auto run = database->run(std::move(inTransaction));
        co_await std::move(run);
      } catch (...) {
        failure = std::current_exception();
      }
      co_await rt::nextTurn();  // as an optimistic write ends (list_optimistic.h)
      if (!self) {
        if (failure) std::rethrow_exception(failure);
        co_return;
      }
      if (!failure) {
        showRewrite(*shown);  // when the handed-over call has not come yet
        co_return;
      }
      // Closes the showing first: a posted call that comes late could otherwise put the edits of a
      // failed transaction on the list.
      shown->settled = true;
      // With shownAs 5, a put shown in between makes applied_ 6, and its newer list stays.
      if (shown->before && applied_ == shown->shownAs) {
        ++applied_;
        setState(*shown->before);
      }
      std::rethrow_exception(failure);
    };
    auto chained = serial(std::move(step));
    co_await std::move(chained);
  };
  auto write = writes_.track(std::move(tracked));
  co_await std::move(write);
}

void Profiles::optimistic(QList<Profile> next, Step write) {
  auto task = optimisticAsync(std::move(next), std::move(write));
  // The caller gets no task to await, so a failure is reported here; del and rewriteCustom pass
  // theirs to the caller.
  spawnReportingFailure(ref().container(), guard(), std::move(task), QStringLiteral("profile write"));
}

QCoro::Task<void> Profiles::optimisticAsync(QList<Profile> next, Step write) {
  auto self = guard();
  // Both values are taken before show replaces the list, as restore needs the state from before
  // the edit.
  const QList<Profile> previous = state();
  const bool wasLoaded = loaded_;
  auto show = [this, next = std::move(next)] {
    ++applied_;
    setState(next);
  };
  auto restore = [this, previous, wasLoaded] {
    ++applied_;
    setState(previous);
    // Before the first load the earlier list is only a placeholder: read the rows again.
    if (!wasLoaded) writes_.admit();
  };
  auto task = trackedOptimisticWrite(writes_, applied_, self, std::move(show), std::move(restore), std::move(write));
  co_await std::move(task);
}

rt::Future<void> Profiles::settledTail() {
  // Completed from the start, so the first step in the chain has nothing to wait for.
  rt::Completer<void> done;
  done.complete();
  return done.future();
}

QCoro::Task<void> Profiles::serial(Step step) {
  rt::Completer<void> done;
  // Taking over tail_ before the first co_await fixes the place in line. For calls A, B, C, B
  // waits for A's done and C for B's, even when all three come before A has finished.
  const rt::Future<void> previous = tail_;
  tail_ = done.future();
  co_await previous;
  std::exception_ptr failure;
  try {
    auto running = step();
    co_await std::move(running);
  } catch (...) {
    // Held until done is complete; if the exception left from here, each later step would wait
    // forever.
    failure = std::current_exception();
  }
  done.complete();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> Profiles::putLatest(QList<int64_t> ids, std::function<void(db::Database&)> before) {
  auto self = guard();
  db::AppDatabase* database = &this->database();
  Step step = [this, self, database, ids, before]() -> QCoro::Task<void> {
    // The newest version when the chain reaches the step; a profile deleted meanwhile is skipped.
    QList<Profile> latest;
    // Once the notifier is gone its state cannot be read: latest stays empty and just the before
    // callback, if given, still runs.
    if (self)
      for (int64_t id : ids)
        if (auto p = ProfilesExt::getProfile(state(), id)) latest << *p;
    auto written = database->run([latest, before](db::Database& d) {
      d.transaction([&] {
        if (before) before(d);
        for (const auto& p : latest) d.profilesDao().put(p);
      });
    });
    co_await std::move(written);
  };
  auto chained = serial(std::move(step));
  co_await std::move(chained);
}

QCoro::Task<void> Profiles::reread() {
  auto self = guard();
  db::AppDatabase* database = &this->database();
  std::optional<QList<Profile>> rows;
  try {
    auto read = database->run([](db::Database& d) { return d.profilesDao().query(); });
    rows.emplace(co_await std::move(read));
  } catch (...) {
    // A failed read is reported and leaves the shown list as it is.
    if (self) reportReread(std::current_exception());
    co_return;
  }
  // A write may have begun during the read. These rows could then lack its change, so they are
  // dropped instead of shown over it.
  if (!self || !writes_.admit()) co_return;
  loaded_ = true;
  ++applied_;
  setState(std::move(*rows));
}

}  // namespace ks
