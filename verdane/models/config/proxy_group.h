#pragma once
// Proxy groups of custom profiles, their engine entries and quick-edit YAML, and group members
// as the engine reports them.
#include "codecs.h"
#include "config_enums.h"
#include "platform/base/record.h"
#include <functional>

namespace ks {

namespace group_codec {
std::optional<OrderedMap<QString, int64_t>> readUsePosition(const Json& j);
Json writeUsePosition(const std::optional<OrderedMap<QString, int64_t>>& m);
}  // namespace group_codec

struct ProxyGroup {
  std::optional<int64_t> profileId;
  int64_t id = 0;
  QString name;
  GroupType type = GroupType::Selector;
  std::optional<QStringList> proxies;
  std::optional<QStringList> use;
  std::optional<OrderedMap<QString, int64_t>> usePosition;
  std::optional<int64_t> interval;
  std::optional<bool> lazy;
  std::optional<bool> disableUDP;
  std::optional<QString> url;
  std::optional<int64_t> timeout;
  std::optional<int64_t> maxFailedTimes;
  std::optional<QString> filter;
  std::optional<QString> excludeFilter;
  std::optional<QString> excludeType;
  std::optional<QString> expectedStatus;
  std::optional<int64_t> tolerance;
  std::optional<LoadBalanceStrategy> strategy;
  std::optional<QString> hashKey;
  std::optional<QString> defaultSelected;
  std::optional<QString> emptyFallback;
  std::optional<bool> includeAllProxies;
  std::optional<bool> includeAllProviders;
  std::optional<bool> hidden;
  std::optional<QString> icon;
  std::optional<QString> order;
  std::optional<QStringList> memberLayout;

  KS_RECORD(ProxyGroup, KS_F(profileId).codec(&codec::optTruncInt, &codec::writeOptInt),
            KS_F(id).codec(&codec::truncInt, &codec::writeInt), KS_F(name), KS_F(type), KS_F(proxies), KS_F(use),
            KS_F(usePosition).key("use-position").codec(&group_codec::readUsePosition, &group_codec::writeUsePosition),
            KS_F(interval).codec(&codec::optTruncInt, &codec::writeOptInt), KS_F(lazy), KS_F(disableUDP).key("disable-udp"),
            KS_F(url), KS_F(timeout).codec(&codec::optTruncInt, &codec::writeOptInt),
            KS_F(maxFailedTimes).key("max-failed-times").codec(&codec::optTruncInt, &codec::writeOptInt),
            KS_F(filter), KS_F(excludeFilter).key("exclude-filter"), KS_F(excludeType).key("exclude-type"),
            KS_F(expectedStatus).key("expected-status"),
            KS_F(tolerance).codec(&codec::optTruncInt, &codec::writeOptInt), KS_F(strategy),
            KS_F(hashKey).key("hash-key"), KS_F(defaultSelected).key("default-selected"),
            KS_F(emptyFallback).key("empty-fallback"), KS_F(includeAllProxies).key("include-all-proxies"),
            KS_F(includeAllProviders).key("include-all-providers"), KS_F(hidden), KS_F(icon), KS_F(order),
            KS_F(memberLayout))

  // "name" and "type" required; a missing id gets a new one; "include-all" sets both flags.
  static ProxyGroup ksReadJson(const Json& j);

  // The group's entry in the engine's group list.
  Json definition() const;
  QString definitionYaml() const;
  // The record an edited YAML text describes, merged with this one. Throws FormatError
  // ("Not a proxy group mapping"), YamlSyntaxError or the reader's errors.
  ProxyGroup withDefinitionYaml(const QString& text) const;
  std::optional<OrderedMap<QString, int64_t>> effectiveUsePosition() const;
};

// A "use-position" value from foreign or edited data; renames map old provider names to new.
std::optional<OrderedMap<QString, int64_t>> usePositionOf(const Json& value,
                                                          const OrderedMap<QString, QString>& renames = {});

struct Proxy {
  QString name;
  QString type;
  std::optional<QString> now;
  std::optional<QString> providerName;
  KS_RECORD(Proxy, KS_F(name), KS_F(type), KS_F(now), KS_F(providerName).key("provider-name"))
  static Proxy ksReadJson(const Json& j);
  QStringList searchFields() const { return {name, type}; }
};

namespace GroupTypeExt {
// Wire texts and engine type names in any letter case; throws ArgumentError otherwise.
GroupType parse(const QString& text);
const QStringList& valueList();
std::optional<GroupType> getGroupType(const QString& engineTypeName);
inline bool isComputedSelected(GroupType t) { return t == GroupType::URLTest || t == GroupType::Fallback; }
}  // namespace GroupTypeExt

// Where a selection resolves to when it names other groups.
struct SelectionState {
  QString name;
  bool group = false;
  std::optional<QString> testUrl;
  bool cycle = false;  // the chain came back to a group it had passed
};
struct GroupSelectionInfo {
  QString shownSelection;  // empty: nothing picked
  std::optional<QString> testUrl;
};
// Follows a name through groups (lookup gives a group's shown selection) and stops at a name
// that is not a group, an empty selection, or a group met before.
SelectionState resolveRealSelection(const QString& name,
                                    const std::function<std::optional<GroupSelectionInfo>(const QString&)>& lookup);

// Names of groups that take part in a membership cycle through `start` (empty when none).
QStringList groupLoopOf(const QString& start, const QList<ProxyGroup>& groups);

}  // namespace ks
