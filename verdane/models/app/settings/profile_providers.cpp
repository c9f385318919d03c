/*
 * Looks up one profile by id through a select, so watchers follow that profile, not the whole
 * list.
 */
#include "verdane/models/app/settings/profile_providers.h"

namespace ks {

std::optional<Profile> profileOf(sc::Ref ref, std::optional<int64_t> id) {
  return ref.watch(sc::select(profilesProvider, [id](const QList<Profile>& list) { return ProfilesExt::getProfile(list, id); }));
}

}  // namespace ks
