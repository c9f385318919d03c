/*
 * Turns panel JSON into orders, payment methods and price previews, with a different tolerance for
 * each. Order uses the strict readers, and OrderResponse passes on the first failure among its
 * orders. OrderDetail and PaymentMethod read most fields with the lenient safeParse functions.
 * Both order forms build their plan through readPlan, but treat an unusable plan differently. The
 * price preview reports an unusable reply as none.
 */
#include "orders.h"
#include "panel_values.h"

namespace ks {

using panel::at;

// The name is fixed when the plan is built, so a later change of language does not alter plans
// already handed out.
PlanPtr placeholderPlan() {
  auto p = std::make_shared<Plan>();
  p->transferEnable = 0;
  p->name = unknownPlanNameText();
  return p;
}

static PlanPtr readPlan(const Json& j) { return std::make_shared<const Plan>(Plan::fromJson(j)); }

using panel::strictNumberAt;
using panel::strictOptNumberAt;
using panel::strictTextAt;

Order Order::ksReadJson(const Json& j) {
  if (!j.is_object()) throwJsonKind("a map", j);
  Order o;
  o.inviteUserId = strictOptNumberAt(j, "invite_user_id");
  o.planId = strictNumberAt(j, "plan_id");
  o.couponId = strictOptNumberAt(j, "coupon_id");
  o.paymentId = strictOptNumberAt(j, "payment_id");
  o.type = strictNumberAt(j, "type");
  // A null period or trade_no becomes an empty text, while callback_no stays optional, so null and
  // empty remain distinct there.
  o.period = strictTextAt(j, "period").value_or(QString());
  o.tradeNo = strictTextAt(j, "trade_no").value_or(QString());
  o.callbackNo = strictTextAt(j, "callback_no");
  o.totalAmount = strictNumberAt(j, "total_amount");
  o.handlingAmount = strictOptNumberAt(j, "handling_amount");
  o.discountAmount = strictOptNumberAt(j, "discount_amount");
  o.surplusAmount = strictOptNumberAt(j, "surplus_amount");
  o.refundAmount = strictOptNumberAt(j, "refund_amount");
  o.balanceAmount = strictOptNumberAt(j, "balance_amount");
  const Json& ids = at(j, "surplus_order_ids");
  // Null leaves the field unset, while an empty list gives a set but empty one. A single entry of
  // another kind refuses the whole order: [3, "4"] throws at "4".
  if (!ids.is_null()) {
    if (!ids.is_array()) throw FormatError(QStringLiteral("surplus_order_ids: expected a list, found ") + jsonKind(ids));
    QList<int64_t> list;
    for (const auto& e : ids) {
      if (!e.is_number()) throw FormatError(QStringLiteral("surplus_order_ids: expected a number, found ") + jsonKind(e));
      // The dereference relies on the is_number check just above.
      list.push_back(*panel::strictNumber(e));
    }
    o.surplusOrderIds = list;
  }
  o.status = strictNumberAt(j, "status");
  o.commissionStatus = strictNumberAt(j, "commission_status");
  o.commissionBalance = strictNumberAt(j, "commission_balance");
  o.actualCommissionBalance = strictOptNumberAt(j, "actual_commission_balance");
  o.paidAt = strictOptNumberAt(j, "paid_at");
  o.createdAt = strictNumberAt(j, "created_at");
  o.updatedAt = strictNumberAt(j, "updated_at");
  const Json& plan = at(j, "plan");
  // Only null gets the placeholder. Any other kind throws, and so does a map that Plan cannot
  // read, which is how a read order is sure to have a plan.
  if (plan.is_null()) o.plan = placeholderPlan();
  else if (plan.is_object()) o.plan = readPlan(plan);
  else throw FormatError(QStringLiteral("plan: expected a map, found ") + jsonKind(plan));
  return o;
}

OrderResponse OrderResponse::ksReadJson(const Json& j) {
  const Json& data = at(j, "data");
  if (!data.is_array()) throw FormatError(QStringLiteral("OrderResponse.data: expected a list, found ") + jsonKind(data));
  OrderResponse r;
  // One order that cannot be read fails the whole response; no partial list is returned.
  for (const auto& e : data) r.data.push_back(Order::ksReadJson(e));
  return r;
}

// Differs from Order in that numbers go through safeParseIntRequired or safeParseInt. The first
// fills plain fields, the second the optional ones.
OrderDetail OrderDetail::ksReadJson(const Json& j) {
  using namespace panel;
  if (!j.is_object()) throwJsonKind("a map", j);
  OrderDetail d;
  d.id = safeParseIntRequired(at(j, "id"));
  d.inviteUserId = safeParseInt(at(j, "invite_user_id"));
  d.userId = safeParseIntRequired(at(j, "user_id"));
  d.planId = safeParseIntRequired(at(j, "plan_id"));
  d.couponId = safeParseInt(at(j, "coupon_id"));
  d.paymentId = safeParseInt(at(j, "payment_id"));
  d.type = safeParseIntRequired(at(j, "type"));
  // These two still use the strict text reader, with null read as empty.
  d.period = strictTextAt(j, "period").value_or(QString());
  d.tradeNo = strictTextAt(j, "trade_no").value_or(QString());
  d.callbackNo = safeParseString(at(j, "callback_no"));
  d.totalAmount = safeParseIntRequired(at(j, "total_amount"));
  d.handlingAmount = safeParseInt(at(j, "handling_amount"));
  d.discountAmount = safeParseInt(at(j, "discount_amount"));
  d.surplusAmount = safeParseInt(at(j, "surplus_amount"));
  d.refundAmount = safeParseInt(at(j, "refund_amount"));
  d.balanceAmount = safeParseInt(at(j, "balance_amount"));
  d.surplusOrderIds = safeParseIntList(at(j, "surplus_order_ids"));
  d.status = safeParseIntRequired(at(j, "status"));
  d.commissionStatus = safeParseIntRequired(at(j, "commission_status"));
  d.commissionBalance = safeParseIntRequired(at(j, "commission_balance"));
  d.actualCommissionBalance = safeParseInt(at(j, "actual_commission_balance"));
  d.paidAt = safeParseInt(at(j, "paid_at"));
  d.createdAt = safeParseIntRequired(at(j, "created_at"));
  d.updatedAt = safeParseIntRequired(at(j, "updated_at"));
  const Json& plan = at(j, "plan");
  // No placeholder is used here: a plan that is null or no map leaves the pointer null, so users
  // of the detail must test it before reading.
  if (plan.is_object()) {
    try {
      d.plan = readPlan(plan);
    } catch (...) {
      // A plan that cannot be read costs only the plan; the remaining fields are still filled.
      d.plan = nullptr;
    }
  }
  d.tryOutPlanId = safeParseIntRequired(at(j, "try_out_plan_id"));
  d.paymentMethod = safeParseString(at(j, "payment_method"));
  d.paymentUrl = safeParseString(at(j, "payment_url"));
  return d;
}

// The two handling fees are kept as optional texts, not numbers, so code that calculates with them
// has to convert them first.
PaymentMethod PaymentMethod::ksReadJson(const Json& j) {
  using namespace panel;
  if (!j.is_object()) throwJsonKind("a map", j);
  PaymentMethod m;
  m.id = safeParseIntRequired(at(j, "id"));
  m.name = strictTextAt(j, "name").value_or(QString());
  m.payment = strictTextAt(j, "payment").value_or(QString());
  m.icon = safeParseString(at(j, "icon"));
  m.handlingFeeFixed = safeParseString(at(j, "handling_fee_fixed"));
  m.handlingFeePercent = safeParseString(at(j, "handling_fee_percent"));
  return m;
}

// Returns none for a reply that is no map, an envelope not marked as successful, or data that is
// no map. Nothing is thrown for these, so the caller cannot tell which one it was.
std::optional<PpanelOrderPre> PpanelOrderPre::fromEnvelope(const Json& reply) {
  if (!reply.is_object()) return std::nullopt;
  if (!PpanelAdapters::isOkEnvelope(reply)) return std::nullopt;
  const Json& data = at(reply, "data");
  if (!data.is_object()) return std::nullopt;
  return fromData(data);
}

// Skips the envelope check, for callers that already hold the inner data. An amount that ni cannot
// give becomes 0 and then looks the same as a real zero.
PpanelOrderPre PpanelOrderPre::fromData(const Json& data) {
  PpanelOrderPre p;
  p.price = PpanelAdapters::ni(at(data, "price")).value_or(0);
  p.amount = PpanelAdapters::ni(at(data, "amount")).value_or(0);
  p.discount = PpanelAdapters::ni(at(data, "discount")).value_or(0);
  p.couponDiscount = PpanelAdapters::ni(at(data, "coupon_discount")).value_or(0);
  p.feeAmount = PpanelAdapters::ni(at(data, "fee_amount")).value_or(0);
  return p;
}

}  // namespace ks
