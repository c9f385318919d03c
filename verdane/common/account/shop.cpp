/*
 * Converts panel replies about plans, orders, checkout, invites and commission into the shapes the
 * app works with, and holds the rules for prices, payment links, tickets and order messages that
 * go with them. PPanel rows are rebuilt as legacy plan and order maps, with period prices computed
 * from a unit price and discount tiers; legacy rows only have fractional amounts rounded. An order
 * conversion reuses the plan conversion for the plan inside it. Nothing here sends a request or
 * keeps session state: the functions work on the values passed in, and some also read the app's
 * current language.
 */
#include "verdane/common/account/shop.h"
#include "platform/base/text_utils.h"

#include <QUrl>
#include <cmath>

#include "verdane/common/account/reply_util.h"
#include "verdane/models/app/panel_values.h"
#include "verdane/common/panel/ppanel_http.h"
#include "verdane/l10n/app_locale.h"
#include <QRegularExpression>
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/error_texts.h"
#include "verdane/models/app/account.h"
#include "verdane/models/app/plans.h"

#include <algorithm>

namespace ks::account {

namespace {

// Reads a JSON number or a text that holds one, with blanks around it allowed. Booleans, null, an
// empty text and texts such as "inf" or "nan" give nothing.
std::optional<double> number(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    bool ok = false;
    const double d = QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&ok);
    if (ok && std::isfinite(d)) return d;
  }
  return std::nullopt;
}

}  // namespace

// Rounds to a whole number and does not scale: 1990.5 becomes 1991 and 19.9 becomes 20, so the
// value must already be in cents. An unreadable value gives nothing, which callers also use as a
// test.
std::optional<int64_t> priceCents(const Json& value) {
  auto n = number(value);
  if (!n) return std::nullopt;
  return int64_t(std::llround(*n));
}

// Finds the percentage to pay, so 80 means a fifth off. Only a tier that meets the quantity
// exactly counts; there is no fallback to the next lower one. With monthsPerUnit above 0 the
// quantity is in months: a tier of 4 quarters reaches 4 x 3 = 12 and serves quantity 12. With 0
// the tier's own quantity is compared.
std::optional<double> ppanelTierPayPercent(const Json& tiers, int64_t quantity, int64_t monthsPerUnit) {
  // Some rows carry a single tier as a bare object; it is read as a list of one.
  const Json list = tiers.is_object() ? Json::array({tiers}) : tiers;
  if (list.is_array())
    for (const Json& t : list) {
      if (!t.is_object() || !t.contains("quantity")) continue;
      const auto q = panel::ni(t["quantity"]);
      if (!q || *q < 1) continue;
      const int64_t reach = monthsPerUnit > 0 ? *q * monthsPerUnit : *q;
      if (reach != quantity) continue;
      // The first tier of the quantity decides; a discount that is no positive number is none.
      const double d = t.contains("discount") ? number(t["discount"]).value_or(0) : 0;
      return d > 0 ? std::optional<double>(d) : std::nullopt;
    }
  return std::nullopt;
}

// Without a matching tier the full 100 percent is paid. A unit price of 1000 for quantity 3 with a
// tier of 90 gives 1000 x 3 x 0.9 = 2700.
int64_t ppanelTierPrice(int64_t unitPrice, int64_t quantity, const Json& tiers, int64_t monthsPerUnit) {
  const double pay = ppanelTierPayPercent(tiers, quantity, monthsPerUnit).value_or(100);
  return int64_t(std::llround(double(unitPrice) * double(quantity) * (pay / 100.0)));
}

// Copies PPanel's fee into the legacy field names as text, and leaves legacy fields that already
// have a value alone. Mode 1 brings the percentage, 2 the fixed amount, 3 both. A mode that is
// present but null or unreadable counts as 0 and fills nothing.
void fillPpanelFeeFields(Json& row) {
  using detail::member;
  if (!row.is_object()) return;
  // Without a mode the row carries only the fees that apply.
  const int64_t mode = detail::memberInt(row, "fee_mode").value_or(row.contains("fee_mode") ? 0 : 3);
  if (!member(row, "handling_fee_percent") && member(row, "fee_percent") && (mode == 1 || mode == 3))
    row["handling_fee_percent"] = detail::jsonText(row["fee_percent"]).toStdString();
  if (!member(row, "handling_fee_fixed") && member(row, "fee_amount") && (mode == 2 || mode == 3))
    row["handling_fee_fixed"] = detail::jsonText(row["fee_amount"]).toStdString();
}

// The default result is the answer for whatever offers nothing to pay with: a body that is no
// object, a refused PPanel envelope, or empty data. The PPanel branch trims and ignores case in
// its words, while the legacy branch compares them exactly.
CheckoutResult readCheckout(const Json& body, bool ppanel) {
  CheckoutResult out;
  if (!body.is_object()) return out;
  auto text = [](const Json& m, const char* k) {
    auto it = m.find(k);
    if (it == m.end() || it->is_null()) return QString();
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
  };
  if (ppanel) {
    if (!panel::isOkEnvelope(body)) return out;
    const Json d = body.contains("data") ? body["data"] : Json(nullptr);
    // A type beside "data" wins over one inside it; a null outside lets the inner one through.
    Json typeValue = body.contains("type") && !body["type"].is_null() ? body["type"] : Json(nullptr);
    if (typeValue.is_null() && d.is_object() && d.contains("type")) typeValue = d["type"];
    const QString type = typeValue.is_string() ? QString::fromStdString(typeValue.get<std::string>()).trimmed().toLower() : QString();
    QString pay;
    if (d.is_object()) {
      // The first key that is not null ends the search, even when its text is blank. After a blank
      // one only the "stripe" object is still tried, not the remaining keys.
      for (const char* k : {"checkout_url", "check_url", "url", "qrcode", "qr_code"})
        if (d.contains(k) && !d[k].is_null()) {
          pay = text(d, k).trimmed();
          break;
        }
      if (pay.isEmpty() && d.contains("stripe") && d["stripe"].is_object())
        pay = text(d["stripe"], d["stripe"].contains("url") && !d["stripe"]["url"].is_null() ? "url" : "checkout_url").trimmed();
    } else if (!d.is_null()) {
      // Data that is no object is itself the answer. Boolean true and the number 1 become "true"
      // and "1" here, which the next test reads as paid.
      pay = (d.is_string() ? QString::fromStdString(d.get<std::string>()) : QString::fromStdString(d.dump())).trimmed();
    }
    // Paid from the balance: nothing to open, and not a failure.
    if (type == QLatin1String("balance") || pay.toLower() == "true" || pay == "1" || pay.toLower() == "success")
      return {CheckoutResult::Kind::paid, {}};
    if (pay.isEmpty() || pay == "null") return out;
    // An integer type decides first (0 is a code, others a page), then the known words. For
    // anything else the text is judged: one that does not start with "http", or that contains
    // "qr", is shown as a code.
    bool qr;
    if (typeValue.is_number_integer())
      qr = typeValue.get<int64_t>() == 0;
    else if (type == "0" || type == "qrcode" || type == "qr" || type == "qr_code" || type == "native")
      qr = true;
    else if (type == "link" || type == "url" || type == "redirect" || type == "stripe")
      qr = false;
    else
      qr = !pay.startsWith("http") || pay.contains("qr");
    return {qr ? CheckoutResult::Kind::qrCode : CheckoutResult::Kind::url, pay};
  }
  // The type is an integer, "link"/"url" (a page) or "qrcode"/"qr" (a code), else the integer its
  // text reads as; anything else (or none) reads as a payment page. Paid is told by the data
  // alone, exactly: -1 with a page to open still has to be paid.
  int64_t type = 1;
  if (auto it = body.find("type"); it != body.end()) {
    if (it->is_number_integer()) {
      type = it->get<int64_t>();
    } else {
      // The text is neither trimmed nor lower-cased, so "QRCode" keeps the default 1 and reads as
      // a page, while the text "0" parses to 0 and reads as a code.
      const QString t = it->is_string() ? QString::fromStdString(it->get<std::string>()) : detail::jsonText(*it);
      if (t == QLatin1String("qrcode") || t == QLatin1String("qr")) {
        type = 0;
      } else if (t != QLatin1String("link") && t != QLatin1String("url")) {
        bool ok = false;
        const qlonglong n = t.toLongLong(&ok);
        if (ok) type = n;
      }
    }
  }
  // Boolean true and the number 1 arrive as "true" and "1", so one comparison covers both forms.
  const QString data = text(body, "data");
  if (data == QLatin1String("true") || data == QLatin1String("1") || data == QLatin1String("success"))
    return {CheckoutResult::Kind::paid, {}};
  // Trimmed only for the test; the data goes out as it came, and the link functions below trim for
  // themselves.
  if (data.trimmed().isEmpty()) return out;
  return {type == 0 ? CheckoutResult::Kind::qrCode : CheckoutResult::Kind::url, data};
}

// Strict parsing refuses a malformed address instead of repairing it. Only web addresses with a
// host pass, so app schemes and bare paths do not.
bool isOpenableLink(const QString& url) {
  const QUrl u(url.trimmed(), QUrl::StrictMode);
  const QString scheme = u.scheme().toLower();
  return u.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !u.host().isEmpty();
}

// Wider than isOpenableLink: any scheme will do and no host is needed, so links that open a
// payment app pass too. Text without a scheme gives nothing.
std::optional<QUrl> paymentLink(const QString& text) {
  const QUrl u(text.trimmed(), QUrl::StrictMode);
  if (!u.isValid() || u.scheme().isEmpty()) return std::nullopt;
  return u;
}

std::optional<QUrl> paymentPageUrl(const QString& text) {
  if (!isOpenableLink(text)) return std::nullopt;
  return QUrl(text.trimmed(), QUrl::StrictMode);
}

// Keeps only scheme, host and port, so that order numbers, tokens in the query and user names do
// not show on screen. The ellipsis is added even when there was no path to cut.
QString linkPreview(const QUrl& url) {
  return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString() +
         QStringLiteral("/…");
}

QString refusedPaymentText(const QString& failed, const QString& link) { return failed + QLatin1Char(' ') + link; }

// Status 4 is closed and 2 waits for the user; any other number, unknown ones included, counts as
// pending.
TicketState ppanelTicketState(int64_t status) {
  if (status == 4) return TicketState::closed;
  if (status == 2) return TicketState::waitingForUser;
  return TicketState::pending;
}

// Closed wins over the reply status, so a closed ticket does not ask the user for an answer.
TicketState v2boardTicketState(int64_t status, int64_t replyStatus) {
  if (status == 1) return TicketState::closed;
  return replyStatus == 1 ? TicketState::waitingForUser : TicketState::pending;
}

// "zh_CN" becomes "zh-CN", and a name that already has a region or script keeps it. A bare
// language gets its region from the table, "en" giving "en-US"; one that is not listed repeats
// itself in capitals, "de" giving "de-DE".
QString knowledgeLanguageTag(const QString& localeName) {
  QString tag = localeName.trimmed();
  tag.replace('_', '-');
  if (tag.contains('-')) return tag;
  static const QHash<QString, QString> regions{{"en", "US"}, {"zh", "CN"}, {"ja", "JP"}, {"ko", "KR"},
                                               {"ru", "RU"}, {"vi", "VN"}, {"fr", "FR"}, {"es", "ES"}};
  return tag + '-' + regions.value(tag.toLower(), tag.toUpper());
}


// --- Plans ---------------------------------------------------------------------------

namespace {

using detail::jsonText;
using detail::member;
using detail::memberInt;
using detail::memberText;

// Goes through a text with two decimals, which also removes binary noise: 12.544 gives 12.54.
double round2(double v) { return QString::number(v, 'f', 2).toDouble(); }

// The result is an array of objects whatever the row holds, so callers can loop without testing
// types; entries that are no objects are dropped.
Json tiersOf(const Json& row) {
  const Json* d = member(row, "discount");
  if (!d) return Json::array();
  if (d->is_object()) return Json::array({*d});
  Json out = Json::array();
  if (d->is_array())
    for (const Json& t : *d)
      if (t.is_object()) out.push_back(t);
  return out;
}

// An empty "unit_time" also falls through to the second spelling, unlike the key pairs where mere
// presence decides.
QString unitTimeOf(const Json& row) {
  QString u = memberText(row, "unit_time");
  if (u.isEmpty()) u = memberText(row, "unitTime");
  return u;
}

// Keeps the key in the map with null, so a missing number stays distinct from 0.
Json intOrNull(std::optional<int64_t> v) { return v ? Json(*v) : Json(nullptr); }

// The tiers count billing units; a period of months reaches a tier of q units at q x the unit's months.
std::optional<int64_t> priceForMonths(int64_t unitPrice, const Json& tiers, int64_t months, const QString& unitTime) {
  if (months < 1) return std::nullopt;
  // A plan without a positive unit price costs 0 for every period rather than having no price.
  if (unitPrice < 1) return 0;
  return ppanelTierPrice(unitPrice, months, tiers, monthsPerBillingUnit(unitTime));
}

}  // namespace

// Matches by part of the word, so "Years" and "yearly" both give 12. A week gives 0, meaning it
// cannot be counted in months; callers then use the plain quantity. A null, empty or unknown unit
// counts as 1.
int64_t monthsPerBillingUnit(const QString& unitTime) {
  const QString u = (unitTime.isNull() ? QStringLiteral("Month") : unitTime).trimmed().toLower();
  if (u.contains("year")) return 12;
  if (u.contains("quarter") || u.contains("season")) return 3;
  if (u.contains("month")) return 1;
  if (u.contains("week")) return 0;
  return 1;
}

QString ppanelQuantityToPeriodType(int64_t quantity) { return PpanelAdapters::ppanelQuantityToPeriodType(quantity); }

// The prefix is nine characters long, so "ppanel_q_3" gives 3. A zero, a negative number or
// trailing letters give nothing.
std::optional<int64_t> ppanelPeriodTypeToQuantity(const QString& period) {
  if (!period.startsWith(QLatin1String("ppanel_q_"))) return std::nullopt;
  bool ok = false;
  const qlonglong q = period.mid(9).toLongLong(&ok);
  return ok && q > 0 ? std::optional<int64_t>(q) : std::nullopt;
}

// Accepts both the PPanel names and the six fixed legacy periods, "half_year_price" giving 6.
// One-time and reset prices have no quantity and give nothing.
std::optional<int64_t> periodTypeToQuantity(const QString& period) {
  if (auto q = ppanelPeriodTypeToQuantity(period)) return q;
  static const QHash<QString, int64_t> fixed{{"month_price", 1},     {"quarter_price", 3},   {"half_year_price", 6},
                                             {"year_price", 12},     {"two_year_price", 24}, {"three_year_price", 36}};
  auto it = fixed.find(period);
  return it == fixed.end() ? std::nullopt : std::optional<int64_t>(*it);
}

std::optional<double> tierDiscountOffPercentFromPrices(int64_t listPrice, int64_t price) {
  return PpanelAdapters::tierDiscountOffPercentFromPrices(listPrice, price);
}

// Turns the share to pay into the share saved: 85 gives 15, and 87.456 gives 12.54. From 100
// upwards nothing is saved, so there is no value to show.
std::optional<double> tierDiscountOffPercentFromPayPercent(std::optional<double> payPercent) {
  if (!payPercent || *payPercent >= 100 || 100 - *payPercent <= 0) return std::nullopt;
  return round2(100 - *payPercent);
}

// Builds the choices offered for one PPanel plan: a single unit first, then one per usable tier,
// ordered by quantity. A plan without a positive unit price offers none.
Json subscribeBillingOptionsFromRow(const Json& row) {
  Json out = Json::array();
  const int64_t unitPrice = memberInt(row, "unit_price").value_or(0);
  if (unitPrice < 1) return out;
  QString unitTime = unitTimeOf(row);
  if (unitTime.isEmpty()) unitTime = QStringLiteral("Month");
  const int64_t perUnit = monthsPerBillingUnit(unitTime);
  // Optional figures are left out of the option rather than written as null, so a reader must test
  // for the key.
  auto add = [&](int64_t quantity, int64_t price, std::optional<int64_t> listPrice, std::optional<double> payPercent) {
    Json o{{"quantity", quantity}, {"unit_time", unitTime.toStdString()}, {"price", price}};
    if (listPrice) o["list_price"] = *listPrice;
    if (payPercent) o["discount_percent"] = *payPercent;
    auto off = tierDiscountOffPercentFromPayPercent(payPercent);
    if (!off && listPrice && price < *listPrice) off = tierDiscountOffPercentFromPrices(*listPrice, price);
    if (off) o["tier_discount_off_percent"] = *off;
    // Two quarters give 2 x 3 = 6. For weeks perUnit is 0 and the quantity itself stands. The type
    // below is built from the quantity in billing units, not from this number.
    o["months"] = perUnit >= 1 ? quantity * perUnit : quantity;
    o["type"] = ppanelQuantityToPeriodType(quantity).toStdString();
    out.push_back(o);
  };
  const Json tiers = tiersOf(row);
  bool hasOne = false;
  // A unit counted in minutes is not offered singly by default; there a tier of quantity 1 may
  // supply that option instead.
  if (!unitTime.toLower().contains("minute")) {
    // One unit at the unit price; a tier of quantity 1 beside it is not offered.
    add(1, unitPrice, std::nullopt, std::nullopt);
    hasOne = true;
  }
  for (const Json& t : tiers) {
    const auto q = memberInt(t, "quantity");
    // Only quantity 1 is kept single. Two tiers of quantity 3 give two options, whereas
    // ppanelTierPayPercent takes the first of them.
    if (!q || *q < 1 || (*q == 1 && hasOne)) continue;
    if (*q == 1) hasOne = true;
    // Each tier at its own discount.
    const Json* d = member(t, "discount");
    const std::optional<double> pay = d ? number(*d) : std::nullopt;
    // A missing, unreadable or non-positive discount means the full price. With unit price 1000,
    // quantity 3 and discount 85 the price is 2550 and the list price 3000; from 100 upwards no
    // list price is given.
    const double paid = pay && *pay > 0 ? *pay : 100;
    const int64_t price = int64_t(std::llround(double(unitPrice) * double(*q) * (paid / 100.0)));
    add(*q, price, pay && *pay < 100 ? std::optional<int64_t>(unitPrice * *q) : std::nullopt, pay);
  }
  // The stable sort keeps tiers of equal quantity in the panel's order.
  std::stable_sort(out.begin(), out.end(),
                   [](const Json& a, const Json& b) { return a["quantity"].get<int64_t>() < b["quantity"].get<int64_t>(); });
  return out;
}

// Rewrites a PPanel plan row under the legacy keys, so the rest of the app reads one plan shape.
// Missing ids, sort order and times become 0, missing limits become null, and a missing "show" or
// "sell" reads as false.
Json subscribeRowToLegacyPlanJson(const Json& row) {
  const int64_t unitPrice = memberInt(row, "unit_price").value_or(0);
  const QString unitTime = unitTimeOf(row);
  const Json tiers = tiersOf(row);
  Json p = Json::object();
  p["id"] = memberInt(row, "id").value_or(0);
  p["group_id"] = memberInt(row, "node_group_id").value_or(0);
  if (unitPrice > 0) p["unit_price"] = unitPrice;
  if (!unitTime.isEmpty()) p["unit_time"] = unitTime.toStdString();
  if (Json options = subscribeBillingOptionsFromRow(row); !options.empty()) p["billing_options"] = options;
  p["transfer_enable"] = intOrNull(memberInt(row, "traffic"));
  p["device_limit"] = intOrNull(memberInt(row, "device_limit"));
  p["name"] = memberText(row, "name").toStdString();
  p["speed_limit"] = intOrNull(memberInt(row, "speed_limit"));
  p["show"] = member(row, "show") && panel::truthy(row["show"]);
  p["sort"] = memberInt(row, "sort").value_or(0);
  p["renew"] = member(row, "sell") && panel::truthy(row["sell"]);
  p["content"] = member(row, "description") ? Json(memberText(row, "description").toStdString()) : Json(nullptr);
  const std::pair<const char*, int64_t> periods[] = {{"month_price", 1},    {"quarter_price", 3},   {"half_year_price", 6},
                                                     {"year_price", 12},    {"two_year_price", 24}, {"three_year_price", 36}};
  // PPanel has no price per period, so the six legacy prices are computed. With a monthly unit at
  // 1000 and one tier of 12 at 80, "quarter_price" is 3000 and "year_price" 9600.
  for (const auto& [key, months] : periods) p[key] = intOrNull(priceForMonths(unitPrice, tiers, months, unitTime));
  p["onetime_price"] = nullptr;
  const auto reset = memberInt(row, "replacement");
  // Zero becomes null, so that it does not read as a reset that costs nothing.
  p["reset_price"] = reset && *reset >= 1 ? Json(*reset) : Json(nullptr);
  p["reset_traffic_method"] = nullptr;
  const auto inventory = memberInt(row, "inventory");
  // A negative inventory becomes null while 0 stays 0, which keeps a plan without a count apart
  // from one that is sold out.
  p["capacity_limit"] = inventory && *inventory >= 0 ? Json(*inventory) : Json(nullptr);
  p["created_at"] = memberInt(row, "created_at").value_or(0);
  p["updated_at"] = memberInt(row, "updated_at").value_or(0);
  return p;
}

// Only rows whose "show" is set are converted; a row without the key is left out. Rows of equal
// "sort" keep the panel's order.
Json subscribeCatalogToLegacyPlans(const Json& rows) {
  Json out = Json::array();
  if (rows.is_array())
    for (const Json& row : rows)
      if (row.is_object() && member(row, "show") && panel::truthy(row["show"])) out.push_back(subscribeRowToLegacyPlanJson(row));
  std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
    return memberInt(a, "sort").value_or(0) < memberInt(b, "sort").value_or(0);
  });
  return out;
}

// Only fractional numbers are rounded; integers, texts and null pass unchanged. The result of
// priceCents can be used without a test because the value is known to be a number.
Json normalizeLegacyPlanJson(Json plan) {
  if (!plan.is_object()) return plan;
  for (const char* key : {"month_price", "quarter_price", "half_year_price", "year_price", "two_year_price",
                          "three_year_price", "onetime_price", "reset_price"})
    if (auto it = plan.find(key); it != plan.end() && it->is_number_float()) *it = *priceCents(*it);
  // Xboard names a plan without stock "Sold out" instead of a count.
  if (auto it = plan.find("capacity_limit"); it != plan.end() && it->is_string() && !priceCents(*it)) *it = 0;
  return plan;
}

QString resolvePpanelLanguage() {
  const AppLocale locale = currentAppLocale();
  // Without a known language the panel is asked in Chinese. Otherwise the country is added only
  // when the locale has one.
  if (locale.languageCode.isEmpty()) return QStringLiteral("zh-CN");
  return locale.countryCode.isEmpty() ? locale.languageCode : locale.languageCode + '-' + locale.countryCode;
}

// --- Orders ----------------------------------------------------------------------------

QString orderTypeToPeriod(int64_t type, std::optional<int64_t> quantity) {
  // A positive quantity names the period, so a new order for 3 units and a renewal for 3 get the
  // same name. Resets and recharges ignore the quantity, and an unknown type without one gives an
  // empty text.
  const bool q = quantity && *quantity > 0;
  switch (type) {
    case 1: return q ? ppanelQuantityToPeriodType(*quantity) : QStringLiteral("ppanel_new");
    case 2: return q ? ppanelQuantityToPeriodType(*quantity) : QStringLiteral("ppanel_renew");
    case 3: return QStringLiteral("reset_price");
    case 4: return QStringLiteral("ppanel_recharge");
    default: return q ? ppanelQuantityToPeriodType(*quantity) : QString();
  }
}

// Rewrites a PPanel order under the legacy keys. Where a value has two possible keys, the PPanel
// name is tried first and the legacy name second.
Json orderRowToLegacyOrderJson(const Json& row) {
  // The first key present decides: an unreadable value there gives the default, not the second key.
  auto either = [&](const char* a, const char* b) { return member(row, a) ? memberInt(row, a) : memberInt(row, b); };
  const Json* pay = member(row, "payment");
  // A payment that is no object is treated as absent, so the method and the payment id come from
  // the row itself.
  if (pay && !pay->is_object()) pay = nullptr;
  const int64_t type = memberInt(row, "type").value_or(0);
  // With only an "order_no" of A1, the result has "trade_no" A1 and "callback_no" null; a filled
  // "trade_no" goes into both.
  const QString tradeNo = memberText(row, "trade_no").trimmed();
  const QString orderNo = memberText(row, "order_no").trimmed();
  int64_t status = 0;
  // PPanel's 2 becomes 1, 3 and 4 both become 2, and 5 becomes 3. Status 1, a missing one and
  // unknown ones end as 0.
  switch (memberInt(row, "status").value_or(0)) {
    case 2: status = 1; break;
    case 3:
    case 4: status = 2; break;
    case 5: status = 3; break;
    default: break;
  }
  Json plan;
  // A full plan comes with the row when it has a "subscribe" object. Otherwise a minimal plan
  // carries just the id with an empty name, so readers still find an object under "plan".
  if (const Json* sub = member(row, "subscribe"); sub && sub->is_object())
    plan = subscribeRowToLegacyPlanJson(*sub);
  else
    plan = Json{{"id", either("subscribe_id", "plan_id").value_or(0)}, {"group_id", 0}, {"transfer_enable", 0}, {"name", ""},
                {"show", 1}, {"renew", 1}, {"created_at", 0}, {"updated_at", 0}};
  // The method's name when the payment names one (an empty name too), else its platform, else "method".
  Json method = nullptr;
  if (pay)
    for (const char* key : {"name", "platform"})
      if (member(*pay, key)) {
        method = memberText(*pay, key).toStdString();
        break;
      }
  if (method.is_null() && member(row, "method")) method = memberText(row, "method").toStdString();
  // The payment's own id wins; the row's "payment_id" is used when that one is missing or
  // unreadable.
  std::optional<int64_t> paymentId = pay ? memberInt(*pay, "id") : std::nullopt;
  if (!paymentId) paymentId = memberInt(row, "payment_id");
  // A missing total is written as 0, but a missing fee or discount as null, so readers must allow
  // null for those two.
  return Json{{"id", intOrNull(memberInt(row, "id"))},
              {"invite_user_id", intOrNull(memberInt(row, "invite_user_id"))},
              {"user_id", intOrNull(memberInt(row, "user_id"))},
              {"plan_id", either("subscribe_id", "plan_id").value_or(0)},
              {"coupon_id", intOrNull(memberInt(row, "coupon_id"))},
              {"payment_id", intOrNull(paymentId)},
              {"type", type},
              {"period", orderTypeToPeriod(type, memberInt(row, "quantity")).toStdString()},
              {"trade_no", (tradeNo.isEmpty() ? orderNo : tradeNo).toStdString()},
              {"callback_no", tradeNo.isEmpty() ? Json(nullptr) : Json(tradeNo.toStdString())},
              {"total_amount", either("amount", "total_amount").value_or(0)},
              {"handling_amount", intOrNull(either("fee_amount", "handling_amount"))},
              // Here the second key stands in whenever the first gives no integer.
              {"discount_amount", intOrNull(memberInt(row, "coupon_discount") ? memberInt(row, "coupon_discount")
                                                                              : memberInt(row, "discount_amount"))},
              {"status", status},
              {"commission_status", memberInt(row, "commission_status").value_or(0)},
              {"commission_balance", either("commission", "commission_balance").value_or(0)},
              {"paid_at", intOrNull(memberInt(row, "paid_at"))},
              {"created_at", memberInt(row, "created_at").value_or(0)},
              {"updated_at", memberInt(row, "updated_at").value_or(0)},
              {"plan", plan},
              {"payment_method", method},
              {"payment_url", member(row, "checkout_url") ? Json(memberText(row, "checkout_url").toStdString()) : Json(nullptr)}};
}

// Rounds fractional amounts as in plans, and treats the plan inside the order the same way. A null
// plan passes unchanged.
Json normalizeLegacyOrderJson(Json order) {
  if (!order.is_object()) return order;
  for (const char* key : {"total_amount", "handling_amount", "discount_amount", "surplus_amount", "refund_amount",
                          "balance_amount", "commission_balance", "actual_commission_balance"})
    if (auto it = order.find(key); it != order.end() && it->is_number_float()) *it = *priceCents(*it);
  if (auto it = order.find("plan"); it != order.end()) *it = normalizeLegacyPlanJson(*it);
  return order;
}

namespace {

// Chinese and localized texts must match exactly; the English one ignores case.
bool containsAny(const QString& message, std::initializer_list<const char*> chinese, const char* english, const QString& localized) {
  for (const char* c : chinese)
    if (message.contains(QString::fromUtf8(c))) return true;
  if (message.toLower().contains(QString::fromUtf8(english).toLower())) return true;
  // The test for an empty text is needed because contains is true for an empty string and would
  // match every message.
  return !localized.isEmpty() && message.contains(localized);
}

}  // namespace

// The app's own text counts as well, so a message already replaced by localizePanelOrderMessage is
// still recognised in the same language.
bool messageIndicatesExpiredRenewBlocked(const QString& m) {
  return containsAny(m, {"订阅已过期，请更换其它订阅", "訂閱已過期，請更換其它訂閱"},
                     "This subscription has expired, please change to another subscription",
                     currentAppLocalizations().planExpiredRenewBlocked());
}

bool messageIndicatesCannotRenew(const QString& m) {
  return containsAny(m, {"该订阅无法续费，请更换其它订阅", "該訂閱無法續費，請更換其它訂閱"},
                     "This subscription cannot be renewed, please change to another subscription",
                     currentAppLocalizations().planCannotRenewBlocked());
}

bool messageIndicatesPlanSoldOut(const QString& m) {
  return containsAny(m, {"该订阅已售罄，请更换其它订阅", "該訂閱已售罄，請更換其它訂閱"},
                     "This subscription has been sold out, please choose another subscription",
                     currentAppLocalizations().planSoldOutBlocked());
}

// Covers both an order that is not paid and one still being opened. Short fragments are searched,
// so longer sentences containing them match too.
bool messageIndicatesPendingOrder(const QString& m) {
  const AppLocalizations& l10n = currentAppLocalizations();
  return m.contains(QString::fromUtf8("未付款")) || m.contains(QString::fromUtf8("开通中")) ||
         (!l10n.orderUnpaid().isEmpty() && m.contains(l10n.orderUnpaid())) ||
         (!l10n.openingService().isEmpty() && m.contains(l10n.openingService()));
}

// The exception prefix goes first, so that a message matching no rule is shown without it. Known
// refusals are replaced whole, dropping any words around them.
QString localizePanelOrderMessage(const QString& message) {
  const QString t = stripExceptionPrefix(message.trimmed());
  if (t.isEmpty()) return t;
  const AppLocalizations& l10n = currentAppLocalizations();
  if (messageIndicatesExpiredRenewBlocked(t)) return l10n.planExpiredRenewBlocked();
  if (messageIndicatesCannotRenew(t)) return l10n.planCannotRenewBlocked();
  if (messageIndicatesPlanSoldOut(t)) return l10n.planSoldOutBlocked();
  if (t.contains(QString::fromUtf8("订阅计划不存在"))) return l10n.subscriptionPlanNotExist();
  return t;
}

bool isPanelExpiredRenewBlocked(const PlanDetail& plan, const std::optional<SubscribeInfo>& info) {
  // Concerns only the user's own plan, and only once the panel no longer shows it; for another
  // plan, or without subscription data, the answer is no.
  if (plan.show != 0 || !info || info->plan.id != plan.id) return false;
  return info->isExpired();
}

bool shouldShowResetTrafficButton(const std::optional<SubscribeInfo>& info) {
  // A reset needs a running plan with an end date: plan id 0, a missing or zero expiry and an
  // expired plan all hide the button, however little traffic is left.
  if (!info || info->plan.id == 0 || !info->expiredAt || *info->expiredAt == 0 || info->isExpired()) return false;
  return info->isLowOrExhaustedTraffic();
}

// --- Invites and commission ------------------------------------------------------------

Json inviteCodeResponseToLegacyJson(const Json& affiliate, const Json& site, const Json& user) {
  // PPanel gives each user one referral code instead of a list, so the result has one entry, or
  // none when the code is blank. The entry has no id of its own and carries the user's id.
  const int64_t id = memberInt(user, "id").value_or(0);
  const QString code = memberText(user, "refer_code").trimmed();
  Json codes = Json::array();
  if (!code.isEmpty())
    codes.push_back(Json{{"id", id}, {"user_id", id}, {"code", code.toStdString()}, {"status", 0}, {"pv", 0},
                         {"created_at", memberInt(user, "created_at").value_or(0)},
                         {"updated_at", memberInt(user, "updated_at").value_or(0)}});
  std::optional<int64_t> commission = memberInt(user, "commission");
  // The second key is used only when "commission" is missing or null; an unreadable "commission"
  // counts as 0.
  if (!member(user, "commission")) commission = memberInt(user, "commission_balance");
  int64_t percent = memberInt(user, "referral_percentage").value_or(0);
  // The user's own rate wins when it is positive, else the site's applies: user 0 and site 10 give
  // 10. A negative rate ends as 0.
  if (percent <= 0)
    if (const Json* invite = member(site, "invite"); invite && invite->is_object())
      percent = memberInt(*invite, "referral_percentage").value_or(0);
  // "stat" is read by position: registrations, total commission, current commission, percentage.
  // Changing the order would put the wrong figure on each label.
  return Json{{"codes", codes},
              {"stat", Json::array({memberInt(affiliate, "registers").value_or(0),
                                    memberInt(affiliate, "total_commission").value_or(0), commission.value_or(0),
                                    std::max<int64_t>(percent, 0)})}};
}

// Takes either a "data" object with "list" and "total" or a plain list found by listFromEnvelope,
// and gives the legacy row shape. A body that is no object gives an empty list, not an error.
Json commissionLogsEnvelopeToLegacyJson(const Json& body) {
  if (!body.is_object()) return Json{{"data", Json::array()}, {"total", 0}};
  Json rows = Json::array();
  std::optional<int64_t> total;
  if (const Json* data = member(body, "data"); data && data->is_object()) {
    if (const Json* list = member(*data, "list"); list && list->is_array()) rows = *list;
    total = memberInt(*data, "total");
  } else if (auto list = panel::listFromEnvelope(body)) {
    rows = *list;
  }
  Json out = Json::array();
  int64_t position = 0;
  for (const Json& row : rows) {
    if (!row.is_object()) continue;
    // Counts only rows that are objects, from 1, and serves as the id of a row without one.
    ++position;
    QString trade = memberText(row, "order_no");
    if (trade.isEmpty()) trade = memberText(row, "trade_no");
    std::optional<int64_t> amount = member(row, "amount") ? memberInt(row, "amount") : memberInt(row, "get_amount");
    std::optional<int64_t> at = member(row, "timestamp") ? memberInt(row, "timestamp") : memberInt(row, "created_at");
    out.push_back(Json{{"id", memberInt(row, "id").value_or(position)}, {"trade_no", trade.toStdString()},
                       {"order_amount", memberInt(row, "order_amount").value_or(0)}, {"get_amount", amount.value_or(0)},
                       {"created_at", at.value_or(0)}});
  }
  // Without a reported total the number of rows stands in. A reported 0 is also replaced by the
  // number of converted rows, so 0 beside two rows gives 2.
  int64_t t = total.value_or(int64_t(rows.size()));
  if (t == 0) t = int64_t(out.size());
  return Json{{"data", out}, {"total", t}};
}

Json withdrawCompatFromSiteConfig(const Json& site) {
  QString symbol;
  if (const Json* currency = member(site, "currency"); currency && currency->is_object())
    symbol = memberText(*currency, "currency_symbol");
  Json methods = Json::array();
  // A filled array replaces what was found before, while an object only adds its keys when nothing
  // was found yet. Since the places are visited in a fixed order, a later array wins: a top-level
  // list of A and a "withdraw" list of B give B.
  auto offer = [&](const Json* v) {
    if (!v) return;
    if (v->is_array() && !v->empty()) {
      methods = Json::array();
      for (const Json& m : *v) methods.push_back(jsonText(m).toStdString());
    } else if (v->is_object() && methods.empty()) {
      for (const auto& [k, _] : v->items()) methods.push_back(k);
    }
  };
  offer(member(site, "withdraw_methods"));
  for (const char* section : {"invite", "commission"})
    if (const Json* o = member(site, section); o && o->is_object()) offer(member(*o, "withdraw_methods"));
  if (const Json* w = member(site, "withdraw"); w && w->is_object()) {
    // Within "withdraw" the first of the three keys that is not null is used, even if it turns out
    // to be empty.
    const Json* v = member(*w, "methods");
    if (!v) v = member(*w, "list");
    if (!v) v = member(*w, "withdraw_methods");
    offer(v);
  }
  return Json{{"currency_symbol", symbol.toStdString()}, {"withdraw_methods", methods}};
}

std::optional<QString> resolvePanelStaticAssetUrl(const std::optional<QString>& path, const QString& apiBase) {
  if (!path || path->trimmed().isEmpty()) return std::nullopt;
  const QString p = path->trimmed();
  const QString lower = p.toLower();
  // The lower-case copy serves only this test; the address is returned in its own spelling,
  // because paths and data URLs depend on case.
  if (lower.startsWith("http://") || lower.startsWith("https://") || lower.startsWith("data:")) return p;
  const QUrl base(apiBase.trimmed());
  if (apiBase.trimmed().isEmpty() || !base.isValid() || base.host().isEmpty()) return std::nullopt;
  // The path is put after the origin of apiBase, so a path in the base itself is dropped. A
  // relative "img/a.png" gets the missing slash.
  return urlOrigin(base) + (p.startsWith('/') ? p : '/' + p);
}

}  // namespace ks::account
