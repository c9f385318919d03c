#include "verdane/providers/lists_stored.h"
#include "verdane/database/daos.h"

namespace ks {

namespace {

// A database change run on the app's connection.
template <class F>
std::function<QCoro::Task<void>()> onDatabase(db::AppDatabase* database, F change) {
  return [database, change]() -> QCoro::Task<void> {
    auto done = database->run(change);
    co_await std::move(done);
  };
}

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
  return [](db::Database& d, const QList<IconSet>& items) { d.iconSetsDao().putAll(items); };
}

void IconSets::del(int64_t id) {
  optimistic(without(value(), id), onDatabase(&database(), [id](db::Database& d) { d.iconSetsDao().remove(id); }));
}

QCoro::Task<QList<ClashProvider>> ClashProviders::build(sc::Ref ref) {
  RowSource<QList<ClashProvider>> source{
      {QStringLiteral("clash_providers")}, [](db::Database& d) { return d.clashProvidersDao().query(); }, true};
  co_return co_await settled(ref, std::move(source));
}

ClashProviders::PutAll ClashProviders::putAll() const {
  return [](db::Database& d, const QList<ClashProvider>& items) { d.clashProvidersDao().putAll(items); };
}

void ClashProviders::del(int64_t id) {
  bool found = false;
  QList<ClashProvider> next = without(value(), id, &found);
  if (!found) return;
  optimistic(std::move(next), onDatabase(&database(), [id](db::Database& d) { d.clashProvidersDao().remove(id); }));
}

QCoro::Task<QList<Script>> Scripts::build(sc::Ref ref) {
  RowSource<QList<Script>> source{{QStringLiteral("scripts")}, [](db::Database& d) { return d.scriptsDao().query(); },
                                  true};
  co_return co_await settled(ref, std::move(source));
}

Scripts::PutAll Scripts::putAll() const {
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
      {QStringLiteral("mitm_modules")}, [](db::Database& d) { return d.mitmModulesDao().query(); }, true};
  co_return co_await settled(ref, std::move(source));
}

MitmModules::PutAll MitmModules::putAll() const {
  return [](db::Database& d, const QList<MitmModule>& items) { d.mitmModulesDao().putAll(items); };
}

}  // namespace ks
