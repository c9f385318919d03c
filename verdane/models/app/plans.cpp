/*
 * Reads the panel's plans from JSON in two degrees of strictness and writes the list form back.
 * Plan and PlanResponse throw when the structure or a text field is wrong, while unreadable
 * numbers become none or 0. PlanDetail is the tolerant reader: it skips billing options it cannot
 * use and swallows any exception into an empty detail. Plan's static number readers serve the
 * other records too, so a change to them affects plans, billing options and details together.
 */
#include "plans.h"
#include "panel_values.h"

namespace ks {

using panel::at;

// Panels may send true or false where a number belongs; safeParseInt alone would drop those as
// none.
std::optional<int64_t> Plan::safeIntFromJson(const Json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  return panel::safeParseInt(v);
}
// A result of 0 may mean a real zero, a missing key or an unreadable value; callers cannot tell
// which.
int64_t Plan::safeIntFromJsonRequired(const Json& v) { return safeIntFromJson(v).value_or(0); }
int64_t Plan::boolToInt(const Json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  // A flag is a truth value or a number: a text, whatever it says, is off.
  if (v.is_string()) return 0;
  return panel::safeParseInt(v).value_or(0);
}

using panel::optJson;

// Only the map itself, "name" and "content" can fail. The number fields accept integer texts as
// well, so a "month_price" of "1500" gives 1500 and "abc" gives none.
Plan Plan::fromJson(const Json& j) {
  if (!j.is_object()) throwJsonKind("a map", j);
  Plan p;
  p.id = safeIntFromJsonRequired(at(j, "id"));
  p.groupId = safeIntFromJsonRequired(at(j, "group_id"));
  p.transferEnable = safeIntFromJson(at(j, "transfer_enable"));
  p.deviceLimit = safeIntFromJson(at(j, "device_limit"));
  const Json& name = at(j, "name");
  // A missing name arrives as null and fails here too, but an empty text passes.
  if (!name.is_string()) throw FormatError(QStringLiteral("Plan.name: expected text, found ") + jsonKind(name));
  p.name = toQ(name.get_ref<const std::string&>());
  p.speedLimit = safeIntFromJson(at(j, "speed_limit"));
  p.show = boolToInt(at(j, "show"));
  p.sort = safeIntFromJson(at(j, "sort"));
  p.renew = boolToInt(at(j, "renew"));
  const Json& content = at(j, "content");
  if (!content.is_null() && !content.is_string())
    throw FormatError(QStringLiteral("Plan.content: expected text, found ") + jsonKind(content));
  if (content.is_string()) p.content = toQ(content.get_ref<const std::string&>());
  p.monthPrice = safeIntFromJson(at(j, "month_price"));
  p.quarterPrice = safeIntFromJson(at(j, "quarter_price"));
  p.halfYearPrice = safeIntFromJson(at(j, "half_year_price"));
  p.yearPrice = safeIntFromJson(at(j, "year_price"));
  p.twoYearPrice = safeIntFromJson(at(j, "two_year_price"));
  p.threeYearPrice = safeIntFromJson(at(j, "three_year_price"));
  p.onetimePrice = safeIntFromJson(at(j, "onetime_price"));
  p.resetPrice = safeIntFromJson(at(j, "reset_price"));
  p.resetTrafficMethod = safeIntFromJson(at(j, "reset_traffic_method"));
  p.capacityLimit = safeIntFromJson(at(j, "capacity_limit"));
  p.createdAt = safeIntFromJsonRequired(at(j, "created_at"));
  p.updatedAt = safeIntFromJsonRequired(at(j, "updated_at"));
  return p;
}

// Absent values are written as null, which fromJson reads back as none, so the two stay a pair; a
// key changed here must change there as well.
Json Plan::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["group_id"] = groupId;
  j["transfer_enable"] = optJson(transferEnable);
  j["device_limit"] = optJson(deviceLimit);
  j["name"] = name.toStdString();
  j["speed_limit"] = optJson(speedLimit);
  // The flags are written as booleans, so any non-zero number returns from a round trip as 1.
  j["show"] = show != 0;
  j["sort"] = optJson(sort);
  j["renew"] = renew != 0;
  j["content"] = optJson(content);
  j["month_price"] = optJson(monthPrice);
  j["quarter_price"] = optJson(quarterPrice);
  j["half_year_price"] = optJson(halfYearPrice);
  j["year_price"] = optJson(yearPrice);
  j["two_year_price"] = optJson(twoYearPrice);
  j["three_year_price"] = optJson(threeYearPrice);
  j["onetime_price"] = optJson(onetimePrice);
  j["reset_price"] = optJson(resetPrice);
  j["reset_traffic_method"] = optJson(resetTrafficMethod);
  j["capacity_limit"] = optJson(capacityLimit);
  j["created_at"] = createdAt;
  j["updated_at"] = updatedAt;
  return j;
}

// Input that is not an object fails the list check, since at() then gives null.
PlanResponse PlanResponse::fromJson(const Json& j) {
  const Json& data = at(j, "data");
  if (!data.is_array()) throw FormatError(QStringLiteral("PlanResponse.data: expected a list, found ") + jsonKind(data));
  PlanResponse r;
  for (const auto& e : data) {
    if (!e.is_object()) throw FormatError(QStringLiteral("PlanResponse.data: expected a map, found ") + jsonKind(e));
    // Plans compare by address, so sharing one object lets copies of the list still hold equal
    // plans, which copied Plan values would not.
    r.data.push_back(std::make_shared<const Plan>(Plan::fromJson(e)));
  }
  return r;
}

// Each pointer is dereferenced unchecked, so the list must hold no null entries.
Json PlanResponse::toJson() const {
  Json list = Json::array();
  for (const auto& p : data) list.push_back(p->toJson());
  return Json{{"data", list}};
}

static std::optional<QString> optTextForm(const Json& v) { return panel::safeParseString(v); }

// Quantity must be read before months and type, whose defaults come from it: quantity 3 alone
// gives 3 months and type "ppanel_q_3". Likewise both prices must be read before the discount.
PlanBillingOption PlanBillingOption::fromJson(const Json& j) {
  PlanBillingOption o;
  o.quantity = Plan::safeIntFromJson(at(j, "quantity")).value_or(1);
  o.unitTime = optTextForm(at(j, "unit_time")).value_or(QStringLiteral("Month"));
  o.price = Plan::safeIntFromJson(at(j, "price")).value_or(0);
  o.listPrice = Plan::safeIntFromJson(at(j, "list_price"));
  o.months = Plan::safeIntFromJson(at(j, "months")).value_or(o.quantity);
  o.type = optTextForm(at(j, "type")).value_or(PpanelAdapters::ppanelQuantityToPeriodType(o.quantity));
  // A discount sent as a number wins, then one sent as numeric text. Failing both, it is worked
  // out from the prices: list price 3000 and price 2400 give 20. Without a list price above the
  // price it stays none.
  const Json& tier = at(j, "tier_discount_off_percent");
  if (tier.is_number()) {
    o.tierDiscountOffPercent = tier.get<double>();
  } else {
    if (!tier.is_null()) o.tierDiscountOffPercent = panel::parseRealText(panel::textForm(tier));
    if (!o.tierDiscountOffPercent && o.listPrice)
      o.tierDiscountOffPercent = PpanelAdapters::tierDiscountOffPercentFromPrices(*o.listPrice, o.price);
  }
  return o;
}

PlanDetail PlanDetail::fromJson(const Json& j) {
  // The whole reading sits inside the try, so a failure halfway returns a fresh empty detail and
  // never a partly filled one.
  try {
    if (!j.is_object()) return PlanDetail{};
    PlanDetail d;
    const Json& options = at(j, "billing_options");
    if (options.is_array()) {
      QList<PlanBillingOption> kept;
      for (const auto& e : options) {
        if (!e.is_object()) continue;
        auto o = PlanBillingOption::fromJson(e);
        // An option with a missing or unreadable price has price 0 and is dropped along with the
        // free ones.
        if (o.price > 0) kept.push_back(o);
      }
      // The member is left unset when nothing was kept, so a list that is set has at least one
      // option.
      if (!kept.isEmpty()) d.billingOptions = kept;
    }
    d.id = Plan::safeIntFromJson(at(j, "id")).value_or(0);
    d.transferEnable = Plan::safeIntFromJson(at(j, "transfer_enable")).value_or(0);
    d.deviceLimit = Plan::safeIntFromJson(at(j, "device_limit"));
    d.name = optTextForm(at(j, "name")).value_or(QString());
    d.speedLimit = Plan::safeIntFromJson(at(j, "speed_limit"));
    // Unlike Plan's boolToInt, this reader accepts a numeric text: "1" gives 1 here and 0 there.
    d.show = Plan::safeIntFromJson(at(j, "show")).value_or(0);
    d.content = optTextForm(at(j, "content"));
    d.monthPrice = Plan::safeIntFromJson(at(j, "month_price"));
    d.quarterPrice = Plan::safeIntFromJson(at(j, "quarter_price"));
    d.halfYearPrice = Plan::safeIntFromJson(at(j, "half_year_price"));
    d.yearPrice = Plan::safeIntFromJson(at(j, "year_price"));
    d.twoYearPrice = Plan::safeIntFromJson(at(j, "two_year_price"));
    d.threeYearPrice = Plan::safeIntFromJson(at(j, "three_year_price"));
    d.onetimePrice = Plan::safeIntFromJson(at(j, "onetime_price"));
    d.resetPrice = Plan::safeIntFromJson(at(j, "reset_price"));
    // Kept as text here, while Plan holds the same key as a number.
    d.resetTrafficMethod = optTextForm(at(j, "reset_traffic_method"));
    d.capacityLimit = Plan::safeIntFromJson(at(j, "capacity_limit"));
    d.unitPrice = Plan::safeIntFromJson(at(j, "unit_price"));
    d.unitTime = optTextForm(at(j, "unit_time"));
    return d;
  } catch (...) {
    return PlanDetail{};
  }
}

}  // namespace ks
