#include "app_config_codec.h"
#include "legacy_migration.h"
#include "verdane/models/app/app_config.h"

namespace ks::db {

storage::ConfigCodec appConfigCodec() {
  storage::ConfigCodec codec;
  codec.realFromJson = [](const std::optional<Json>& map) { return Config::realFromJson(map ? &*map : nullptr).toJson(); };
  codec.strictFromJson = [](const Json& map) { return Config::strictFromJson(map).toJson(); };
  // Start-up waits for it: nothing may read the settings before the migration has run.
  codec.legacyMigrate = [](const Json& map) { return oldToNowTask(map).result(); };
  return codec;
}

}  // namespace ks::db
