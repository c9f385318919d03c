/*
 * Gathers what a setup needs from one profile into a SetupState. setupState() watches the profile,
 * its overrides and the provider names, then has readSetupRows() fetch the database rows, which
 * are read once per build and not watched. The profile's type decides the path: a custom profile
 * brings its own rules, groups and proxies, another type brings added rules and perhaps a script.
 */
#include "verdane/providers/setup_inputs.h"
#include "verdane/database/daos.h"
#include "verdane/models/app/settings/settings_providers.h"

namespace ks {

ProfileOverrides overridesInForce(const std::optional<Profile>& profile, const PatchClashConfig& patch) {
  if (profile && profile->type == ProfileType::custom)
    return profile->overrides.overAppTun(patch.tunOverride, patch.tunOverrideKeys);
  ProfileOverrides o;
  o.dns = patch.dns;
  // DNS keys outside the general set are dropped here, while the TUN keys below are taken over
  // unfiltered.
  for (const auto& k : patch.dnsOverrideKeys)
    if (generalDnsOverrideKeys().contains(k)) o.dnsOverrideKeys.insert(k);
  o.tun = patch.tunOverride;
  o.tunOverrideKeys = patch.tunOverrideKeys;
  return o;
}

ProfileOverrides profileOverrides(sc::Ref ref, std::optional<int64_t> id) {
  const std::optional<Profile> profile = ref.watch(profileProvider(id));
  // The selector compares the resulting overrides, so a patch change that leaves them equal does
  // not rebuild watchers. The profile is captured by value; a changed one reruns this function
  // through the watch above.
  return ref.watch(sc::select(patchClashConfigProvider,
                              [profile](const PatchClashConfig& p) { return overridesInForce(profile, p); }));
}

OrderedMap<QString, int64_t> profileProvidersOf(const QList<Profile>& profiles) {
  OrderedMap<QString, int64_t> out;
  for (const auto& p : profiles) {
    if (p.type == ProfileType::custom) continue;
    const QString label = p.label.trimmed();
    // Labels are compared after trimming: " Home " with id 3 followed by "Home" with id 7 leaves
    // one entry, "Home" to 7.
    out.insert(label.isEmpty() ? p.defaultLabel() : label, p.id);
  }
  return out;
}

OrderedMap<QString, int64_t> profileProviders(sc::Ref ref) { return profileProvidersOf(ref.watch(profilesProvider)); }

SetupRows readSetupRows(db::Database& d, int64_t id, bool custom, std::optional<int64_t> scriptId) {
  SetupRows rows;
  if (custom) {
    rows.rules = d.rulesDao().queryProfileRules(id);
    rows.proxyGroups = d.proxyGroupsDao().query(id);
    rows.clashProviders = d.clashProvidersDao().query();
    rows.appProxies = d.customProxiesDao().query();
    for (const auto& link : d.proxyDialersDao().query(id)) rows.proxyDialers.insert(link.proxyId, link.target);
    return rows;
  }
  rows.addedRules = d.rulesDao().queryAddedRules(id);
  if (scriptId) rows.script = d.scriptsDao().get(*scriptId);
  return rows;
}

QCoro::Task<SetupState> setupState(sc::Ref ref, std::optional<int64_t> id) {
  const std::optional<Profile> profile = ref.watch(profileProvider(id));
  SetupState s;
  s.profileId = id;
  if (profile && profile->lastUpdateDate) s.profileLastUpdateDate = epochMillisFloor(*profile->lastUpdateDate);
  // A missing profile counts as a file profile, so it takes the path of added rules, without a
  // script.
  s.profileType = profile ? profile->type : ProfileType::file;
  s.overrides = ref.watch(profileOverridesProvider(id));
  // Watched ahead of the wait although just a custom profile's snapshot uses it; nothing after
  // co_await touches ref.
  const OrderedMap<QString, int64_t> providers = ref.watch(profileProvidersProvider);
  if (profile) s.exitTargets = profile->exitTargets;
  if (!id) co_return s;
  const bool custom = s.profileType == ProfileType::custom;
  const std::optional<int64_t> scriptId = profile && !custom ? profile->scriptId : std::nullopt;
  db::AppDatabase* database = ref.read(appDatabaseProvider);
  const int64_t key = *id;
  // The lambda captures plain values, not ref or the profile, because it runs in a worker on
  // another connection.
  auto read = database->readApart(
      [key, custom, scriptId](db::Database& d) { return readSetupRows(d, key, custom, scriptId); });
  SetupRows rows = co_await std::move(read);
  if (custom) {
    s.rules = std::move(rows.rules);
    s.proxyGroups = std::move(rows.proxyGroups);
    s.clashProviders = std::move(rows.clashProviders);
    s.appProxies = std::move(rows.appProxies);
    s.proxyDialers = std::move(rows.proxyDialers);
    s.profileProviders = providers;
  } else {
    s.addedRules = std::move(rows.addedRules);
    s.script = std::move(rows.script);
  }
  co_return s;
}

std::optional<Profile> currentProfile(sc::Ref ref) {
  const auto id = ref.watch(currentProfileIdProvider);
  return ref.watch(profileProvider(id));
}

ProfilesState profilesState(sc::Ref ref) {
  return {ref.watch(profilesProvider), ref.watch(currentProfileIdProvider)};
}

}  // namespace ks
