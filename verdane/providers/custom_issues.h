#pragma once
// Validation of a whole custom profile: its groups, rules, dialer links and the proxies that the
// overridden DNS servers and NTP dialer name. Pure functions; the notifier that keeps the result
// per profile lives in custom_data.h.
#include "verdane/models/config/custom_profile.h"
#include "verdane/models/config/custom_proxy.h"
#include "verdane/models/config/profile_overrides.h"

namespace ks {

// Everything one validation reads; plain values, so it can be handed to a background worker.
struct CustomIssuesInput {
  CustomProfileData data;
  QList<CustomProxy> dialed;  // listed by a group of the profile and dialing through something
  QStringList dnsProxies;
  std::optional<QString> ntpProxy;
  QList<Rule> rules;
};

// Profiles whose work estimate (groups, group members and rules) reaches this are validated off
// the UI thread.
inline constexpr qsizetype kBackgroundIssueWork = 2000;

CustomProfileIssues collectIssues(const CustomIssuesInput& input);

// The issues of one custom proxy's dialer link: none, a missing dialer or a dial loop.
QList<CustomIssue> proxyDialerIssues(const CustomProxy& proxy, const std::optional<QString>& dialer,
                                     const CustomProfileData& data);
// The issues of one rule (none or exactly one).
QList<CustomIssue> customRuleIssues(const Rule& rule, const CustomProfileData& data);
// Whether `target` can stand as a rule line's target: a rule target without ",".
bool isRuleLineTarget(const CustomProfileData& data, const std::optional<QString>& target);
// The number of groups plus all their members; computed once per data record.
qsizetype groupWorkOf(const CustomProfileData& data);

// The data of a custom profile assembled from its stored parts; `dialerMap` maps custom-proxy ids
// to dialer names.
CustomProfileData buildCustomProfileData(const QList<ProxyGroup>& groups, const QList<CustomProxy>& customProxies,
                                         const OrderedMap<int64_t, QString>& dialerMap,
                                         const OrderedSet<QString>& proxyProviders,
                                         const OrderedSet<QString>& ruleProviders);

// The input of one validation from the profile's data, custom proxies, rules and overrides.
CustomIssuesInput issuesInputOf(const CustomProfileData& data, const QList<CustomProxy>& customProxies,
                                const QList<Rule>& rules, const ProfileOverrides& overrides);

}  // namespace ks
