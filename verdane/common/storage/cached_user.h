#pragma once
// The signed-in account's id as last cached, for opening per-user subscription payloads.
#include "verdane/common/storage/preferences.h"

namespace ks::storage {

// The trimmed "uuid" of the cached account record ("cached_user_info", kept encrypted); none
// when nothing usable is cached or anything fails.
std::optional<QString> resolveCachedUserUuid(SecurePreferences& prefs = securePreferences());

}  // namespace ks::storage
