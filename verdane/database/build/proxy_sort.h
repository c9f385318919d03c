#pragma once
// Ordering of a proxy group's members for the proxies page (by the proxies sort type), and the
// pick resolution it needs: a member that is itself a group is placed by the proxy at the end
// of its pick chain. Pure functions over copies, safe in a background worker.
#include "verdane/models/app/group_view.h"

namespace ks::build {

using DelayMap = OrderedMap<QString, OrderedMap<QString, std::optional<int64_t>>>;

// Follows the picks from state down to a real proxy; the test URL becomes that of the innermost
// group passed through. A pick chain that comes back to a group it passed ends there.
SelectedProxyState getRealSelectedProxyState(const SelectedProxyState& state, const QList<Group>& groups,
                                             const OrderedMap<QString, QString>& selectedMap);
SelectedProxyState computeRealSelectedProxyState(const QString& proxyName, const QList<Group>& groups,
                                                 const OrderedMap<QString, QString>& selectedMap);
// The delay result that belongs to a proxy name once its picks are followed (0 when none).
DelayState computeProxyDelayState(const DelayMap& delayMap, const QList<Group>& groups, const QString& proxyName,
                                  const OrderedMap<QString, QString>& selectedMap, const QString& testUrl,
                                  const std::optional<QString>& testUrlOverride = std::nullopt);

// The groups in their given order, each with its members ordered by sortType: none keeps the
// core's order, name sorts by plain code-unit order, delay by the delay order (measured first,
// fastest first; then untested, timed out, failed) under the group's test URL, else
// defaultTestUrl.
QList<Group> computeSort(const QString& defaultTestUrl, const DelayMap& delayMap, const QList<Group>& groups,
                         const OrderedMap<QString, QString>& selectedMap, ProxiesSortType sortType);

// The trimmed text when not blank, else the first non-blank fallback trimmed, else empty.
QString takeFirstValid(const std::optional<QString>& text, const QStringList& fallbacks);

}  // namespace ks::build
