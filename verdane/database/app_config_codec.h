#pragma once
// The settings codec that start-up hands to the data-version migration: the app's Config
// record readers and the legacy migration (in a background worker).
#include "verdane/common/storage/migration.h"

namespace ks::db {

storage::ConfigCodec appConfigCodec();

}  // namespace ks::db
