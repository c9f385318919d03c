#include "verdane/common/account/display.h"

#include "verdane/l10n/l10n.h"
#include "verdane/models/app/model_utils.h"

namespace ks::account {

namespace {
bool hasPlan(const std::optional<SubscribeInfo>& info) { return info && info->plan.id != 0; }
}  // namespace

QString subscriptionPlanTitle(const std::optional<SubscribeInfo>& info, const AppLocalizations& l10n) {
  if (!hasPlan(info)) return l10n.unknownPlan();
  const QString name = info->plan.name.trimmed();
  return name.isEmpty() ? l10n.subscriptionInfo() : name;
}

std::pair<int64_t, int64_t> subscriptionTrafficBytes(const std::optional<SubscribeInfo>& info) {
  if (!hasPlan(info)) return {0, 0};
  return {info->transferEnable, info->u + info->d};
}

QString subscriptionExpiryLabel(const std::optional<SubscribeInfo>& info, const AppLocalizations& l10n,
                                const QDateTime& now) {
  if (!hasPlan(info)) return l10n.noSubscription();
  if (!info->expiredAt || *info->expiredAt == 0) return l10n.noExpired();
  // Panels give seconds or milliseconds.
  const QDateTime expiry = dateTimeFromUnixEpoch(*info->expiredAt);
  if (now > expiry) return l10n.expired();
  const QDate d = expiry.date();
  return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.day(), 2, 10, QLatin1Char('0'));
}

}  // namespace ks::account
