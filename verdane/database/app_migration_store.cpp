#include "app_migration_store.h"

namespace ks::db {

namespace {
struct RolledBack {};

template <class T>
QList<T> decodeAll(const QList<Json>& items) {
  QList<T> out;
  for (const auto& j : items) out << T::fromJson(j);
  return out;
}
}  // namespace

RestoreData restoreDataOf(const storage::MigrationData& data) {
  RestoreData r;
  r.profiles = decodeAll<Profile>(data.profiles);
  r.scripts = decodeAll<Script>(data.scripts);
  r.rules = decodeAll<Rule>(data.rules);
  for (int i = 0; i < r.rules.size() && i < data.rules.size(); ++i)
    if (data.rules[i].contains("profileId") && data.rules[i]["profileId"].is_number_integer())
      r.rules[i].profileId = data.rules[i]["profileId"].get<int64_t>();
  r.disabledRules = decodeAll<DisabledRule>(data.disabledRules);
  r.proxyGroups = decodeAll<ProxyGroup>(data.proxyGroups);
  r.clashProviders = decodeAll<ClashProvider>(data.clashProviders);
  return r;
}

void AppMigrationStore::restore(const storage::MigrationData& data, const std::function<bool()>& andThen) {
  const RestoreData rows = restoreDataOf(data);
  try {
    db_.transaction([&] {
      db_.restore(rows);
      if (!andThen()) throw RolledBack{};
    });
  } catch (const RolledBack&) {
    // the rollback was asked for: the rows are restored and nothing is recorded
  }
}

}  // namespace ks::db
