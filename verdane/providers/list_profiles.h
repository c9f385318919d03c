#pragma once
// The stored profiles while the app runs: the one way the app writes the table "profiles".
// Changes show at once and are written in one serial chain; a new label of a file or URL
// profile is carried into the custom profiles that use it as a proxy provider.
#include "verdane/models/app/profile.h"
#include "verdane/providers/list_optimistic.h"
#include <QMap>

namespace ks {

// Every profile in stored order, again after each change of the table.
rt::Stream<QList<Profile>> storedProfiles(sc::Ref ref);
inline constexpr sc::StreamProvider<QList<Profile>> profilesStreamProvider{"profilesStreamProvider", sc::autoDispose,
                                                                           &storedProfiles};

// A profile edit computed inside a transaction by another list's write.
using ProfileEdit = std::function<Profile(const Profile&)>;
using ProfileEdits = QMap<int64_t, ProfileEdit>;

// Holds the profiles in stored order (order ascending, none last, ties by id); owned by the
// container, it owns its write chain.
class Profiles final : public sc::Notifier<QList<Profile>> {
 public:
  QList<Profile> build(sc::Ref ref) override;
  bool updateShouldNotify(const QList<Profile>& previous, const QList<Profile>& next) const override {
    return !valueEquals(previous, next);
  }

  // Stores the profile under a unique label; a file or URL profile's new name follows into
  // every custom profile's proxy-provider overrides and group "use" lists.
  void put(const Profile& profile);
  // The profile with a label no other profile uses.
  Profile labeled(const Profile& profile) const;
  // Changes one profile; nothing for an unknown id or an equal result.
  void updateProfile(int64_t id, const ProfileEdit& transform);
  // Removes the profile; the returned task fails (after the rollback) when the delete fails.
  QCoro::Task<void> del(int64_t id);
  // Runs compute(db) inside the chain and one transaction; its edits show on the list as soon as
  // they are computed, and their rows (also of stored custom profiles not loaded yet) are then
  // written when they change. A failure puts the list back while it still shows the edits.
  QCoro::Task<void> rewriteCustom(std::function<ProfileEdits(db::Database&)> compute);
  // Gives the profiles their list positions as order values.
  void reorder(const QList<Profile>& profiles);
  // Changes every profile that passes the test.
  void updateWhere(const std::function<bool(const Profile&)>& test, const ProfileEdit& transform);

  const OptimisticWrites& writes() const { return writes_; }

 private:
  using Step = std::function<QCoro::Task<void>()>;
  struct RewriteShown;
  // Shows a rewrite's edits on the list (once); remembers what they replaced.
  void showRewrite(RewriteShown& shown);
  void optimistic(QList<Profile> next, Step write);
  QCoro::Task<void> optimisticAsync(QList<Profile> next, Step write);
  QCoro::Task<void> serial(Step step);
  // Writes the newest version of each listed profile as the chain reaches the step.
  QCoro::Task<void> putLatest(QList<int64_t> ids, std::function<void(db::Database&)> before = {});
  QCoro::Task<void> reread();
  db::AppDatabase& database() const { return *ref().read(appDatabaseProvider); }

  OptimisticWrites writes_{[this] { rt::spawn(reread(), QStringLiteral("profiles read-back")); }};
  // The end of the chain of database steps; it never fails. A failed step reaches only its
  // caller, which reports it (or not) itself.
  rt::Future<void> tail_ = settledTail();
  static rt::Future<void> settledTail();
  uint64_t applied_ = 0;
  bool loaded_ = false;
};
inline constexpr sc::NotifierProvider<Profiles> profilesProvider{"profilesProvider", sc::keepAlive};

// The first profile with that id; none for a missing or absent id.
std::optional<Profile> profileOf(sc::Ref ref, std::optional<int64_t> id);
inline constexpr sc::ProviderFamily<std::optional<Profile>, std::optional<int64_t>> profileProvider{
    "profileProvider", sc::autoDispose, &profileOf};

// A stream over a query that reads again after each change of its tables; the watch ends with
// the provider's cell.
template <class T>
rt::Stream<T> watchRows(sc::Ref ref, RowSource<T> source) {
  db::AppDatabase* database = ref.read(appDatabaseProvider);
  rt::StreamController<T> controller;
  auto src = std::make_shared<RowSource<T>>(std::move(source));
  auto watch = std::make_shared<RowWatch>(*database, src->tables, [database, src, controller]() -> QCoro::Task<RowWatch::Delivery> {
    std::optional<T> rows;
    std::exception_ptr failure;
    try {
      rows.emplace(co_await readRows<T>(*database, *src));
    } catch (...) {
      failure = std::current_exception();
    }
    RowWatch::Delivery delivery = [controller, rows = std::move(rows), failure]() mutable {
      if (rows) controller.add(std::move(*rows));
      else controller.addError(failure);
    };
    co_return delivery;
  });
  ref.onDispose([watch]() mutable { watch.reset(); });
  return controller.stream();
}

}  // namespace ks
