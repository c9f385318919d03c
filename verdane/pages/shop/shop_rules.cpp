/*
 * Turns the panel's plans, coupons and orders into the figures, labels and decisions the shop
 * pages show. The constant period table drives the price options of the plan card as well as those
 * of the plan detail, so both keep the same order and keys. For a plan's detail, planDetailOptions
 * builds the list, defaultOptionIndex picks an entry, optionQuantity gives its PPanel quantity and
 * priceBreakdown works out the amounts. JSON from the panel goes through tolerant readers, so a
 * field of an unexpected type ends as a default value. Nothing here keeps state between calls
 * apart from constant tables, and amounts stay whole cents in int64_t.
 */
#include "verdane/pages/shop/shop_rules.h"

#include "verdane/common/account/checkout_runner.h"
#include "verdane/common/account/money.h"
#include "verdane/common/account/shop.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/model_utils.h"

#include <QDateTime>
#include <QJsonDocument>
#include <cmath>

namespace ks::pages {

namespace {

// Member pointers let one row read the same price from a Plan or a PlanDetail and fetch its label
// from whichever localization the caller passes, so no translated text is stored in the table.
struct PeriodRow {
  const char* key;
  int64_t months;
  std::optional<int64_t> Plan::*planField;
  std::optional<int64_t> PlanDetail::*detailField;
  QString (AppLocalizations::*label)() const;
};

// Row order is display order, and it also decides the default: defaultOptionIndex falls back to
// the first option, the monthly one when that price is present. The keys become DetailOption::type
// and are matched again in orderPeriodText, so a key changed here must change there too. Months of
// 0 marks the one-time price, which has no length to multiply.
const PeriodRow kPeriods[] = {
    {"month_price", 1, &Plan::monthPrice, &PlanDetail::monthPrice, &AppLocalizations::month},
    {"quarter_price", 3, &Plan::quarterPrice, &PlanDetail::quarterPrice, &AppLocalizations::quarter},
    {"half_year_price", 6, &Plan::halfYearPrice, &PlanDetail::halfYearPrice, &AppLocalizations::halfYear},
    {"year_price", 12, &Plan::yearPrice, &PlanDetail::yearPrice, &AppLocalizations::year},
    {"two_year_price", 24, &Plan::twoYearPrice, &PlanDetail::twoYearPrice, &AppLocalizations::twoYear},
    {"three_year_price", 36, &Plan::threeYearPrice, &PlanDetail::threeYearPrice, &AppLocalizations::threeYear},
    {"onetime_price", 0, &Plan::onetimePrice, &PlanDetail::onetimePrice, &AppLocalizations::oneTime},
};

// Strings come out without JSON quotes and null as empty text; any other value is written as JSON,
// so the number 5 gives "5".
QString jsonText(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_null()) return {};
  return QString::fromStdString(v.dump());
}

// Accepts numbers sent as text or as decimals: 12.7 and " 12.7 " both give 12, true gives 1. Text
// that is no number, null, arrays and objects give nullopt, so the caller chooses the default.
std::optional<int64_t> lenientInt(const Json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number()) return int64_t(std::trunc(v.get<double>()));
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_string()) {
    bool ok = false;
    const QString t = QString::fromStdString(v.get<std::string>()).trimmed();
    // The integer reading goes first because a double holds whole numbers exactly only up to 2^53;
    // the double is tried just for text such as "12.7".
    const qlonglong n = t.toLongLong(&ok);
    if (ok) return n;
    const double d = t.toDouble(&ok);
    if (ok && std::isfinite(d)) return int64_t(std::trunc(d));
  }
  return std::nullopt;
}

// A count of billing units: the count, " / " and the unit's period word; a unit the catalogue
// does not know keeps the panel's word.
QString unitsLabel(int64_t quantity, const QString& unitTime, const AppLocalizations& l) {
  // A blank unit counts as a month, so quantity 3 with no unit reads "3 / " and the month word.
  QString key = unitTime.trimmed();
  if (key.isEmpty()) key = QStringLiteral("Month");
  const QString lower = key.toLower();
  QString unit = unitTime;
  if (lower.contains(QLatin1String("month"))) unit = l.month();
  else if (lower.contains(QLatin1String("quarter")) || lower.contains(QLatin1String("season"))) unit = l.quarter();
  else if (lower.contains(QLatin1String("year"))) unit = l.year();
  return QString::number(quantity) + QStringLiteral(" / ") + unit;
}

}  // namespace

QList<PlanPriceOption> planPriceOptions(const Plan& plan, const AppLocalizations& l) {
  QList<PlanPriceOption> out;
  for (const PeriodRow& row : kPeriods) {
    const auto& price = plan.*(row.planField);
    // Tests presence, not value: a price of 0 is a free period and stays listed, while an absent
    // one is skipped.
    if (!price) continue;
    const QString label = (l.*(row.label))();
    out.append({label, QStringLiteral("/") + label, *price, row.months, QString::fromLatin1(row.key)});
  }
  return out;
}

bool planHasPeriodicPrice(const Plan& p) {
  return p.monthPrice || p.quarterPrice || p.halfYearPrice || p.yearPrice || p.twoYearPrice || p.threeYearPrice;
}
bool planHasOnetimePrice(const Plan& p) { return p.onetimePrice.has_value(); }

// Decides by trial parsing. A JSON array is the feature list itself; an object may carry
// "features" and "description"; everything else stays rich text. An object whose feature list is
// missing or empty falls back to its description as text, and without one to the raw input. Blank
// input gives empty content.
PlanContent PlanContent::from(const QString& raw) {
  PlanContent html;
  const QString trimmed = raw.trimmed();
  if (trimmed.isEmpty()) return html;
  // With exceptions turned off, a failed parse returns a discarded value; plain HTML takes that
  // path and is kept as it came, untrimmed.
  const Json decoded = Json::parse(trimmed.toStdString(), nullptr, false);
  html.html = raw;
  if (decoded.is_discarded()) return html;
  if (decoded.is_array()) {
    PlanContent list;
    list.isFeatures = true;
    list.features = decoded;
    return list;
  }
  if (decoded.is_object()) {
    std::optional<QString> description;
    if (decoded.contains("description")) {
      const QString d = jsonText(decoded["description"]).trimmed();
      if (!d.isEmpty()) description = d;
    }
    // Looking the key up with contains first matters because operator[] on a const Json requires
    // the key to exist.
    const Json features = decoded.contains("features") ? decoded["features"] : Json(nullptr);
    if (features.is_array() && !features.empty()) {
      PlanContent list;
      list.isFeatures = true;
      list.features = features;
      list.description = description;
      return list;
    }
    if (description) {
      PlanContent text;
      text.html = *description;
      return text;
    }
  }
  return html;
}

// Rich text has no items to count, so it is given a fixed 6 for the height estimate.
int planContentFeatureCount(const std::optional<PlanContent>& content) {
  if (!content) return 0;
  return content->isFeatures ? int(content->features.size()) : 6;
}

// Three features and two periods give 252 + 96 = 348, or 300 under a maxHeight of 300. A cap that
// is zero, negative, infinite or NaN is ignored.
double planCardEstimatedHeight(int featureCount, int optionCount, std::optional<double> maxHeight) {
  const double base = optionCount < 2 ? 200 : 252;
  const double estimate = base + 32.0 * std::clamp(featureCount, 0, 40);
  if (maxHeight && std::isfinite(*maxHeight) && *maxHeight > 0) return std::min(*maxHeight, estimate);
  return estimate;
}

// A height of 400 gives 368, while 300 would give 268 and is raised to 280. An infinite or NaN
// height also ends at 280, so the result is always a finite limit.
double planGridMaxCardHeight(double height) {
  const double v = height - 32;
  return std::isfinite(v) && v > 0 && v >= 280 ? v : 280;
}

bool planFeatureIsSupported(const Json& value) {
  if (value.is_null()) return true;
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) {
    // Trimmed and lowercased first, so " No " also means unsupported. Empty text is none of the
    // four words and counts as supported.
    const QString t = QString::fromStdString(value.get<std::string>()).trimmed().toLower();
    return !(t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("no") || t == QLatin1String("off"));
  }
  return true;
}

// An item that is not an object contains neither key and gives empty text. A blank "feature" does
// not hide the label.
QString planFeatureText(const Json& feature) {
  if (feature.contains("feature")) {
    const QString t = jsonText(feature["feature"]).trimmed();
    if (!t.isEmpty()) return t;
  }
  if (feature.contains("label")) return jsonText(feature["label"]);
  return {};
}

// Anything but an object gives a coupon of type 0, which leaves prices unchanged and has an empty
// description.
Coupon Coupon::fromJson(const Json& j) {
  Coupon c;
  if (!j.is_object()) return c;
  // A missing or unreadable number becomes 0, so a coupon with no usable type takes nothing off.
  auto num = [&](const char* k) { return j.contains(k) ? lenientInt(j[k]).value_or(0) : 0; };
  c.id = num("id");
  c.type = num("type");
  c.value = num("value");
  if (j.contains("code")) c.code = jsonText(j["code"]);
  if (j.contains("name")) c.name = jsonText(j["name"]);
  return c;
}

// Type 1 with 500 off a price of 300 gives 0, not -200. Type 2 with 15 off a price of 50 gives 50
// * 85 / 100 = 42.5, rounded to 43.
int64_t Coupon::discountedPrice(int64_t price) const {
  if (type == 1) return std::max<int64_t>(0, price - value);
  if (type == 2) return std::max<int64_t>(0, int64_t(std::llround(double(price * (100 - value)) / 100.0)));
  return price;
}

QString Coupon::description(const QString& symbol, const AppLocalizations& l) const {
  if (type == 1) return QStringLiteral("-") + account::formatMoney(symbol, value);
  // The price share left, in tenths: 20 off is 8折, 15 off is 8.5折.
  if (type == 2) return QString::number(double(100 - value) / 10.0, 'g', 15) + QStringLiteral("折");
  return {};
}

// The presence checks come before each value is read, and their order must stay that way. An
// absent or zero expiry counts as not eligible, and a subscription to another plan never offers
// this plan's reset.
bool shouldShowResetPackage(const PlanDetail& plan, const std::optional<SubscribeInfo>& info) {
  if (!info || !plan.resetPrice || *plan.resetPrice <= 0) return false;
  if (info->plan.id != plan.id || !info->expiredAt || *info->expiredAt == 0 || info->isExpired()) return false;
  return info->isLowOrExhaustedTraffic();
}

QList<DetailOption> planDetailOptions(const PlanDetail& plan, const std::optional<SubscribeInfo>& info,
                                      const std::map<int64_t, PpanelOrderPre>& prePrices, const QSet<int64_t>& preLoading,
                                      const AppLocalizations& l) {
  QList<DetailOption> out;
  // Tiers replace the period prices entirely; the period table is read only when the plan has no
  // tiers.
  if (plan.billingOptions && !plan.billingOptions->isEmpty()) {
    for (const PlanBillingOption& tier : *plan.billingOptions) {
      DetailOption o;
      // Pre-prices are keyed by quantity. When one is there, the option's price, list price and
      // discount all come from it, so the three figures never mix two sources.
      const auto pre = prePrices.find(tier.quantity);
      const bool hasPre = pre != prePrices.end();
      o.price = hasPre ? pre->second.amount : tier.price;
      o.tierListPrice = hasPre ? std::optional<int64_t>(pre->second.price) : tier.listPrice;
      // With a preview, the share its amount takes off its price.
      o.tierDiscountOffPercent = hasPre ? account::tierDiscountOffPercentFromPrices(pre->second.price, pre->second.amount)
                                        : tier.tierDiscountOffPercent;
      o.months = tier.months;
      o.type = tier.type;
      o.ppanelQuantity = tier.quantity;
      o.isPreLoading = preLoading.contains(tier.quantity);
      o.period = unitsLabel(tier.quantity, tier.unitTime, l);
      out.append(o);
    }
  } else {
    for (const PeriodRow& row : kPeriods) {
      const auto& price = plan.*(row.detailField);
      if (!price) continue;
      DetailOption o;
      o.period = (l.*(row.label))();
      o.price = *price;
      o.months = row.months;
      o.type = QString::fromLatin1(row.key);
      // The list price is what the months would cost at the unit price: 12 months at 1000 is
      // 12000, to set against a yearly price of, say, 9600. The one-time row has 0 months and gets
      // none.
      if (row.months > 0 && plan.unitPrice && *plan.unitPrice > 0) o.tierListPrice = row.months * *plan.unitPrice;
      out.append(o);
    }
  }
  // Fills in only a missing percentage, so one given by the tier or worked out from a pre-price is
  // kept. It runs before the reset option is added, which has no list price to compare.
  for (DetailOption& o : out)
    if (!o.tierDiscountOffPercent && o.tierListPrice)
      o.tierDiscountOffPercent = account::tierDiscountOffPercentFromPrices(*o.tierListPrice, o.price);
  // With the subscription still unknown the reset is listed but marked as loading; once it is
  // known, shouldShowResetPackage decides.
  if (plan.resetPrice && (!info || shouldShowResetPackage(plan, info))) {
    DetailOption reset;
    reset.period = l.resetPrice();
    reset.price = *plan.resetPrice;
    reset.type = QStringLiteral("reset_price");
    reset.isLoading = !info;
    out.append(reset);
  }
  return out;
}

// Each criterion that finds nothing falls through to the next, so a period type the plan no longer
// offers still ends on a valid index. Callers must handle -1 before indexing.
int defaultOptionIndex(const QList<DetailOption>& options, const std::optional<QString>& periodType,
                       std::optional<int64_t> periodMonths) {
  if (options.isEmpty()) return -1;
  if (periodType)
    for (int i = 0; i < options.size(); ++i)
      if (options[i].type == *periodType) return i;
  if (periodMonths)
    for (int i = 0; i < options.size(); ++i)
      if (options[i].months == *periodMonths) return i;
  return 0;
}

std::optional<int64_t> optionQuantity(const DetailOption& option) {
  if (option.ppanelQuantity) return option.ppanelQuantity;
  return account::ppanelPeriodTypeToQuantity(option.type);
}

// A pre-price supplies everything but the price, and the coupon is then not applied again here.
// Without one, a price of 8000, a list price of 10000 and a coupon of 10 percent give a tier
// discount of 2000, 7200 to pay and a coupon discount of 800.
PriceBreakdown priceBreakdown(const DetailOption& option, const std::optional<PpanelOrderPre>& pre,
                              const std::optional<Coupon>& coupon) {
  PriceBreakdown b;
  b.price = option.price;
  b.list = pre ? pre->price : option.tierListPrice.value_or(b.price);
  b.tierDiscount = pre ? pre->discount : (b.price < b.list ? b.list - b.price : 0);
  b.pay = pre ? pre->amount : coupon ? coupon->discountedPrice(b.price) : b.price;
  // The inner max keeps the upper bound at 0 or more, since std::clamp needs its bounds in order.
  // A coupon that raised the amount would show a discount of 0.
  b.couponDiscount = pre ? pre->couponDiscount : std::clamp<int64_t>(b.price - b.pay, 0, std::max<int64_t>(0, b.price));
  if (pre) b.fee = pre->feeAmount;
  return b;
}

QString tierDiscountBadge(double percent, const QString& sale) {
  const QString n = percent == std::floor(percent) ? QString::number(int64_t(percent)) : QString::number(percent, 'f', 2);
  return QStringLiteral("-") + n + QStringLiteral("% ") + sale;
}

// Known keys are looked up first; then "ppanel_q_N" is read as N months, so "ppanel_q_3" gives the
// text for 3. A count that is zero, negative or no number ends as the unknown period.
QString orderPeriodText(const QString& period, const AppLocalizations& l) {
  // Built once and holds member pointers instead of texts, so a later call with another
  // localization still gets that language.
  static const std::map<QString, QString (AppLocalizations::*)() const> known{
      {"deposit", &AppLocalizations::balanceRecharge},         {"ppanel_recharge", &AppLocalizations::ppanelOrderTypeRecharge},
      {"ppanel_new", &AppLocalizations::ppanelOrderTypeNew},   {"ppanel_renew", &AppLocalizations::ppanelOrderTypeRenew},
      {"month_price", &AppLocalizations::monthPrice},          {"quarter_price", &AppLocalizations::quarterPrice},
      {"half_year_price", &AppLocalizations::halfYearPrice},   {"year_price", &AppLocalizations::yearPrice},
      {"two_year_price", &AppLocalizations::twoYearPrice},     {"three_year_price", &AppLocalizations::threeYearPrice},
      {"onetime_price", &AppLocalizations::oneTimePrice},      {"reset_price", &AppLocalizations::resetPrice}};
  if (auto it = known.find(period); it != known.end()) return (l.*(it->second))();
  if (period.startsWith(QLatin1String("ppanel_q_"))) {
    bool ok = false;
    // 9 is the length of "ppanel_q_"; the two must change together.
    const qlonglong n = period.mid(9).toLongLong(&ok);
    if (ok && n > 0) return l.billingMonths(n);
  }
  return l.unknownPeriod();
}

// The precedence differs by panel: for PPanel a plan name wins over the order type, while
// elsewhere a deposit is recognised first and wins over any plan name.
QString orderTitle(const Order& order, bool ppanel, const AppLocalizations& l) {
  const QString name = order.plan ? order.plan->name.trimmed() : QString();
  if (ppanel) {
    if (!name.isEmpty()) return name;
    switch (order.type) {
      case 1: return l.ppanelOrderTypeNew();
      case 2: return l.ppanelOrderTypeRenew();
      case 3: return l.resetPrice();
      case 4: return l.ppanelOrderTypeRecharge();
      default: return l.unknownPlanName();
    }
  }
  if (order.period == QLatin1String("deposit") || order.type == 9) return l.balanceRecharge();
  // A plan that is merely named "deposit", in any case, is not shown as a name and ends as the
  // unknown plan.
  if (!name.isEmpty() && name.compare(QLatin1String("deposit"), Qt::CaseInsensitive) != 0) return name;
  return l.unknownPlanName();
}

QString orderTime(int64_t unixTime) {
  return dateTimeFromUnixEpoch(unixTime).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString cutInTheMiddle(const QString& text, double room, const std::function<double(const QString&)>& width) {
  if (width(text) <= room) return text;
  const QString mark = QStringLiteral("…");
  // Whole characters only: a pair of surrogates is never split.
  const QList<uint> chars = text.toUcs4();
  // Splits the kept characters with the odd one going to the start: keeping 5 takes 3 from the
  // front and 2 from the back.
  auto cut = [&](qsizetype kept) {
    const qsizetype head = (kept + 1) / 2;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), head) + mark +
           QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData() + chars.size() - (kept - head)), kept - head);
  };
  // The whole text is already known not to fit, so the search starts one character below its
  // length. It relies on the width growing with the number of characters kept.
  qsizetype low = 0, high = chars.size() - 1;  // `low` characters always fit
  while (low < high) {
    // Rounds up on purpose: with low 3 and high 4, rounding down would give 3 again and, if that
    // fits, the loop would never end.
    const qsizetype mid = (low + high + 1) / 2;
    if (width(cut(mid)) <= room) low = mid;
    else high = mid - 1;
  }
  return cut(low);
}

std::optional<QUrl> safeShopUrl(const QString& text) {
  std::optional<QUrl> url = paymentPageUrl(text);
  if (url && !url->userInfo().isEmpty()) return std::nullopt;
  return url;
}

QString shopLinkPreview(const QUrl& url) { return account::linkPreview(url); }

bool isPaymentSuccessUrl(const QString& address) {
  if (address.isEmpty()) return false;
  // The address is lowercased and the markers are not, so a new marker has to be written in lower
  // case to match.
  const QString lower = address.toLower();
  for (const char* marker : {"/pay/success", "/payment/success", "/order/success", "success=1", "status=success",
                             "trade_status=trade_success", "resultcode=success"})
    if (lower.contains(QLatin1String(marker))) return true;
  return false;
}

// The fee is worked out on the order's total when there is an order, not on the payAmount passed
// in. Without a method no fee is added.
int64_t finalPayAmount(const std::optional<OrderDetail>& order, int64_t payAmount, const std::optional<PaymentMethod>& method) {
  const int64_t base = order ? order->totalAmount : payAmount;
  if (!method) return base;
  return base + account::calculateHandlingFeeCents(base, method->handlingFeePercent, method->handlingFeeFixed);
}

// Differing amounts are enough on their own, even with no order. Otherwise the order must have a
// total of at least one cent or one of its four adjustment figures set.
bool shouldShowFinalAmount(const std::optional<OrderDetail>& order, int64_t listAmount, int64_t payAmount) {
  if (listAmount != payAmount) return true;
  if (!order) return false;
  return order->totalAmount >= 1 || order->surplusAmount || order->discountAmount || order->balanceAmount ||
         order->handlingAmount;
}

int waitSecondsLeft(int64_t remainingMs) { return remainingMs <= 0 ? 0 : int(remainingMs / 1000); }

// Strips in a loop because colons and blanks can alternate: "Failed : " with "timeout" gives
// "Failed: timeout". The full-width colon U+FF1A is dropped too, so translated prefixes do not end
// up with two colons.
QString withReason(const QString& prefix, const QString& reason) {
  QString head = prefix;
  while (!head.isEmpty() && (head.endsWith(QLatin1Char(':')) || head.endsWith(QLatin1Char(' ')) || head.endsWith(QChar(0xFF1A))))
    head.chop(1);
  if (reason.isEmpty()) return head;
  return head + QStringLiteral(": ") + reason;
}

}  // namespace ks::pages
