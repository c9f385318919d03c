#pragma once
// What the dashboard's subscription card shows of the subscription information.
#include "verdane/models/app/account.h"
#include <QDateTime>
#include <optional>
#include <utility>

namespace ks { class AppLocalizations; }

namespace ks::account {

QString subscriptionPlanTitle(const std::optional<SubscribeInfo>& info, const AppLocalizations& l10n);
// (total bytes, used bytes); (0, 0) without a plan.
std::pair<int64_t, int64_t> subscriptionTrafficBytes(const std::optional<SubscribeInfo>& info);
// "No subscription", "Infinite", "Expired" or the local date as yyyy-MM-dd, judged at `now`.
QString subscriptionExpiryLabel(const std::optional<SubscribeInfo>& info, const AppLocalizations& l10n,
                                const QDateTime& now = QDateTime::currentDateTime());

}  // namespace ks::account
