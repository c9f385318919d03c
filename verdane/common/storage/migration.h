#pragma once
// The data-version migration run at every start: brings stored settings (and, for very old
// installations, the profiles, rules and scripts kept inside them) to the current form and
// applies the settings upgrade steps. The settings record travels as its JSON form.
#include "platform/base/json.h"
#include "verdane/models/app/migration_data.h"
#include <QStringList>
#include <functional>
#include <optional>

namespace ks::storage {

using ::ks::MigrationData;

class MigrationStore {
 public:
  virtual ~MigrationStore() = default;
  virtual bool isAvailable() = 0;
  virtual std::optional<Json> getConfigMap() = 0;
  virtual std::optional<Json> getClashConfigMap() = 0;
  virtual void clearClashConfig() = 0;
  virtual bool saveConfig(const Json& config) = 0;
  virtual int64_t getVersion() = 0;
  virtual bool setVersion(int64_t v) = 0;
  virtual int64_t getUpgradeVersion() = 0;
  virtual bool setUpgradeVersion(int64_t v) = 0;
  // Writes the lists and then calls `andThen` in the same database transaction: when it
  // returns false or throws, the written rows are rolled back.
  virtual void restore(const MigrationData& data, const std::function<bool()>& andThen) = 0;
};

struct ConfigCodec {
  // The settings record from a stored map (none: the defaults), as its JSON form.
  std::function<Json(const std::optional<Json>&)> realFromJson;
  // The record from an old-layout map; throws when it cannot be read.
  std::function<Json(const Json&)> strictFromJson;
  // The full conversion of an old installation's settings map.
  std::function<MigrationData(const Json& map)> legacyMigrate;
};

class Migration {
 public:
  static constexpr int64_t kDataVersion = 1;
  static constexpr int64_t kUpgradeSteps = 5;
  Migration(MigrationStore& store, ConfigCodec codec) : store_(store), codec_(std::move(codec)) {}
  // Throws StateError for a newer data version or when migrated settings cannot be saved.
  Json run();

  // The upgrade steps, 1 to 5, on the settings' JSON form.
  static Json upgradeStep(int step, const Json& config);
  static QStringList replacing(const QStringList& list, const QList<std::pair<QString, QStringList>>& replacements);

 private:
  Json migrate(const std::optional<Json>& map);
  Json upgrade(const Json& config, bool hadStoredData);
  MigrationStore& store_;
  ConfigCodec codec_;
};

}  // namespace ks::storage
