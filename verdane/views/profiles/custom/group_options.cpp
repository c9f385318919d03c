/*
 * Describes each optional setting through switches over its enum: label, section, start value and
 * clearing. The record itself is the state, as an option is shown when its field holds a value, so
 * a reset adds the option and a clear takes it away. The functions take records by value or const
 * reference and return new ones, leaving the caller's untouched. The rest names the copies of
 * groups so that none clashes and swaps one provider's entry in a profile's overrides.
 */
#include "verdane/views/profiles/custom/group_options.h"

#include "verdane/models/config/config_enums.h"
#include "verdane/models/config/patch_config.h"
#include "verdane/providers/custom_naming.h"

#include <QRegularExpression>

namespace ks::views {

// The two list functions below walk this list, so its order is the order of their results, and an
// option left out here would never be offered by them.
const QList<GroupOption>& allGroupOptions() {
  static const QList<GroupOption> all{
      GroupOption::emptyFallback, GroupOption::url,      GroupOption::interval,        GroupOption::timeout,
      GroupOption::maxFailedTimes, GroupOption::lazy,    GroupOption::expectedStatus,  GroupOption::tolerance,
      GroupOption::defaultSelected, GroupOption::strategy, GroupOption::hashKey,       GroupOption::hidden,
      GroupOption::disableUDP};
  return all;
}

// There is no default case, so a compiler's switch warning can point at an option that was added
// to the enum without a label.
QString groupOptionLabel(const AppLocalizations& l, GroupOption o) {
  switch (o) {
    case GroupOption::emptyFallback: return l.emptyFallback();
    case GroupOption::url: return l.testUrl();
    case GroupOption::interval: return l.testInterval();
    case GroupOption::timeout: return l.timeout();
    case GroupOption::maxFailedTimes: return l.maxFailedTimes();
    case GroupOption::lazy: return l.testWhenUsed();
    case GroupOption::expectedStatus: return l.expectedStatus();
    case GroupOption::tolerance: return l.tolerance();
    case GroupOption::defaultSelected: return l.defaultSelected();
    case GroupOption::strategy: return l.strategy();
    case GroupOption::hashKey: return l.hashByInUser();
    case GroupOption::hidden: return l.hideFromList();
    case GroupOption::disableUDP: return l.disableUDP();
  }
  return {};
}

QString groupOptionSection(const AppLocalizations& l, GroupOption o) {
  switch (o) {
    case GroupOption::url:
    case GroupOption::interval:
    case GroupOption::timeout:
    case GroupOption::maxFailedTimes:
    case GroupOption::lazy:
    case GroupOption::expectedStatus:
    case GroupOption::tolerance: return l.healthCheck();
    // Any option without a case lands in the general section, a new one included.
    default: return l.other();
  }
}

bool groupOptionApplies(GroupOption o, GroupType type, std::optional<LoadBalanceStrategy> strategy) {
  switch (o) {
    case GroupOption::tolerance: return type == GroupType::URLTest;
    case GroupOption::defaultSelected: return type == GroupType::Selector;
    case GroupOption::strategy: return type == GroupType::LoadBalance;
    // A load-balance group with no strategy counts as consistent hashing, so it shows the hash
    // key; only round robin hides it.
    case GroupOption::hashKey:
      return type == GroupType::LoadBalance && strategy.value_or(LoadBalanceStrategy::consistentHashing) !=
                                                   LoadBalanceStrategy::roundRobin;
    default: return true;
  }
}

// Every case stores a value, even where it is an empty text, 0 or false, because an empty optional
// would keep the added option hidden.
ProxyGroup groupOptionReset(ProxyGroup g, GroupOption o) {
  switch (o) {
    case GroupOption::emptyFallback: g.emptyFallback = QStringLiteral("COMPATIBLE"); break;
    case GroupOption::url: g.url = defaultTestUrl(); break;
    case GroupOption::interval: g.interval = 300; break;
    case GroupOption::timeout: g.timeout = 5000; break;
    case GroupOption::maxFailedTimes: g.maxFailedTimes = 5; break;
    case GroupOption::lazy: g.lazy = true; break;
    case GroupOption::expectedStatus: g.expectedStatus = QString(); break;
    case GroupOption::tolerance: g.tolerance = 0; break;
    case GroupOption::defaultSelected: g.defaultSelected = QString(); break;
    // The same strategy that groupOptionApplies assumes for an unset field, so adding this option
    // does not make the hash key come or go.
    case GroupOption::strategy: g.strategy = LoadBalanceStrategy::consistentHashing; break;
    case GroupOption::hashKey: g.hashKey = QString(); break;
    case GroupOption::hidden: g.hidden = false; break;
    case GroupOption::disableUDP: g.disableUDP = false; break;
  }
  return g;
}

// Clearing is not the same as storing the start value: the field ends up empty and the option
// leaves groupOptionsShownIn.
ProxyGroup groupOptionClear(ProxyGroup g, GroupOption o) {
  switch (o) {
    case GroupOption::emptyFallback: g.emptyFallback.reset(); break;
    case GroupOption::url: g.url.reset(); break;
    case GroupOption::interval: g.interval.reset(); break;
    case GroupOption::timeout: g.timeout.reset(); break;
    case GroupOption::maxFailedTimes: g.maxFailedTimes.reset(); break;
    case GroupOption::lazy: g.lazy.reset(); break;
    case GroupOption::expectedStatus: g.expectedStatus.reset(); break;
    case GroupOption::tolerance: g.tolerance.reset(); break;
    case GroupOption::defaultSelected: g.defaultSelected.reset(); break;
    case GroupOption::strategy: g.strategy.reset(); break;
    case GroupOption::hashKey: g.hashKey.reset(); break;
    case GroupOption::hidden: g.hidden.reset(); break;
    case GroupOption::disableUDP: g.disableUDP.reset(); break;
  }
  return g;
}

namespace {
// Only presence counts, so a hidden of false, a tolerance of 0 or an empty text is still set.
bool isSet(const ProxyGroup& g, GroupOption o) {
  switch (o) {
    case GroupOption::emptyFallback: return g.emptyFallback.has_value();
    case GroupOption::url: return g.url.has_value();
    case GroupOption::interval: return g.interval.has_value();
    case GroupOption::timeout: return g.timeout.has_value();
    case GroupOption::maxFailedTimes: return g.maxFailedTimes.has_value();
    case GroupOption::lazy: return g.lazy.has_value();
    case GroupOption::expectedStatus: return g.expectedStatus.has_value();
    case GroupOption::tolerance: return g.tolerance.has_value();
    case GroupOption::defaultSelected: return g.defaultSelected.has_value();
    case GroupOption::strategy: return g.strategy.has_value();
    case GroupOption::hashKey: return g.hashKey.has_value();
    case GroupOption::hidden: return g.hidden.has_value();
    case GroupOption::disableUDP: return g.disableUDP.has_value();
  }
  return false;
}
}  // namespace

// The type is not looked at: a tolerance set on a URLTest group stays listed after the type
// changes to Selector, while applicableGroupOptions drops it.
QList<GroupOption> groupOptionsShownIn(const ProxyGroup& g) {
  QList<GroupOption> out;
  for (GroupOption o : allGroupOptions())
    if (isSet(g, o)) out << o;
  return out;
}

QList<GroupOption> applicableGroupOptions(const ProxyGroup& g) {
  QList<GroupOption> out;
  for (GroupOption o : allGroupOptions())
    if (groupOptionApplies(o, g.type, g.strategy)) out << o;
  return out;
}

// An empty text counts as unset here, although isSet counts it as set.
QString emptyFallbackOf(const ProxyGroup& g) {
  return g.emptyFallback && !g.emptyFallback->isEmpty() ? *g.emptyFallback : QStringLiteral("COMPATIBLE");
}

bool hashByInUser(const ProxyGroup& g) { return g.hashKey == QStringLiteral("in-user"); }

QString withoutNumberSuffix(const QString& name) {
  // HK-02 becomes HK and a-01-02 becomes a-01, since only the end matches; HK-2 stays whole
  // because two digits are needed. Being static, the pattern is built once.
  static const QRegularExpression suffix(QStringLiteral("-\\d{2,}$"));
  QString out = name;
  return out.remove(suffix);
}

// Copying HK and HK-01 together: both have the base HK, HK-01 is taken, so the first copy is HK-02
// and the second HK-03. Stripping the number first keeps a copy of HK-01 from becoming HK-01-01.
OrderedMap<int64_t, ProxyGroup> duplicatedGroups(const QList<ProxyGroup>& groups, const QSet<int64_t>& ids,
                                                 const std::optional<CustomProfileData>& data,
                                                 const std::function<int64_t()>& newId) {
  QSet<QString> taken;
  for (const QString& n : RuleTargets::baseTargetNames()) taken.insert(n);
  if (data)
    for (const QString& n : data->proxies) taken.insert(n);
  // All groups' names count, not just the selected ones, or a copy could take the name of a group
  // that stays as it is.
  for (const ProxyGroup& g : groups) taken.insert(g.name);
  OrderedMap<int64_t, ProxyGroup> out;
  for (const ProxyGroup& g : groups) {
    if (!ids.contains(g.id)) continue;
    const QString base = withoutNumberSuffix(g.name);
    QString name;
    // Counting starts at 1 for each group, so a gap is filled: beside HK and HK-02 the copy is
    // HK-01.
    for (int n = 1;; ++n) {
      name = numberedName(base, n);
      if (!taken.contains(name)) break;
    }
    // Without this the next copy of the same base would get the same name.
    taken.insert(name);
    ProxyGroup copy = g;
    // The copy needs an id of its own; apart from id and name it keeps the source's values.
    copy.id = newId();
    copy.name = name;
    out.insert(g.id, copy);
  }
  return out;
}

// ---- provider options ----

const QList<ProviderOption>& allProviderOptions() {
  // providerOptionsShownIn pairs this list with an array by index, so a change of order or length
  // has to be made in both places.
  static const QList<ProviderOption> all{ProviderOption::url,           ProviderOption::interval,
                                         ProviderOption::timeout,       ProviderOption::lazy,
                                         ProviderOption::expectedStatus, ProviderOption::additionalPrefix,
                                         ProviderOption::additionalSuffix, ProviderOption::udp,
                                         ProviderOption::skipCertVerify, ProviderOption::ipVersion};
  return all;
}

QString providerOptionLabel(const AppLocalizations& l, ProviderOption o) {
  switch (o) {
    case ProviderOption::url: return l.testUrl();
    case ProviderOption::interval: return l.testInterval();
    case ProviderOption::timeout: return l.timeout();
    case ProviderOption::lazy: return l.testWhenUsed();
    case ProviderOption::expectedStatus: return l.expectedStatus();
    case ProviderOption::additionalPrefix: return l.additionalPrefix();
    case ProviderOption::additionalSuffix: return l.additionalSuffix();
    case ProviderOption::udp: return QStringLiteral("UDP");
    case ProviderOption::skipCertVerify: return l.skipCertVerify();
    case ProviderOption::ipVersion: return l.ipVersion();
  }
  return {};
}

QString providerOptionSection(const AppLocalizations& l, ProviderOption o) {
  switch (o) {
    case ProviderOption::additionalPrefix:
    case ProviderOption::additionalSuffix: return l.name();
    case ProviderOption::udp:
    case ProviderOption::skipCertVerify:
    case ProviderOption::ipVersion: return l.connection();
    default: return l.healthCheck();
  }
}

// The values go into two nested parts, healthCheck and proxyOverride. The switches start at the
// value providerSwitchValue shows for an unset field, so adding one does not change its look.
ProxyProviderOptions providerOptionReset(ProxyProviderOptions o, ProviderOption option) {
  switch (option) {
    case ProviderOption::url: o.healthCheck.url = defaultHealthCheckUrl(); break;
    case ProviderOption::interval: o.healthCheck.interval = 300; break;
    case ProviderOption::timeout: o.healthCheck.timeout = 5000; break;
    case ProviderOption::lazy: o.healthCheck.lazy = true; break;
    case ProviderOption::expectedStatus: o.healthCheck.expectedStatus = QString(); break;
    case ProviderOption::additionalPrefix: o.proxyOverride.additionalPrefix = QString(); break;
    case ProviderOption::additionalSuffix: o.proxyOverride.additionalSuffix = QString(); break;
    case ProviderOption::udp: o.proxyOverride.udp = true; break;
    // Certificate checks stay on until the user turns them off.
    case ProviderOption::skipCertVerify: o.proxyOverride.skipCertVerify = false; break;
    case ProviderOption::ipVersion: o.proxyOverride.ipVersion = IpVersion::dual; break;
  }
  return o;
}

// Once the last set field is cleared the options can equal the defaults, and withProviderOptions
// then drops the whole entry.
ProxyProviderOptions providerOptionClear(ProxyProviderOptions o, ProviderOption option) {
  switch (option) {
    case ProviderOption::url: o.healthCheck.url.reset(); break;
    case ProviderOption::interval: o.healthCheck.interval.reset(); break;
    case ProviderOption::timeout: o.healthCheck.timeout.reset(); break;
    case ProviderOption::lazy: o.healthCheck.lazy.reset(); break;
    case ProviderOption::expectedStatus: o.healthCheck.expectedStatus.reset(); break;
    case ProviderOption::additionalPrefix: o.proxyOverride.additionalPrefix.reset(); break;
    case ProviderOption::additionalSuffix: o.proxyOverride.additionalSuffix.reset(); break;
    case ProviderOption::udp: o.proxyOverride.udp.reset(); break;
    case ProviderOption::skipCertVerify: o.proxyOverride.skipCertVerify.reset(); break;
    case ProviderOption::ipVersion: o.proxyOverride.ipVersion.reset(); break;
  }
  return o;
}

QList<ProviderOption> providerOptionsShownIn(const ProxyProviderOptions& o) {
  const ProviderHealthCheck& h = o.healthCheck;
  const ProviderOverride& v = o.proxyOverride;
  // Entry i answers for allProviderOptions()[i]: for example, index 3 is lazy in both. A missing
  // entry here would make the loop read past the array.
  const bool set[] = {h.url.has_value(),          h.interval.has_value(),          h.timeout.has_value(),
                      h.lazy.has_value(),         h.expectedStatus.has_value(),    v.additionalPrefix.has_value(),
                      v.additionalSuffix.has_value(), v.udp.has_value(),           v.skipCertVerify.has_value(),
                      v.ipVersion.has_value()};
  QList<ProviderOption> out;
  for (qsizetype i = 0; i < allProviderOptions().size(); ++i)
    if (set[i]) out << allProviderOptions()[i];
  return out;
}

bool providerSwitchValue(const ProxyProviderOptions& o, ProviderOption option) {
  switch (option) {
    case ProviderOption::lazy: return o.healthCheck.lazy.value_or(true);
    case ProviderOption::udp: return o.proxyOverride.udp.value_or(true);
    case ProviderOption::skipCertVerify: return o.proxyOverride.skipCertVerify.value_or(false);
    // Options that are not switches have no on or off and give false.
    default: return false;
  }
}

ProfileOverrides withProviderOptions(const ProfileOverrides& overrides, const QString& name,
                                     const ProxyProviderOptions& options) {
  ProfileOverrides out = overrides;
  OrderedMap<QString, ProxyProviderOptions> entries;
  // The map is rebuilt without the name first, so there is one entry for it at most. With A, B, C
  // stored, editing A gives B, C, A, and editing it back to the defaults gives B, C.
  for (const auto& [key, value] : overrides.proxyProviders.entries())
    if (key != name) entries.insert(key, value);
  if (!(options == ProxyProviderOptions{})) entries.insert(name, options);
  out.proxyProviders = entries;
  return out;
}

}  // namespace ks::views
