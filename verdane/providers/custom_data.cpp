#include "verdane/providers/custom_data.h"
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
  const auto proxyProviders = ref.watch(profileProvidersProvider);
  if (!groups.value || !proxies.value || !dialers.value || !rules.value) return std::nullopt;
  OrderedSet<QString> proxyNames, ruleNames;
  for (const auto& [name, id] : proxyProviders) proxyNames.insert(name);
  for (const auto& p : *rules.value) ruleNames.insert(p.label);
  return buildCustomProfileData(*groups.value, *proxies.value, *dialers.value, proxyNames, ruleNames);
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
  std::weak_ptr<sc::NotifierCore<CustomProfileIssues>> weak = weak_from_this();
  check_ = std::make_shared<LatestCompute<CustomIssuesInput, CustomProfileIssues>>(
      &collectIssuesOf, [weak](CustomProfileIssues issues) {
        if (auto self = weak.lock(); self && self->mounted()) self->setState(std::move(issues));
      });
  // A rebuild or disposal drops the pending input and a running computation's result.
  std::weak_ptr<LatestCompute<CustomIssuesInput, CustomProfileIssues>> check = check_;
  ref.onDispose([check] {
    if (auto c = check.lock()) c->cancel();
  });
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
