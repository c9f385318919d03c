#pragma once
// Textual references between configuration items: collecting the names in use and renaming
// them through one old-to-new name map.
#include "profile_overrides.h"
#include "proxy_group.h"
#include "rule.h"

namespace ks {

using RenameMap = OrderedMap<QString, QString>;

namespace References {
// The names of a "rule-set:" list (policy keys end at the end without a ","-list, else at ":").
QStringList ruleSetNames(const QString& text, bool policyKey);
QString renamedRuleSetsIn(const QString& text, const RenameMap& renames, bool policyKey);
QString renamedRuleText(const QString& text, const RenameMap& renames);
// Proxies one DNS server entry routes through (0, 1 or 2 names).
QStringList dnsServerProxies(const QString& entry);
QString renamedDnsServer(const QString& entry, const RenameMap& renames);
QString renamedPolicyServers(const QString& value, const RenameMap& renames);
}  // namespace References

namespace RuleReferences {
QStringList ruleSets(const Rule& rule);
Rule renamedRuleSets(const Rule& rule, const RenameMap& renames);
}  // namespace RuleReferences

namespace ProfileOverridesReferences {
OrderedSet<QString> ruleSets(const ProfileOverrides& o);
OrderedSet<QString> dnsProxies(const ProfileOverrides& o);
std::optional<QString> ntpProxy(const ProfileOverrides& o);
// Policy keys that rename onto each other keep the later servers at the first key's place.
ProfileOverrides renamedRuleSets(const ProfileOverrides& o, const RenameMap& renames);
ProfileOverrides renamedProxies(const ProfileOverrides& o, const RenameMap& renames);
// Providers renamed onto one name keep the later options at the first one's place.
ProfileOverrides renamedProxyProviders(const ProfileOverrides& o, const RenameMap& renames);
}  // namespace ProfileOverridesReferences

namespace ProxyGroupReferences {
ProxyGroup renamedProxies(const ProxyGroup& g, const RenameMap& renames);
}

// The subset of `names` (in their order) that a custom profile uses.
QStringList proxyNamesInUse(const QStringList& names, const QStringList& dialerTargets, const QList<ProxyGroup>& groups,
                            const ProfileOverrides& overrides, const QStringList& ruleTargets);

namespace ProfileReferences {
// Renames the picks of a profile. A pick whose group lands on an earlier one replaces that
// pick's member at its place. `P` has selectedMap, currentGroupName and unfoldSet.
template <class P>
P renamedPicks(const P& profile, const RenameMap& renames, bool renameGroups,
               const OrderedMap<QString, QStringList>& membersByGroup) {
  OrderedMap<QString, QString> selected;
  for (const auto& [group, pick] : profile.selectedMap) {
    QString key = group;
    if (renameGroups)
      if (const QString* r = renames.find(group)) key = *r;
    QString member = pick;
    const QStringList* members = membersByGroup.find(group);
    if (members && members->contains(pick))
      if (const QString* r = renames.find(pick)) member = *r;
    selected.insert(key, member);
  }
  P out = profile;
  out.selectedMap = selected;
  if (renameGroups && out.currentGroupName)
    if (const QString* r = renames.find(*out.currentGroupName)) out.currentGroupName = *r;
  if (renameGroups) {
    OrderedSet<QString> unfold;
    for (const auto& n : profile.unfoldSet) {
      const QString* r = renames.find(n);
      unfold.insert(r ? *r : n);
    }
    out.unfoldSet = unfold;
  }
  return out;
}
}  // namespace ProfileReferences

}  // namespace ks
