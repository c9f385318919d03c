#pragma once
// Dialers, the gathered data of a custom profile, and what its validation found.
#include "proxy_group.h"
#include "rule.h"
#include <memory>
#include <mutex>
#include <variant>

namespace ks {

struct ProxyDialer {
  int64_t profileId = 0;
  int64_t proxyId = 0;
  QString target;
  KS_RECORD(ProxyDialer, KS_F(profileId), KS_F(proxyId), KS_F(target))
};

// The validation issue kinds of custom profiles.
struct EmptyNameIssue {
  KS_RECORD_EMPTY_NAMED(EmptyNameIssue, "CustomIssue.emptyName")
};
struct InvalidEmptyFallbackIssue {
  QString name;
  KS_RECORD_NAMED(InvalidEmptyFallbackIssue, "CustomIssue.invalidEmptyFallback", KS_F(name))
};
struct DialerLoopIssue {
  QString proxy;   // whose dialer chain loops
  QString target;  // its dialer
  KS_RECORD_NAMED(DialerLoopIssue, "CustomIssue.dialerLoop", KS_F(proxy), KS_F(target))
};
struct MissingDialerIssue {
  QString name;
  KS_RECORD_NAMED(MissingDialerIssue, "CustomIssue.missingDialer", KS_F(name))
};
struct MissingTargetIssue {
  QString name;
  KS_RECORD_NAMED(MissingTargetIssue, "CustomIssue.missingTarget", KS_F(name))
};
struct MissingSubRuleIssue {
  QString name;
  KS_RECORD_NAMED(MissingSubRuleIssue, "CustomIssue.missingSubRule", KS_F(name))
};
struct MissingRuleSetIssue {
  QString name;
  KS_RECORD_NAMED(MissingRuleSetIssue, "CustomIssue.missingRuleSet", KS_F(name))
};
struct InvalidPayloadIssue {
  RulePayloadError error = RulePayloadError::network;
  KS_RECORD_NAMED(InvalidPayloadIssue, "CustomIssue.invalidPayload", KS_F(error))
};
// A filter field (by its label) holds a pattern the core cannot use; the core's message.
struct InvalidFilterIssue {
  QString name;
  QString message;
  KS_RECORD_NAMED(InvalidFilterIssue, "CustomIssue.invalidFilter", KS_F(name), KS_F(message))
};
struct GroupLoopIssue {
  QStringList names;
  KS_RECORD_NAMED(GroupLoopIssue, "CustomIssue.groupLoop", KS_F(names))
};
struct NoProxySourceIssue {
  KS_RECORD_EMPTY_NAMED(NoProxySourceIssue, "CustomIssue.noProxySource")
};
struct MissingProvidersIssue {
  QStringList names;
  KS_RECORD_NAMED(MissingProvidersIssue, "CustomIssue.missingProviders", KS_F(names))
};
struct MissingProxiesIssue {
  QStringList names;
  KS_RECORD_NAMED(MissingProxiesIssue, "CustomIssue.missingProxies", KS_F(names))
};
struct CoreRejectedIssue {
  QString message;
  KS_RECORD_NAMED(CoreRejectedIssue, "CustomIssue.coreRejected", KS_F(message))
};
struct DuplicateNameIssue {
  QString name;
  KS_RECORD_NAMED(DuplicateNameIssue, "CustomIssue.duplicateName", KS_F(name))
};
struct ReservedNameIssue {
  QString name;
  KS_RECORD_NAMED(ReservedNameIssue, "CustomIssue.reservedName", KS_F(name))
};

using CustomIssue =
    std::variant<DialerLoopIssue, MissingDialerIssue, MissingTargetIssue, MissingSubRuleIssue, MissingRuleSetIssue,
                 InvalidPayloadIssue, InvalidFilterIssue, InvalidEmptyFallbackIssue, GroupLoopIssue,
                 NoProxySourceIssue, MissingProvidersIssue, MissingProxiesIssue, CoreRejectedIssue, DuplicateNameIssue,
                 ReservedNameIssue, EmptyNameIssue>;

struct CustomProfileData {
  QList<ProxyGroup> proxyGroups;
  OrderedSet<QString> proxyProviders;
  OrderedSet<QString> ruleProviders;
  OrderedSet<QString> ruleTargets;
  OrderedSet<QString> proxies;
  OrderedMap<QString, QString> dialers;
  KS_RECORD(CustomProfileData, KS_F(proxyGroups), KS_F(proxyProviders), KS_F(ruleProviders), KS_F(ruleTargets),
            KS_F(proxies), KS_F(dialers))

  // The custom proxies that the groups use as members, in order of first appearance;
  // computed once per record (copies share it).
  const OrderedSet<QString>& namedProxies() const;
  bool isRuleTarget(const QString& name) const;

  struct Memo {
    std::once_flag once;
    OrderedSet<QString> named;
  };
  std::shared_ptr<Memo> memo_ = std::make_shared<Memo>();
};

struct CustomProfileIssues {
  OrderedMap<int64_t, QList<CustomIssue>> proxyGroups;
  OrderedMap<int64_t, QList<CustomIssue>> rules;
  OrderedMap<int64_t, QList<CustomIssue>> dialers;
  QList<CustomIssue> dns;
  QList<CustomIssue> ntp;
  KS_RECORD(CustomProfileIssues, KS_F(proxyGroups).noJson(), KS_F(rules).noJson(), KS_F(dialers).noJson(),
            KS_F(dns).noJson(), KS_F(ntp).noJson())
  // Computed, never stored: no JSON form.
  static CustomProfileIssues ksReadJson(const Json&) { return {}; }
  Json ksWriteJson() const { return Json::object(); }
};

// The targets of rules marked as custom exits, each once, in order.
OrderedSet<QString> customExitsOf(const QList<Rule>& rules);

// The empty-fallback check of a group against the profile's data; none when it is fine.
std::optional<InvalidEmptyFallbackIssue> emptyFallbackIssueOf(const ProxyGroup& group, const CustomProfileData& data);

// Dialer chains (custom proxy name to dialer target) that lead back to where they started.
// Returns the chain from `start` back to it, or empty when the chain ends elsewhere.
QStringList dialerLoopOf(const QString& start, const OrderedMap<QString, QString>& dialers);

}  // namespace ks
