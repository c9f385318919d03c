#include "verdane/providers/custom_data.h"
#include "verdane/models/config/references.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/custom_naming.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/lists_custom.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/setup_inputs.h"

namespace ks {

namespace {
template <class T>
auto lastKnown() {
  return [](const sc::AsyncValue<T>& v) { return sc::SelectValue<std::optional<T>>{v.valueOrNone()}; };
}
CustomProfileIssues collectIssuesOf(CustomIssuesInput input) { return collectIssues(input); }
}  // namespace

std::optional<CustomProfileData> customProfileData(sc::Ref ref, int64_t profileId) {
  const auto groups = ref.watch(sc::select(proxyGroupsProvider(profileId), lastKnown<QList<ProxyGroup>>()));
  const auto proxies = ref.watch(sc::select(customProxiesProvider, lastKnown<QList<CustomProxy>>()));
  const auto dialers = ref.watch(sc::select(proxyDialersProvider(profileId), lastKnown<OrderedMap<int64_t, QString>>()));
  const auto rules = ref.watch(sc::select(clashProvidersProvider, lastKnown<QList<ClashProvider>>()));
  if (!groups.value || !proxies.value || !dialers.value || !rules.value) return std::nullopt;
  const OrderedSet<QString> proxyNames = ref.watch(appProviderNamesProvider(ProviderKind::proxy));
  const OrderedSet<QString> ruleNames = ref.watch(appProviderNamesProvider(ProviderKind::rule));
  return buildCustomProfileData(*groups.value, *proxies.value, *dialers.value, proxyNames, ruleNames);
}

OrderedSet<QString> appProviderNames(sc::Ref ref, ProviderKind kind) {
  OrderedSet<QString> names;
  if (kind == ProviderKind::proxy) {
    for (const auto& [name, id] : ref.watch(profileProvidersProvider)) names.insert(name);
    return names;
  }
  const auto rules = ref.watch(sc::select(clashProvidersProvider, lastKnown<QList<ClashProvider>>()));
  if (rules.value)
    for (const auto& p : *rules.value) names.insert(p.label);
  return names;
}

ReferencedProviders customReferencedProviders(sc::Ref ref, int64_t profileId) {
  const auto groups = ref.watch(sc::select(proxyGroupsProvider(profileId), lastKnown<QList<ProxyGroup>>()));
  const auto rules = ref.watch(sc::select(profileRulesProvider(profileId), lastKnown<QList<Rule>>()));
  const auto overrideSets = ref.watch(sc::select(profileProvider(profileId), [](const std::optional<Profile>& p) {
    QStringList sets;
    if (p)
      for (const auto& name : ProfileOverridesReferences::ruleSets(p->overrides)) sets << name;
    return sc::SelectValue<QStringList>{sets};
  }));
  ReferencedProviders out;
  OrderedSet<QString> proxy, rule;
  if (groups.value)
    for (const auto& g : *groups.value)
      if (g.use)
        for (const auto& name : *g.use) proxy.insert(name);
  if (rules.value)
    for (const auto& r : *rules.value)
      for (const auto& name : RuleReferences::ruleSets(r)) rule.insert(name);
  for (const auto& name : overrideSets.value) rule.insert(name);
  for (const auto& name : proxy) out.proxy << name;
  for (const auto& name : rule) out.rule << name;
  return out;
}

OrderedMap<int64_t, QList<CustomIssue>> customProxyListIssues(sc::Ref ref) {
  const auto proxies = ref.watch(sc::select(customProxiesProvider, lastKnown<QList<CustomProxy>>()));
  const auto errors = ref.watch(sc::select(customProxyCoreErrorsProvider, lastKnown<OrderedMap<int64_t, QString>>()));
  const auto groups = ref.watch(sc::select(customGroupNamesProvider, lastKnown<OrderedSet<QString>>()));
  OrderedMap<int64_t, QList<CustomIssue>> out;
  if (!proxies.value) return out;
  QSet<QString> groupNames;
  if (groups.value)
    for (const auto& g : *groups.value) groupNames.insert(g);
  QHash<QString, QList<CustomProxy>> byName;
  for (const auto& p : *proxies.value) byName[definitionText(p.definition, "name")] << p;
  for (const auto& p : *proxies.value) {
    std::optional<QString> coreError;
    if (errors.value)
      if (const QString* e = errors.value->find(p.id)) coreError = *e;
    QList<CustomIssue> issues = customProxyIssues(p, groupNames, byName.value(definitionText(p.definition, "name")), coreError);
    if (!issues.isEmpty()) out.insert(p.id, std::move(issues));
  }
  return out;
}

namespace {
template <class F>
bool validIn(sc::Ref ref, const CustomNameKey& key, F test) {
  return ref.watch(sc::select(customProfileDataProvider(key.profileId),
                              [key, test](const std::optional<CustomProfileData>& d) { return !d || test(*d, key.name); }));
}
}  // namespace

bool customProfileTargetIsValid(sc::Ref ref, CustomNameKey key) {
  return validIn(ref, key, [](const CustomProfileData& d, const std::optional<QString>& n) { return isRuleLineTarget(d, n); });
}
bool customProfileProxyProviderIsValid(sc::Ref ref, CustomNameKey key) {
  return validIn(ref, key, [](const CustomProfileData& d, const std::optional<QString>& n) {
    return n && d.proxyProviders.contains(*n);
  });
}
bool customProfileRuleProviderIsValid(sc::Ref ref, CustomNameKey key) {
  return validIn(ref, key, [](const CustomProfileData& d, const std::optional<QString>& n) {
    return n && d.ruleProviders.contains(*n);
  });
}

CustomProfileIssues CustomProfileIssuesState::build(sc::Ref ref) {
  const auto id = ref.argument<int64_t>();
  check_ = latestComputeOf(*this, ref, &collectIssuesOf);
  const auto data = ref.watch(customProfileDataProvider(id));
  const auto proxies = ref.watch(sc::select(customProxiesProvider, lastKnown<QList<CustomProxy>>()));
  const auto rules = ref.watch(sc::select(profileRulesProvider(id), lastKnown<QList<Rule>>()));
  const auto overrides = ref.watch(sc::select(profileProvider(id), [](const std::optional<Profile>& p) {
    return p ? p->overrides : ProfileOverrides{};
  }));
  if (!data) return {};
  const QList<Rule> ruleList = rules.value.value_or(QList<Rule>{});
  CustomIssuesInput input = issuesInputOf(*data, proxies.value.value_or(QList<CustomProxy>{}), ruleList, overrides);
  if (groupWorkOf(*data) + ruleList.size() < kBackgroundIssueWork) return collectIssues(input);
  check_->run(std::move(input));
  return stateBefore().value_or(CustomProfileIssues{});
}

}  // namespace ks
