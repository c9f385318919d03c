#pragma once
// The optional settings of a proxy group and of a proxy provider in a custom profile: which ones
// a group type can show, their labels and add-sheet sections, the value an added one starts
// with, clearing one, the numbered names of copied groups, and the per-provider options entry of
// a profile's overrides. Pure functions over values.
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/config/custom_profile.h"
#include "verdane/models/config/profile_overrides.h"
#include "verdane/models/config/proxy_provider.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace ks::views {

// In display order.
enum class GroupOption {
  emptyFallback,
  url,
  interval,
  timeout,
  maxFailedTimes,
  lazy,
  expectedStatus,
  tolerance,
  defaultSelected,
  strategy,
  hashKey,
  hidden,
  disableUDP,
};
const QList<GroupOption>& allGroupOptions();
QString groupOptionLabel(const AppLocalizations& l, GroupOption option);
// `healthCheck` or `other`.
QString groupOptionSection(const AppLocalizations& l, GroupOption option);
// Whether a group of this type (and load-balance strategy) shows the option.
bool groupOptionApplies(GroupOption option, GroupType type, std::optional<LoadBalanceStrategy> strategy);
// A copy whose option field holds the value an added option starts with.
ProxyGroup groupOptionReset(ProxyGroup group, GroupOption option);
// A copy whose option field is unset.
ProxyGroup groupOptionClear(ProxyGroup group, GroupOption option);
// The options whose field is set (an empty text counts), in display order, whatever the type.
QList<GroupOption> groupOptionsShownIn(const ProxyGroup& group);
// The applicable options of the group in display order.
QList<GroupOption> applicableGroupOptions(const ProxyGroup& group);
// The empty fallback when set and not empty, else "COMPATIBLE".
QString emptyFallbackOf(const ProxyGroup& group);
// The hash-key switch is on exactly for "in-user".
bool hashByInUser(const ProxyGroup& group);

// Copies of the groups whose ids are in `ids` (list order), each under the first free numbered
// name (base-01, base-02 ...) that is not a base target, a custom proxy of `data` or a group
// name; ids come from `newId`. Key: the source group's id.
OrderedMap<int64_t, ProxyGroup> duplicatedGroups(const QList<ProxyGroup>& groups, const QSet<int64_t>& ids,
                                                 const std::optional<CustomProfileData>& data,
                                                 const std::function<int64_t()>& newId);
// The name with one trailing "-" and two or more digits removed.
QString withoutNumberSuffix(const QString& name);

// ---- proxy provider options ----

enum class ProviderOption {
  url,
  interval,
  timeout,
  lazy,
  expectedStatus,
  additionalPrefix,
  additionalSuffix,
  udp,
  skipCertVerify,
  ipVersion,
};
const QList<ProviderOption>& allProviderOptions();
QString providerOptionLabel(const AppLocalizations& l, ProviderOption option);
// `healthCheck`, `name` or `connection`.
QString providerOptionSection(const AppLocalizations& l, ProviderOption option);
ProxyProviderOptions providerOptionReset(ProxyProviderOptions options, ProviderOption option);
ProxyProviderOptions providerOptionClear(ProxyProviderOptions options, ProviderOption option);
QList<ProviderOption> providerOptionsShownIn(const ProxyProviderOptions& options);
// What a switch row shows: the stored value, else its unset look. Skipping certificate checks is
// never shown on (nor started on) unless the user turned it on.
bool providerSwitchValue(const ProxyProviderOptions& options, ProviderOption option);
// The overrides with `name`'s entry replaced (moved to the end), or removed when the options are
// the defaults; every other entry and setting kept.
ProfileOverrides withProviderOptions(const ProfileOverrides& overrides, const QString& name,
                                     const ProxyProviderOptions& options);

}  // namespace ks::views
