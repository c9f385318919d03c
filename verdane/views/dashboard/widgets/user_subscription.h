#pragma once
// The user subscription card: the account's plan, its traffic against the quota, the expiry and
// the header actions that suit the account; and the section that frames it above the proxy
// selector. The card loads the account data when shown and keeps the subscription status in step.
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/account.h"
#include "verdane/models/app/app_enums.h"
#include "verdane/models/app/plans.h"

#include <QDateTime>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ks {
class AppLocalizations;
}

namespace ks::views {

// What the card derives from the subscription information at `now`.
struct SubscriptionFigures {
  std::optional<int64_t> planId;
  bool hasPlan = false;
  bool hasExpiry = false;  // a plan with an expiry time that is not 0
  int64_t total = 0, used = 0;
  double ratio = 0;   // used / total in 0..1; 0 without a quota
  int64_t days = 0;   // whole days to the expiry, negative once a whole day has passed
  bool expiringSoon = false, expired = false;
  bool operator==(const SubscriptionFigures&) const = default;
};
SubscriptionFigures subscriptionFiguresOf(const std::optional<SubscribeInfo>& info, const QDateTime& now);

enum class SubscriptionTone { normal, warning, error };
// Above 90 % error, above 70 % warning.
SubscriptionTone subscriptionTrafficTone(double ratio);
// Error when expiring soon, expired or without a plan.
SubscriptionTone subscriptionExpiryTone(const SubscriptionFigures& f);
// The reset line shows only at the mobile density, for a plan with an expiry and a reset day that
// is neither expiring soon nor expired.
bool subscriptionResetLineShown(const SubscriptionFigures& f, const std::optional<SubscribeInfo>& info,
                                DashboardDensity density);

// The header actions, in order.
enum class SubscriptionActionKind { buy, renew, resetTraffic, nextPeriod };
struct SubscriptionAction {
  SubscriptionActionKind kind;
  bool urgent = false;
  bool operator==(const SubscriptionAction&) const = default;
};
// `storeShown`: the operator's store switch (shown when no remote configuration is held).
std::vector<SubscriptionAction> subscriptionActionsOf(const SubscriptionFigures& f,
                                                          const std::optional<SubscribeInfo>& info, bool storeShown);

// What the card's actions ask of the account panel; tests override the provider.
struct SubscriptionPorts {
  // Starts the next traffic period at once; fails with the panel's message.
  std::function<QCoro::Task<void>(sc::Container&)> startNextPeriod;
  // The plan's detail; fails with the panel's message.
  std::function<QCoro::Task<PlanDetail>(sc::Container&, int64_t planId)> fetchPlanDetail;
};
using SubscriptionPortsPtr = std::shared_ptr<const SubscriptionPorts>;
SubscriptionPortsPtr defaultSubscriptionPorts(sc::Ref);
inline constexpr sc::Provider<SubscriptionPortsPtr> subscriptionPortsProvider{"subscriptionPortsProvider", sc::keepAlive,
                                                                              &defaultSubscriptionPorts};
// The banner text of a failed start of the next period: without "Exception: " and a leading
// "<failed text>:", or the network time-out / failure message.
QString nextPeriodFailureText(const AppLocalizations& l10n, const QString& error);

// The card; `compact` is set by every builder and changes nothing it shows.
class UserSubscriptionCard : public tk::StatefulView {
 public:
  explicit UserSubscriptionCard(bool compact = false) : compact(compact) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  bool compact;
};

// One card frame holding `child` (default a plain card) and the proxy selector below it; with
// `expand` the child gets the height the selector leaves, laid out at the top of it and clipped.
class UserSubscriptionSection : public tk::StatelessView {
 public:
  explicit UserSubscriptionSection(tk::ViewPtr child = nullptr, bool expand = false)
      : child(std::move(child)), expand(expand) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::ViewPtr child;
  bool expand;
};

}  // namespace ks::views
