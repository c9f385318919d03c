#pragma once
// The signed-in account's id as last cached, for opening per-user subscription payloads.
#include "verdane/common/storage/preferences.h"

namespace ks::storage {

// The trimmed "uuid" of the cached account record ("cached_user_info", kept encrypted); none
// when nothing usable is cached or anything fails. `prefs` is the app's live store: a second
// store over the same file would write back what it read when it opened.
std::optional<QString> resolveCachedUserUuid(SecurePreferences& prefs);

}  // namespace ks::storage
