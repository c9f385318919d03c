#pragma once
// The read-only view of one custom profile assembled from its stored parts, the validity answers
// the editors' pickers ask, the per-profile issue notifier, and the editor-scoped notifiers through
// which an editor page shares the item under edit with its sub-views.
#include "platform/state/container.h"
#include "verdane/models/config/custom_profile.h"
#include "verdane/models/config/custom_proxy.h"
#include "verdane/providers/checks_latest.h"
#include "verdane/providers/custom_issues.h"

namespace ks {

// None while the groups, the custom proxies or the dialer map have no value yet, or the rule
// providers hold none.
std::optional<CustomProfileData> customProfileData(sc::Ref ref, int64_t profileId);
inline constexpr sc::ProviderFamily<std::optional<CustomProfileData>, int64_t> customProfileDataProvider{
    "customProfileDataProvider", sc::autoDispose, &customProfileData};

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

}  // namespace ks
