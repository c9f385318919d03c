#pragma once
// What the exits section shows and offers, apart from drawing: which exits apply to a profile,
// what each is mapped to or falls back to, the targets a profile offers for it, and how a pick
// changes the profile's exit map. The watch helpers read the profile's outbounds and fallback
// from the app state and rebuild their caller when those change.
#include "platform/base/ordered.h"
#include "platform/toolkit/state/state_binding.h"
#include "verdane/models/config/clash_config.h"
#include "verdane/models/config/custom_proxy.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace ks::views {

// The exits of a profile in first-seen order: with `modulesOnly` the module exits only; else the
// custom exits of the profile's own rules, then of the global rules it takes (ids not in
// `disabled`), then the module exits.
QStringList exitNamesOf(const QList<Rule>& own, const QList<Rule>& globals, const QList<int64_t>& disabled,
                        const OrderedMap<QString, QStringList>& moduleExits, bool modulesOnly);

// The names of all proxy groups and proxies of a configuration.
OrderedSet<QString> outboundNamesOf(const ClashConfig& config);

// How one exit's row reads. `names` is none while the outbounds load.
struct ExitLook {
  bool invalid = false;                 // a stored target the profile does not offer
  std::optional<QString> fallback;      // what an unmapped or invalid exit goes to
};
ExitLook exitLookOf(const QString& exit, const std::optional<QString>& target, const std::optional<OrderedSet<QString>>& names,
                    const std::optional<QString>& profileFallback);

// The choices for one exit: the default (""), the built-in targets a group name does not hide,
// the profile's groups and its proxies, each with its second line.
struct ExitChoice {
  QString name;                        // "" is the default
  std::optional<QString> description;
};
struct ExitChoices {
  ExitChoice byDefault;
  std::vector<ExitChoice> basic, groups, proxies;
};
ExitChoices exitChoicesOf(const QString& exit, const ClashConfig& outbounds, const std::optional<QString>& profileFallback);

// The exit map after a pick: the exit mapped to `picked`, or removed for the default ("").
OrderedMap<QString, QString> exitTargetsWith(OrderedMap<QString, QString> targets, const QString& exit, const QString& picked);

// A custom profile's outbounds from its stored groups, custom proxies (those whose definition
// holds a text "name" and "type") and rules.
ClashConfig customOutboundsOf(const QList<ProxyGroup>& groups, const QList<CustomProxy>& proxies, const QList<Rule>& rules);

// The outbounds of a profile as the app state has them now; none while they load or after a
// script failed.
struct WatchedOutbounds {
  std::optional<ClashConfig> config;
  bool runsScript = false;
  std::optional<QString> scriptError;  // the script ran and failed
  bool loading = false;
};
WatchedOutbounds watchOutbounds(tk::WatchRef& ref, int64_t profileId);
// The profile's own fallback: the last MATCH target of a custom profile's rules, else the
// stored profile's MATCH target; none while loading.
std::optional<QString> watchFallback(tk::WatchRef& ref, int64_t profileId, const WatchedOutbounds& outbounds);

}  // namespace ks::views
