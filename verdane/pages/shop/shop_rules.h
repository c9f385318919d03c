#pragma once
// The shop pages' rules that need no screen: plan price options and content, card heights,
// coupons, the plan detail's options and breakdown, order texts, payment links and success
// addresses, wait texts and failure texts.
#include "platform/base/json.h"
#include "verdane/common/account/shop.h"
#include "verdane/models/app/account.h"
#include "verdane/models/app/orders.h"
#include "verdane/models/app/plans.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <optional>

namespace ks {
class AppLocalizations;
}

namespace ks::pages {

// --- Plans ---------------------------------------------------------------------------

// One billing period of a plan card: its label, "/label", price in cents, months and price key.
struct PlanPriceOption {
  QString label, suffix;
  int64_t price = 0;
  int64_t months = 0;
  QString periodKey;
};
// The plan's present prices (0 counts) in the period table's order, month first.
QList<PlanPriceOption> planPriceOptions(const Plan& plan, const AppLocalizations& l);
bool planHasPeriodicPrice(const Plan& plan);
bool planHasOnetimePrice(const Plan& plan);

// The panel's plan content: a feature list (objects shown, other items only counted) with an
// optional description, or text for the rich-text view.
struct PlanContent {
  bool isFeatures = false;
  Json features = Json::array();
  std::optional<QString> description;
  QString html;
  static PlanContent from(const QString& raw);
};
// Items of a feature list, 6 for rich text, 0 without content.
int planContentFeatureCount(const std::optional<PlanContent>& content);
// 200 (fewer than two periods) or 252, plus 32 per feature (0..40 counted), capped by maxHeight.
double planCardEstimatedHeight(int featureCount, int optionCount, std::optional<double> maxHeight = std::nullopt);
// h - 32 when that is finite and at least 280, else 280.
double planGridMaxCardHeight(double height);
// A feature's "support": absent, true, nonzero numbers and other texts mean supported.
bool planFeatureIsSupported(const Json& value);
// The text of a feature object: "feature" trimmed, else "label" as text, else empty.
QString planFeatureText(const Json& feature);

// --- Coupons and the plan detail -----------------------------------------------------------

// A checked coupon: type 1 takes `value` cents off, type 2 `value` percent.
struct Coupon {
  int64_t id = 0;
  QString code, name;
  int64_t type = 0;
  int64_t value = 0;
  static Coupon fromJson(const Json& j);
  // Never below 0; type 2 rounds half away from zero; other types leave the price.
  int64_t discountedPrice(int64_t price) const;
  // "-¥5.00" (type 1), the catalogue's percent-off text such as "15% off" (type 2), else empty.
  QString description(const QString& symbol, const AppLocalizations& l) const;
};

// One price option of the plan detail page.
struct DetailOption {
  QString period;  // the label
  int64_t price = 0;
  int64_t months = 0;
  QString type;  // the period key sent when ordering
  std::optional<int64_t> tierListPrice;
  std::optional<double> tierDiscountOffPercent;
  std::optional<int64_t> ppanelQuantity;
  bool isPreLoading = false;
  bool isLoading = false;  // the reset option while the subscription is unknown
  bool isReset() const { return type == QLatin1String("reset_price"); }
};

// Reset offered: known subscription of this plan, not expired, traffic low or used up, a price.
bool shouldShowResetPackage(const PlanDetail& plan, const std::optional<SubscribeInfo>& info);
// The options of a plan: its PPanel tiers (with their pre-prices) or its period prices, then the
// traffic reset when it may apply.
QList<DetailOption> planDetailOptions(const PlanDetail& plan, const std::optional<SubscribeInfo>& info,
                                      const std::map<int64_t, PpanelOrderPre>& prePrices, const QSet<int64_t>& preLoading,
                                      const AppLocalizations& l);
// The option named by `periodType`, else the first of `periodMonths`, else the first; -1 when none.
int defaultOptionIndex(const QList<DetailOption>& options, const std::optional<QString>& periodType,
                       std::optional<int64_t> periodMonths);
// The option's PPanel quantity: its own, else that of a "ppanel_q_N" key.
std::optional<int64_t> optionQuantity(const DetailOption& option);

// The figures of the selected option: price, list amount, tier discount, amount to pay, coupon
// discount and (with a pre-price) the handling fee.
struct PriceBreakdown {
  int64_t price = 0, list = 0, tierDiscount = 0, pay = 0, couponDiscount = 0;
  std::optional<int64_t> fee;
};
// `pre` is the option's stored pre-price when pre-pricing is in use.
PriceBreakdown priceBreakdown(const DetailOption& option, const std::optional<PpanelOrderPre>& pre,
                              const std::optional<Coupon>& coupon);
// "-20% " / "-12.50% " followed by the sale text.
QString tierDiscountBadge(double percent, const QString& sale);

// --- Orders ------------------------------------------------------------------------------

QString orderPeriodText(const QString& period, const AppLocalizations& l);
QString orderTitle(const Order& order, bool ppanel, const AppLocalizations& l);
// Local "yyyy-MM-dd HH:mm:ss" of a panel time (seconds or milliseconds).
QString orderTime(int64_t unixTime);
// The text whole when `width(text)` fits `room`, else its start and end around "…", as many
// characters as fit (an order number stays told apart by both ends); "…" alone when none fit.
QString cutInTheMiddle(const QString& text, double room, const std::function<double(const QString&)>& width);

// --- Payment -----------------------------------------------------------------------------

// A payment link the app opens (one rule with the checkout runner).
using account::paymentPageUrl;
// An SSPanel shop link the app uses: an http or https address with a host and no user information.
std::optional<QUrl> safeShopUrl(const QString& text);
// What a shop link's card shows: its origin and "…" (the signed-in part stays off the screen).
QString shopLinkPreview(const QUrl& url);
// A reached address that tells of a finished payment (case ignored, anywhere in it).
bool isPaymentSuccessUrl(const QString& address);
// The amount to pay: the order's total (else the given pay amount) plus the method's fee.
int64_t finalPayAmount(const std::optional<OrderDetail>& order, int64_t payAmount, const std::optional<PaymentMethod>& method);
bool shouldShowFinalAmount(const std::optional<OrderDetail>& order, int64_t listAmount, int64_t payAmount);

// --- Shared ------------------------------------------------------------------------------

// The least time between two refreshes of an order's state; a sooner one is asked to wait.
inline constexpr int64_t kRefreshGapMs = 1500;
// Whole seconds left of a wait, cut toward zero: 1 in the first half second of the wait, then 0.
int waitSecondsLeft(int64_t remainingMs);
// `prefix` (a trailing ":" and blanks dropped), ": " and the reason; the prefix alone without one.
QString withReason(const QString& prefix, const QString& reason);

}  // namespace ks::pages
