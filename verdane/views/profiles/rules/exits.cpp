/*
 * Works out which exits a profile has, where each one leads and what a user may pick for it.
 * `watchOutbounds` gathers the profile's groups and proxies into a `ClashConfig`; `watchFallback`
 * takes that result, so it runs second. Their output feeds the plain functions: `outboundNamesOf`
 * turns the configuration into the name set `exitLookOf` checks a stored target against, and
 * `exitChoicesOf` lists the same outbounds as choices. The plain functions keep no state and touch
 * no provider; only the two watch helpers do.
 */
#include "verdane/views/profiles/rules/exits.h"

#include "verdane/database/build/profile_build.h"
#include "verdane/models/config/config_enums.h"
#include "verdane/models/config/custom_profile.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/list_rules.h"
#include "verdane/providers/lists_custom.h"
#include "verdane/providers/setup_params.h"

namespace ks::views {

QStringList exitNamesOf(const QList<Rule>& own, const QList<Rule>& globals, const QList<int64_t>& disabled,
                        const OrderedMap<QString, QStringList>& moduleExits, bool modulesOnly) {
  OrderedSet<QString> out;
  if (!modulesOnly) {
    // Own rules go in ahead of the global ones because the order of this list decides which exit
    // is seen first.
    QList<Rule> taken = own;
    for (const Rule& r : globals)
      if (!disabled.contains(r.id)) taken << r;
    for (const QString& name : customExitsOf(taken)) out.insert(name);
  }
  for (const auto& [name, modules] : moduleExits) out.insert(name);
  return QStringList(out.begin(), out.end());
}

OrderedSet<QString> outboundNamesOf(const ClashConfig& config) {
  OrderedSet<QString> out;
  for (const ProxyGroup& g : config.proxyGroups) out.insert(g.name);
  for (const Proxy& p : config.proxies) out.insert(p.name);
  return out;
}

ExitLook exitLookOf(const QString& exit, const std::optional<QString>& target, const std::optional<OrderedSet<QString>>& names,
                    const std::optional<QString>& profileFallback) {
  ExitLook look;
  // An empty set is not the same as none: with it, a target outside the built-in ones does count
  // as invalid.
  if (!names) return look;  // loading outbounds never mark a target invalid
  look.invalid = target && !RuleTargets::ruleTargets().contains(*target) && !names->contains(*target);
  if (target && !look.invalid) return look;
  // An outbound named like the exit itself wins over the profile's fallback. With names {A, B},
  // exit A and fallback B, an unmapped A goes to A, while an exit C goes to B. If neither is
  // offered, `fallback` stays none.
  if (names->contains(exit)) look.fallback = exit;
  else if (profileFallback && (RuleTargets::ruleTargets().contains(*profileFallback) || names->contains(*profileFallback)))
    look.fallback = profileFallback;
  return look;
}

ExitChoices exitChoicesOf(const QString& exit, const ClashConfig& outbounds, const std::optional<QString>& profileFallback) {
  ExitChoices out;
  const OrderedSet<QString> names = outboundNamesOf(outbounds);
  out.byDefault.description = names.contains(exit) ? std::optional<QString>(exit) : profileFallback;
  // Filled before the built-in targets are listed, since a built-in whose name a group carries is
  // left out there.
  OrderedSet<QString> groupNames;
  for (const ProxyGroup& g : outbounds.proxyGroups) {
    groupNames.insert(g.name);
    out.groups.push_back({g.name, enumName(g.type)});
  }
  for (const QString& n : RuleTargets::ruleTargetNames())
    if (!groupNames.contains(n)) out.basic.push_back({n, std::nullopt});
  for (const Proxy& p : outbounds.proxies) out.proxies.push_back({p.name, p.type});
  return out;
}

OrderedMap<QString, QString> exitTargetsWith(OrderedMap<QString, QString> targets, const QString& exit, const QString& picked) {
  // Dropping the old entry first serves both cases: from {A: X}, picking Y gives {A: Y} and
  // picking "" gives {}.
  targets.remove(exit);
  if (!picked.isEmpty()) targets.insert(exit, picked);
  return targets;
}

ClashConfig customOutboundsOf(const QList<ProxyGroup>& groups, const QList<CustomProxy>& proxies, const QList<Rule>& rules) {
  ClashConfig config;
  config.proxyGroups = groups;
  // `watchFallback` reads the MATCH target from these rules.
  config.rules = rules;
  for (const CustomProxy& p : proxies) {
    const Json& d = p.definition;
    // The order of the tests matters: a key may be read from a const object only once it is known
    // to exist.
    if (!d.is_object() || !d.contains("name") || !d.contains("type") || !d["name"].is_string() || !d["type"].is_string())
      continue;
    Proxy out;
    out.name = toQ(d["name"].get<std::string>());
    out.type = toQ(d["type"].get<std::string>());
    config.proxies << out;
  }
  return config;
}

WatchedOutbounds watchOutbounds(tk::WatchRef& ref, int64_t profileId) {
  WatchedOutbounds out;
  const std::optional<Profile> profile = ref.watch(profileProvider(profileId));
  if (profile && profile->type == ProfileType::custom) {
    const auto& groups = ref.watch(proxyGroupsProvider(profileId));
    const auto& proxies = ref.watch(customProxiesProvider);
    const auto& rules = ref.watch(profileRulesProvider(profileId));
    // All three are watched before this early return, so a change in any one rebuilds the caller
    // even while another still loads.
    if (!groups.hasValue() || !proxies.hasValue() || !rules.hasValue()) {
      out.loading = true;
      return out;
    }
    out.config = customOutboundsOf(*groups.valueOrNone(), *proxies.valueOrNone(), *rules.valueOrNone());
    return out;
  }
  // Set before the script's result is known, so it also holds while the script loads, after it
  // failed and when the stored configuration is used below.
  out.runsScript = profile && profile->scriptId.has_value();
  if (out.runsScript) {
    const auto& script = ref.watch(scriptOutboundsProvider(profileId));
    if (script.hasError()) {
      try {
        std::rethrow_exception(script.error());
      } catch (const std::exception& e) {
        out.scriptError = errorText(e);
      } catch (...) {
        out.scriptError = QStringLiteral("unknown error");
      }
      // Leaves `config` none with `loading` false; `scriptError` tells this apart from loading.
      return out;
    }
    if (!script.isData()) {
      out.loading = true;
      return out;
    }
    // The loaded value is itself optional: a script result without a configuration falls through
    // to the profile's own one.
    if (*script.valueOrNone()) {
      out.config = **script.valueOrNone();
      return out;
    }
  }
  const auto& config = ref.watch(clashConfigProvider(profileId));
  // A failed read ends with no configuration and `loading` false, so the caller does not wait for
  // it.
  if (config.isData()) out.config = *config.valueOrNone();
  else out.loading = !config.hasError();
  return out;
}

std::optional<QString> watchFallback(tk::WatchRef& ref, int64_t profileId, const WatchedOutbounds& outbounds) {
  const std::optional<Profile> profile = ref.watch(profileProvider(profileId));
  if (profile && profile->type == ProfileType::custom) return outbounds.config ? build::matchTargetOf(outbounds.config->rules) : std::nullopt;
  const auto& target = ref.watch(profileMatchTargetProvider(profileId));
  return target.isData() ? *target.valueOrNone() : std::nullopt;
}

}  // namespace ks::views
