#pragma once
// The read-only view of one custom profile assembled from its stored parts, the validity answers
// the editors' pickers ask, the per-profile issue notifier, and the editor-scoped notifiers through
// which an editor page shares the item under edit with its sub-views.
#include "platform/state/container.h"
#include "verdane/models/config/custom_profile.h"
#include "verdane/models/config/custom_proxy.h"
#include "verdane/models/config/proxy_provider.h"
#include "verdane/models/config/rule.h"
#include "verdane/models/app/stored_items.h"
#include "verdane/providers/checks_latest.h"
#include "verdane/providers/custom_issues.h"

namespace ks {

// None while the groups, the custom proxies or the dialer map have no value yet, or the rule
// providers hold none.
std::optional<CustomProfileData> customProfileData(sc::Ref ref, int64_t profileId);
inline constexpr sc::ProviderFamily<std::optional<CustomProfileData>, int64_t> customProfileDataProvider{
    "customProfileDataProvider", sc::autoDispose, &customProfileData};

// The names the app offers as providers: proxy, the labels of the other profiles; rule, the labels
// of the stored rule providers (the last known list while it reloads).
OrderedSet<QString> appProviderNames(sc::Ref ref, ProviderKind kind);
inline constexpr sc::ProviderFamily<OrderedSet<QString>, ProviderKind> appProviderNamesProvider{
    "appProviderNamesProvider", sc::autoDispose, &appProviderNames};

// The provider names a custom profile uses: proxy, those in its groups' use lists; rule, the rule
// sets its rules name, then those its overrides name; each once, in first-seen order.
struct ReferencedProviders {
  QStringList proxy;
  QStringList rule;
  KS_RECORD(ReferencedProviders, KS_F(proxy), KS_F(rule))
};
ReferencedProviders customReferencedProviders(sc::Ref ref, int64_t profileId);
inline constexpr sc::ProviderFamily<ReferencedProviders, int64_t> customReferencedProvidersProvider{
    "customReferencedProvidersProvider", sc::autoDispose, &customReferencedProviders};

// Custom proxy id to its issues (name clashes with proxies and groups, the core's rejection);
// proxies without issues are absent.
OrderedMap<int64_t, QList<CustomIssue>> customProxyListIssues(sc::Ref ref);
inline constexpr sc::Provider<OrderedMap<int64_t, QList<CustomIssue>>> customProxyListIssuesProvider{
    "customProxyListIssuesProvider", sc::autoDispose, &customProxyListIssues};

// A profile and a target or provider name to check against its data.
struct CustomNameKey {
  int64_t profileId = 0;
  std::optional<QString> name;
  KS_RECORD(CustomNameKey, KS_F(profileId), KS_F(name))
};
// Each answers true while the data is not loaded, so nothing is marked invalid too early.
bool customProfileTargetIsValid(sc::Ref ref, CustomNameKey key);
bool customProfileProxyProviderIsValid(sc::Ref ref, CustomNameKey key);
bool customProfileRuleProviderIsValid(sc::Ref ref, CustomNameKey key);
inline constexpr sc::ProviderFamily<bool, CustomNameKey> customProfileTargetIsValidProvider{
    "customProfileTargetIsValidProvider", sc::autoDispose, &customProfileTargetIsValid};
inline constexpr sc::ProviderFamily<bool, CustomNameKey> customProfileProxyProviderIsValidProvider{
    "customProfileProxyProviderIsValidProvider", sc::autoDispose, &customProfileProxyProviderIsValid};
inline constexpr sc::ProviderFamily<bool, CustomNameKey> customProfileRuleProviderIsValidProvider{
    "customProfileRuleProviderIsValidProvider", sc::autoDispose, &customProfileRuleProviderIsValid};

// The issues of one custom profile: computed at once for a small profile, in a background worker
// for a large one (the previous result stays meanwhile). Owns its background computation.
class CustomProfileIssuesState final : public sc::Notifier<CustomProfileIssues> {
 public:
  CustomProfileIssues build(sc::Ref ref) override;

 private:
  std::shared_ptr<LatestCompute<CustomIssuesInput, CustomProfileIssues>> check_;
};
inline constexpr sc::NotifierFamily<CustomProfileIssuesState, int64_t> customProfileIssuesProvider{
    "customProfileIssuesProvider", sc::autoDispose};

// The item under edit; an editor page overrides the build in its own scope.
class ProxyGroupProvider final : public sc::Notifier<ProxyGroup> {
 public:
  ProxyGroup build(sc::Ref) override { return {}; }
};
class CustomProxyProvider final : public sc::Notifier<CustomProxy> {
 public:
  CustomProxy build(sc::Ref) override { return {}; }
};
inline constexpr auto proxyGroupProvider = sc::scopedNotifier<ProxyGroupProvider>("proxyGroupProvider");
inline constexpr auto customProxyProvider = sc::scopedNotifier<CustomProxyProvider>("customProxyProvider");
class ProxyProviderOptionsProvider final : public sc::Notifier<ProxyProviderOptions> {
 public:
  ProxyProviderOptions build(sc::Ref) override { return {}; }
};
class RuleProvider final : public sc::Notifier<Rule> {
 public:
  Rule build(sc::Ref) override { return {}; }
};
inline constexpr auto proxyProviderOptionsProvider =
    sc::scopedNotifier<ProxyProviderOptionsProvider>("proxyProviderOptionsProvider");
inline constexpr auto ruleProvider = sc::scopedNotifier<RuleProvider>("ruleProvider");

}  // namespace ks
