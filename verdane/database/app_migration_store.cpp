#include "app_migration_store.h"

namespace ks::db {

namespace {
struct RolledBack {};
}  // namespace

void AppMigrationStore::restore(const storage::MigrationData& data, const std::function<bool()>& andThen) {
  try {
    db_.transaction([&] {
      db_.restore(data);
      if (!andThen()) throw RolledBack{};
    });
  } catch (const RolledBack&) {
    // the rollback was asked for: the rows are restored and nothing is recorded
  }
}

}  // namespace ks::db
