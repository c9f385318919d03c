#pragma once
// The profile list while the app runs and the lookup of one profile by id. The list holds
// what was last read from the database; it starts empty.
#include "platform/state/container.h"
#include "verdane/models/app/profile.h"

namespace ks {

class ProfilesList final : public sc::Notifier<QList<Profile>> {
 public:
  QList<Profile> build(sc::Ref) override { return {}; }
  bool updateShouldNotify(const QList<Profile>& previous, const QList<Profile>& next) const override {
    return !valueEquals(previous, next);
  }
};
inline constexpr sc::NotifierProvider<ProfilesList> profilesProvider{"profilesProvider", sc::keepAlive};

// The first profile with that id; none for a missing or absent id.
std::optional<Profile> profileOf(sc::Ref ref, std::optional<int64_t> id);
inline constexpr sc::ProviderFamily<std::optional<Profile>, std::optional<int64_t>> profileProvider{
    "profileProvider", sc::autoDispose, &profileOf};

}  // namespace ks
