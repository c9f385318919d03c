#pragma once
// The shop's money and link rules that differ between panel families: prices in cents,
// PPanel tier discounts and fees, checkout results, ticket states, knowledge-base languages
// and which links may be opened.
#include "platform/base/json.h"
#include <QString>
#include <QUrl>
#include <optional>

namespace ks { struct SubscribeInfo; struct PlanDetail; }

namespace ks::account {

// A price in cents as any family sends it: Xboard sends floats (19.99 arrives as
// 1998.9999999999998), rounded to the nearest cent, never truncated. Texts that are no
// number (Xboard's "Sold out" capacity) give none.
std::optional<int64_t> priceCents(const Json& value);

// PPanel tiers ({"quantity", "discount": percent paid}): the percentage of the first tier made for
// exactly the quantity bought; none when no tier has that quantity (it is bought without a
// discount). monthsPerUnit above 0 counts the quantity in months and a tier of q units as
// q x monthsPerUnit.
std::optional<double> ppanelTierPayPercent(const Json& tiers, int64_t quantity, int64_t monthsPerUnit = 0);
// Unit price x quantity at that percentage, rounded to the nearest cent (halves away from 0).
int64_t ppanelTierPrice(int64_t unitPrice, int64_t quantity, const Json& tiers, int64_t monthsPerUnit = 0);

// A PPanel payment method row given the V2Board-style fee fields the method record reads:
// "fee_mode" (0 none, 1 percent, 2 fixed, 3 both) decides which of "fee_percent" and
// "fee_amount" become "handling_fee_percent" and "handling_fee_fixed"; fields already there stay.
void fillPpanelFeeFields(Json& row);

// What a checkout answered.
struct CheckoutResult {
  enum class Kind { paid, qrCode, url, failed };
  Kind kind = Kind::failed;
  QString data;  // the QR content or the payment URL
};
// V2Board: {"type": -1 paid / 0 QR / anything else or none URL, "data"}; PPanel envelope data {"type": "balance" |
// "qr" | "url", "checkout_url"}: a balance-paid checkout has no URL and is not a failure.
CheckoutResult readCheckout(const Json& body, bool ppanel);

// Only http and https links are handed to the system browser.
bool isOpenableLink(const QString& url);
// The payment text as a link: an absolute address of any scheme; none when it does not parse.
std::optional<QUrl> paymentLink(const QString& text);
// A payment page the app loads in its own web view: an absolute http or https URL with a host.
std::optional<QUrl> paymentPageUrl(const QString& text);
// A link as the screen may show it: its origin and "…" (a signed-in path or query stays off the screen).
QString linkPreview(const QUrl& url);
// The banner of a payment text that is no link: the failure text, a space and the text as given.
QString refusedPaymentText(const QString& failed, const QString& link);

enum class TicketState { pending, waitingForUser, closed };
// PPanel status: 1 pending, 2 waiting for the user, 4 closed. V2Board: status 1 closed; else
// reply_status 1 means staff answered last (waiting for the user).
TicketState ppanelTicketState(int64_t status);
TicketState v2boardTicketState(int64_t status, int64_t replyStatus);

// The full locale tag the V2Board knowledge base wants ("en" -> "en-US", "zh_TW" -> "zh-TW").
QString knowledgeLanguageTag(const QString& localeName);

// --- Plans ---------------------------------------------------------------------------

// Billing units per month of a PPanel unit-time text: year 12, quarter/season 3, week 0, else 1.
int64_t monthsPerBillingUnit(const QString& unitTime);
// "ppanel_q_" and the quantity.
QString ppanelQuantityToPeriodType(int64_t quantity);
// The quantity of "ppanel_q_N" (N above 0), else none.
std::optional<int64_t> ppanelPeriodTypeToQuantity(const QString& period);
// Months of a period key: "ppanel_q_N", then the six fixed keys (month 1 ... three years 36).
std::optional<int64_t> periodTypeToQuantity(const QString& period);
// Percent off, two decimals; none unless there is a discount.
std::optional<double> tierDiscountOffPercentFromPrices(int64_t listPrice, int64_t price);
std::optional<double> tierDiscountOffPercentFromPayPercent(std::optional<double> payPercent);
// The purchasable quantities of a PPanel subscribe row, ascending.
Json subscribeBillingOptionsFromRow(const Json& row);
// One PPanel subscribe row as a V2Board-style plan map.
Json subscribeRowToLegacyPlanJson(const Json& row);
// The visible rows converted, by "sort".
Json subscribeCatalogToLegacyPlans(const Json& rows);
// A V2Board-style plan map with float prices rounded to cents and a "Sold out" capacity as 0.
Json normalizeLegacyPlanJson(Json plan);
// The language the PPanel catalogue is asked in: the app locale with "-" ("zh-CN" without one).
QString resolvePpanelLanguage();

// --- Orders ----------------------------------------------------------------------------

QString orderTypeToPeriod(int64_t type, std::optional<int64_t> quantity);
// One PPanel order row as a V2Board-style order map (statuses 0 to 3 of V2Board).
Json orderRowToLegacyOrderJson(const Json& row);
// A V2Board-style order map with float amounts rounded to cents.
Json normalizeLegacyOrderJson(Json order);
// The panel's refusal sentences, recognised in Chinese and English.
bool messageIndicatesExpiredRenewBlocked(const QString& message);
bool messageIndicatesCannotRenew(const QString& message);
bool messageIndicatesPlanSoldOut(const QString& message);
bool messageIndicatesPendingOrder(const QString& message);
// The text to show for a panel's order message (known refusals in clear words).
QString localizePanelOrderMessage(const QString& message);
// An expired user about to renew a plan that is no longer on sale.
bool isPanelExpiredRenewBlocked(const PlanDetail& plan, const std::optional<SubscribeInfo>& info);
// Traffic reset offered: a plan with a time limit, not expired, traffic low or used up.
bool shouldShowResetTrafficButton(const std::optional<SubscribeInfo>& info);

// --- Invites and commission ------------------------------------------------------------

Json inviteCodeResponseToLegacyJson(const Json& affiliate, const Json& site, const Json& user);
Json commissionLogsEnvelopeToLegacyJson(const Json& body);
// {"currency_symbol", "withdraw_methods"} from the PPanel site configuration.
Json withdrawCompatFromSiteConfig(const Json& site);

// Absolute URL of a panel picture path on the API host; none without a usable base.
std::optional<QString> resolvePanelStaticAssetUrl(const std::optional<QString>& path, const QString& apiBase);

}  // namespace ks::account
