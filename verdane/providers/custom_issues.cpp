/*
 * Checks the parts of a custom profile against each other and collects what does not fit as lists
 * of issues. buildCustomProfileData joins the stored parts into one data record, issuesInputOf
 * adds the rules, dialing proxies, DNS names and NTP name to check, and collectIssues runs the
 * checks over that input. The record should be filled before the first check, because results
 * derived from it are cached with it and shared by its copies.
 */
#include "verdane/providers/custom_issues.h"
#include "verdane/models/config/config_enums.h"
#include "verdane/models/config/references.h"
#include "verdane/providers/custom_graph.h"
#include "verdane/providers/custom_naming.h"

namespace ks {

namespace {
// The memo hands back an untyped pointer, so this slot must stay reserved for the qsizetype that
// groupWorkOf casts it to.
constexpr int kGroupWorkSlot = 2;
}

bool isRuleLineTarget(const CustomProfileData& data, const std::optional<QString>& target) {
  return target && !target->contains(QLatin1Char(',')) && data.isRuleTarget(*target);
}

qsizetype groupWorkOf(const CustomProfileData& data) {
  auto v = detail::memoOf(data, kGroupWorkSlot, [&data] {
    // Two groups, one with three members and one without a member list, give 2 + 3 = 5.
    qsizetype work = data.proxyGroups.size();
    for (const auto& g : data.proxyGroups) work += g.proxies ? g.proxies->size() : 0;
    return std::static_pointer_cast<const void>(std::make_shared<const qsizetype>(work));
  });
  return *std::static_pointer_cast<const qsizetype>(v);
}

QList<CustomIssue> proxyDialerIssues(const CustomProxy& proxy, const std::optional<QString>& dialer,
                                     const CustomProfileData& data) {
  if (!dialer) return {};
  if (!data.isRuleTarget(*dialer)) return {MissingDialerIssue{*dialer}};
  const QString name = definitionText(proxy.definition, "name");
  const QString* own = data.dialers.find(name);
  // The cached loops cover only the links stored in the data, so a dialer that differs from the
  // stored one needs a search of its own.
  const bool loops = own && *own == *dialer ? dialLoopsIn(data)->loopingProxies.contains(name)
                                            : !dialerLoop(*dialer, data.proxyGroups, data.dialers, name).isEmpty();
  if (loops) return {DialerLoopIssue{name, *dialer}};
  return {};
}

// Each check returns at once, so a rule with several problems shows only the first, in the order
// payload, rule sets, sub-rule, target.
QList<CustomIssue> customRuleIssues(const Rule& rule, const CustomProfileData& data) {
  if (const auto error = rule.payloadError()) return {InvalidPayloadIssue{*error}};
  // An absent provider is looked up as an empty name and so takes the same path as an unknown one.
  const QStringList sets =
      rule.ruleAction == RuleAction::RULE_SET ? QStringList{rule.ruleProvider.value_or(QString())} : RuleReferences::ruleSets(rule);
  for (const auto& s : sets)
    if (!data.ruleProviders.contains(s)) return {MissingRuleSetIssue{s}};
  if (rule.ruleAction == RuleAction::SUB_RULE) return {MissingSubRuleIssue{rule.subRule.value_or(QString())}};
  if (isRuleLineTarget(data, rule.ruleTarget)) return {};
  return {MissingTargetIssue{rule.ruleTarget.value_or(QString())}};
}

CustomProfileIssues collectIssues(const CustomIssuesInput& input) {
  const CustomProfileData& data = input.data;
  CustomProfileIssues out;
  for (const auto& g : data.proxyGroups) {
    QList<CustomIssue> issues = proxyGroupIssues(g, data);
    // Only items with issues get an entry, so an id absent from the result has none.
    if (!issues.isEmpty()) out.proxyGroups.insert(g.id, std::move(issues));
  }
  for (const auto& r : input.rules) {
    QList<CustomIssue> issues = customRuleIssues(r, data);
    if (!issues.isEmpty()) out.rules.insert(r.id, std::move(issues));
  }
  for (const auto& p : input.dialed) {
    const QString* dialer = data.dialers.find(definitionText(p.definition, "name"));
    QList<CustomIssue> issues =
        proxyDialerIssues(p, dialer ? std::optional<QString>(*dialer) : std::nullopt, data);
    if (!issues.isEmpty()) out.dialers.insert(p.id, std::move(issues));
  }
  // Unknown DNS proxies are gathered into a single issue, in input order.
  QStringList missingDns;
  for (const auto& n : input.dnsProxies)
    if (!data.isRuleTarget(n)) missingDns << n;
  if (!missingDns.isEmpty()) out.dns << MissingProxiesIssue{missingDns};
  if (input.ntpProxy && !data.isRuleTarget(*input.ntpProxy)) out.ntp << MissingDialerIssue{*input.ntpProxy};
  return out;
}

CustomProfileData buildCustomProfileData(const QList<ProxyGroup>& groups, const QList<CustomProxy>& customProxies,
                                         const OrderedMap<int64_t, QString>& dialerMap,
                                         const OrderedSet<QString>& proxyProviders,
                                         const OrderedSet<QString>& ruleProviders) {
  CustomProfileData d;
  d.proxyGroups = groups;
  d.proxyProviders = proxyProviders;
  d.ruleProviders = ruleProviders;
  d.ruleTargets = RuleTargets::baseTargets();
  for (const auto& g : groups) d.ruleTargets.insert(g.name);
  for (const auto& p : customProxies) {
    const QString name = definitionText(p.definition, "name");
    d.proxies.insert(name);
    // Stored links are keyed by proxy id but the record is keyed by name, so the link of id 7 is
    // filed under the name of proxy 7.
    if (const QString* dialer = dialerMap.find(p.id)) d.dialers.insert(name, *dialer);
  }
  return d;
}

CustomIssuesInput issuesInputOf(const CustomProfileData& data, const QList<CustomProxy>& customProxies,
                                const QList<Rule>& rules, const ProfileOverrides& overrides) {
  CustomIssuesInput in;
  in.data = data;
  in.rules = rules;
  for (const auto& p : customProxies) {
    const QString name = definitionText(p.definition, "name");
    if (data.dialers.contains(name) && data.namedProxies().contains(name)) in.dialed << p;
  }
  // Names are read only from enabled overrides, so a setting left behind in a disabled one raises
  // no issue.
  if (overrides.customDnsEnabled())
    for (const auto& n : ProfileOverridesReferences::dnsProxies(overrides)) in.dnsProxies << n;
  if (overrides.customNtpEnabled()) in.ntpProxy = ProfileOverridesReferences::ntpProxy(overrides);
  return in;
}

}  // namespace ks
