#pragma once
// The database-backed lists a custom profile is built from: its proxy groups, dialers, rules and
// switched-off global rules, the app-wide custom proxies and global rules. Each shows a change at
// once and writes it in the background; a renamed group or custom proxy is followed through
// groups, rules, dialers and profiles in the same transaction as its own row.
#include "verdane/models/config/custom_profile.h"
#include "verdane/models/config/custom_proxy.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/list_rules.h"

namespace ks {

// Renames `previous` to `name` in one profile's stored groups, rules and dialers (inside the
// caller's transaction) and returns the edit of the profile record (overrides and picks); none
// for a proxy rename in a profile where a group bears either name.
std::optional<ProfileEdit> renameProxyIn(db::Database& d, int64_t profileId, const QString& name,
                                         const QString& previous, bool group = false);

// The proxy groups of one profile in order-key order; the family key is the profile id.
class ProxyGroups final : public OptimisticNotifier<QList<ProxyGroup>> {
 public:
  QCoro::Task<QList<ProxyGroup>> build(sc::Ref ref) override;
  int64_t profileId() const { return ref().argument<int64_t>(); }
  // Stores one group; false (nothing changes) when another group has its name.
  bool put(const ProxyGroup& group);
  // Replaces all groups of the profile by the list, in its order.
  void setAll(const QList<ProxyGroup>& groups);
  // Moves one group; when no key fits between its new neighbours nothing changes and the
  // failure shows as a failed write.
  void order(qsizetype from, qsizetype to);
  // Inserts each new group right after the group whose id is its key.
  void insertAfterEach(const OrderedMap<int64_t, ProxyGroup>& anchored);
  void delAll(const QList<int64_t>& ids);
};
inline constexpr sc::AsyncNotifierFamily<ProxyGroups, int64_t> proxyGroupsProvider{"proxyGroupsProvider",
                                                                                   sc::autoDispose};

// The custom proxies shared by every custom profile, in order-key order.
class CustomProxies : public OptimisticNotifier<QList<CustomProxy>> {
 public:
  QCoro::Task<QList<CustomProxy>> build(sc::Ref ref) override;
  // Replaces the proxy with the same id or appends it; a new name follows into every custom
  // profile that has no group of the old or the new name.
  void put(const CustomProxy& proxy);
  void putAll(const QList<CustomProxy>& proxies);
  // Moves one proxy; as for the groups, a key that cannot be made changes nothing and is reported.
  void order(qsizetype from, qsizetype to);
  void delAll(const QList<int64_t>& ids);
  void setAll(const QList<CustomProxy>& proxies);
};
inline constexpr sc::AsyncNotifierProvider<CustomProxies> customProxiesProvider{"customProxiesProvider",
                                                                               sc::autoDispose};

// Custom-proxy id to the name it dials through, for one profile.
class ProxyDialers final : public OptimisticNotifier<OrderedMap<int64_t, QString>> {
 public:
  QCoro::Task<OrderedMap<int64_t, QString>> build(sc::Ref ref) override;
  int64_t profileId() const { return ref().argument<int64_t>(); }
  void setAll(const OrderedMap<int64_t, QString>& dialers);
  // Sets one custom proxy's dialer, or with none removes it; only that row is written.
  void set(int64_t proxyId, const std::optional<QString>& target);
};
inline constexpr sc::AsyncNotifierFamily<ProxyDialers, int64_t> proxyDialersProvider{"proxyDialersProvider",
                                                                                     sc::autoDispose};

// The global rules one profile switches off.
class ProfileDisabledRuleIds final : public OptimisticNotifier<QList<int64_t>> {
 public:
  QCoro::Task<QList<int64_t>> build(sc::Ref ref) override;
  int64_t profileId() const { return ref().argument<int64_t>(); }
  void put(int64_t ruleId);
  void del(int64_t ruleId);
};
inline constexpr sc::AsyncNotifierFamily<ProfileDisabledRuleIds, int64_t> profileDisabledRuleIdsProvider{
    "profileDisabledRuleIdsProvider", sc::autoDispose};

// How many proxy groups a profile stores, again after each change of the table.
rt::Stream<int64_t> profileGroupsCount(sc::Ref ref, int64_t profileId);
inline constexpr sc::StreamFamily<int64_t, int64_t> profileGroupsCountProvider{"profileGroupsCountProvider",
                                                                               sc::autoDispose, &profileGroupsCount};

}  // namespace ks
