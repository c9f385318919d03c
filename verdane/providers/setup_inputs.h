#pragma once
// What a configuration setup depends on: the database snapshot of one profile, the overrides in
// force for it, the profiles offered as proxy providers, and the current-profile lookups.
#include "verdane/models/app/app_state.h"
#include "verdane/providers/list_profiles.h"

namespace ks {

// The app-wide overrides for a file or URL profile; a custom profile's own with the app's TUN
// override laid under them.
ProfileOverrides overridesInForce(const std::optional<Profile>& profile, const PatchClashConfig& patch);
ProfileOverrides profileOverrides(sc::Ref ref, std::optional<int64_t> id);
inline constexpr sc::ProviderFamily<ProfileOverrides, std::optional<int64_t>> profileOverridesProvider{
    "profileOverridesProvider", sc::autoDispose, &profileOverrides};

// Trimmed label (or default label) of every file and URL profile to its id; a later one wins.
OrderedMap<QString, int64_t> profileProvidersOf(const QList<Profile>& profiles);
OrderedMap<QString, int64_t> profileProviders(sc::Ref ref);
inline constexpr sc::Provider<OrderedMap<QString, int64_t>> profileProvidersProvider{"profileProvidersProvider",
                                                                                     sc::autoDispose, &profileProviders};

// The rows a snapshot reads; pure, so it runs on a connection of its own in a worker.
struct SetupRows {
  QList<Rule> rules;
  QList<ProxyGroup> proxyGroups;
  QList<ClashProvider> clashProviders;
  QList<CustomProxy> appProxies;
  OrderedMap<int64_t, QString> proxyDialers;
  QList<Rule> addedRules;
  std::optional<Script> script;
};
SetupRows readSetupRows(db::Database& d, int64_t profileId, bool custom, std::optional<int64_t> scriptId);

// The snapshot of one profile's setup inputs; equal inputs give an equal snapshot.
QCoro::Task<SetupState> setupState(sc::Ref ref, std::optional<int64_t> id);
inline constexpr sc::FutureFamily<SetupState, std::optional<int64_t>> setupStateProvider{
    "setupStateProvider", sc::autoDispose, &setupState};

std::optional<Profile> currentProfile(sc::Ref ref);
inline constexpr sc::Provider<std::optional<Profile>> currentProfileProvider{"currentProfileProvider", sc::autoDispose,
                                                                            &currentProfile};
ProfilesState profilesState(sc::Ref ref);
inline constexpr sc::Provider<ProfilesState> profilesStateProvider{"profilesStateProvider", sc::autoDispose,
                                                                   &profilesState};

}  // namespace ks
