/*
 * Adapts the preferences and the database to the interface through which the migration reads and
 * writes. Settings and version numbers go to the preferences, while restored rows go to the
 * database.
 */
#pragma once
// The data-version migration's store over the app's preferences and database.
#include "database.h"
#include "verdane/common/storage/migration.h"
#include "verdane/common/storage/preferences.h"

namespace ks::db {

class AppMigrationStore : public storage::MigrationStore {
 public:
  // Only references are kept, so both objects must outlive the store.
  AppMigrationStore(storage::Preferences& prefs, Database& db) : prefs_(prefs), db_(db) {}
  bool isAvailable() override { return prefs_.isInit(); }
  std::optional<Json> getConfigMap() override { return prefs_.getConfigMap(); }
  std::optional<Json> getClashConfigMap() override { return prefs_.getClashConfigMap(); }
  void clearClashConfig() override { prefs_.clearClashConfig(); }
  // Blocks until the write has a result, because the interface is synchronous; the two version
  // setters do the same.
  bool saveConfig(const Json& config) override { return prefs_.saveConfig(config).result(); }
  int64_t getVersion() override { return prefs_.getVersion(); }
  bool setVersion(int64_t v) override { return prefs_.setVersion(v).result(); }
  int64_t getUpgradeVersion() override { return prefs_.getUpgradeVersion(); }
  bool setUpgradeVersion(int64_t v) override { return prefs_.setUpgradeVersion(v).result(); }
  void restore(const storage::MigrationData& data, const std::function<bool()>& andThen) override;

 private:
  storage::Preferences& prefs_;
  Database& db_;
};

}  // namespace ks::db
