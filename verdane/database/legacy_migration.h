#pragma once
// Converts the single settings map of app versions before the database into today's records:
// new numeric ids, script files, rules, disabled-rule marks, profiles and copied profile files.
#include "verdane/common/storage/migration.h"
#include <QFuture>

namespace ks::db {

// Changes `configMap` in place and returns it with the records to restore. Throws FormatError
// for a value of the wrong kind.
storage::MigrationData migrateLegacyConfig(Json& configMap, const QString& sourcePath, const QString& targetPath);
// The same on a copy, in a background worker, with the home directory as both folders.
QFuture<storage::MigrationData> oldToNowTask(Json configMap);

}  // namespace ks::db
