#include "orders.h"
#include "panel_values.h"

namespace ks {

using panel::at;

PlanPtr placeholderPlan() {
  auto p = std::make_shared<Plan>();
  p->name = unknownPlanNameText();
  return p;
}

static int64_t strictInt(const Json& j, const char* key, int64_t fallback = 0) {
  try {
    return panel::strictNumber(at(j, key)).value_or(fallback);
  } catch (const FormatError& e) {
    throw FormatError(QStringLiteral("%1: %2").arg(QLatin1String(key), e.message()));
  }
}
static std::optional<int64_t> strictOptInt(const Json& j, const char* key) {
  try {
    return panel::strictNumber(at(j, key));
  } catch (const FormatError& e) {
    throw FormatError(QStringLiteral("%1: %2").arg(QLatin1String(key), e.message()));
  }
}
static std::optional<QString> strictOptText(const Json& j, const char* key) {
  try {
    return panel::strictText(at(j, key));
  } catch (const FormatError& e) {
    throw FormatError(QStringLiteral("%1: %2").arg(QLatin1String(key), e.message()));
  }
}
static Json optInt(const std::optional<int64_t>& v) { return v ? Json(*v) : Json(nullptr); }
static Json optText(const std::optional<QString>& v) { return v ? Json(v->toStdString()) : Json(nullptr); }
static Json optIntList(const std::optional<QList<int64_t>>& v) {
  if (!v) return nullptr;
  Json a = Json::array();
  for (auto i : *v) a.push_back(i);
  return a;
}

Order Order::ksReadJson(const Json& j) {
  if (!j.is_object()) throwJsonKind("a map", j);
  Order o;
  o.inviteUserId = strictOptInt(j, "invite_user_id");
  o.planId = strictInt(j, "plan_id");
  o.couponId = strictOptInt(j, "coupon_id");
  o.paymentId = strictOptInt(j, "payment_id");
  o.type = strictInt(j, "type");
  o.period = strictOptText(j, "period").value_or(QString());
  o.tradeNo = strictOptText(j, "trade_no").value_or(QString());
  o.callbackNo = strictOptText(j, "callback_no");
  o.totalAmount = strictInt(j, "total_amount");
  o.handlingAmount = strictOptInt(j, "handling_amount");
  o.discountAmount = strictOptInt(j, "discount_amount");
  o.surplusAmount = strictOptInt(j, "surplus_amount");
  o.refundAmount = strictOptInt(j, "refund_amount");
  o.balanceAmount = strictOptInt(j, "balance_amount");
  const Json& ids = at(j, "surplus_order_ids");
  if (!ids.is_null()) {
    if (!ids.is_array()) throw FormatError(QStringLiteral("surplus_order_ids: expected a list, found ") + jsonKind(ids));
    QList<int64_t> list;
    for (const auto& e : ids) {
      if (!e.is_number()) throw FormatError(QStringLiteral("surplus_order_ids: expected a number, found ") + jsonKind(e));
      list.push_back(*panel::strictNumber(e));
    }
    o.surplusOrderIds = list;
  }
  o.status = strictInt(j, "status");
  o.commissionStatus = strictInt(j, "commission_status");
  o.commissionBalance = strictInt(j, "commission_balance");
  o.actualCommissionBalance = strictOptInt(j, "actual_commission_balance");
  o.paidAt = strictOptInt(j, "paid_at");
  o.createdAt = strictInt(j, "created_at");
  o.updatedAt = strictInt(j, "updated_at");
  const Json& plan = at(j, "plan");
  if (plan.is_null()) o.plan = placeholderPlan();
  else if (plan.is_object()) o.plan = std::make_shared<const Plan>(Plan::fromJson(plan));
  else throw FormatError(QStringLiteral("plan: expected a map, found ") + jsonKind(plan));
  return o;
}

Json Order::ksWriteJson() const {
  Json j = Json::object();
  j["invite_user_id"] = optInt(inviteUserId);
  j["plan_id"] = planId;
  j["coupon_id"] = optInt(couponId);
  j["payment_id"] = optInt(paymentId);
  j["type"] = type;
  j["period"] = period.toStdString();
  j["trade_no"] = tradeNo.toStdString();
  j["callback_no"] = optText(callbackNo);
  j["total_amount"] = totalAmount;
  j["handling_amount"] = optInt(handlingAmount);
  j["discount_amount"] = optInt(discountAmount);
  j["surplus_amount"] = optInt(surplusAmount);
  j["refund_amount"] = optInt(refundAmount);
  j["balance_amount"] = optInt(balanceAmount);
  j["surplus_order_ids"] = optIntList(surplusOrderIds);
  j["status"] = status;
  j["commission_status"] = commissionStatus;
  j["commission_balance"] = commissionBalance;
  j["actual_commission_balance"] = optInt(actualCommissionBalance);
  j["paid_at"] = optInt(paidAt);
  j["created_at"] = createdAt;
  j["updated_at"] = updatedAt;
  j["plan"] = plan ? plan->toJson() : Json(nullptr);
  return j;
}

OrderResponse OrderResponse::ksReadJson(const Json& j) {
  const Json& data = at(j, "data");
  if (!data.is_array()) throw FormatError(QStringLiteral("OrderResponse.data: expected a list, found ") + jsonKind(data));
  OrderResponse r;
  for (const auto& e : data) r.data.push_back(Order::ksReadJson(e));
  return r;
}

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
  d.period = strictOptText(j, "period").value_or(QString());
  d.tradeNo = strictOptText(j, "trade_no").value_or(QString());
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
  if (plan.is_object()) {
    try {
      d.plan = std::make_shared<const Plan>(Plan::fromJson(plan));
    } catch (...) {
      d.plan = nullptr;
    }
  }
  d.tryOutPlanId = safeParseIntRequired(at(j, "try_out_plan_id"));
  d.paymentMethod = safeParseString(at(j, "payment_method"));
  d.paymentUrl = safeParseString(at(j, "payment_url"));
  return d;
}

Json OrderDetail::ksWriteJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["invite_user_id"] = optInt(inviteUserId);
  j["user_id"] = userId;
  j["plan_id"] = planId;
  j["coupon_id"] = optInt(couponId);
  j["payment_id"] = optInt(paymentId);
  j["type"] = type;
  j["period"] = period.toStdString();
  j["trade_no"] = tradeNo.toStdString();
  j["callback_no"] = optText(callbackNo);
  j["total_amount"] = totalAmount;
  j["handling_amount"] = optInt(handlingAmount);
  j["discount_amount"] = optInt(discountAmount);
  j["surplus_amount"] = optInt(surplusAmount);
  j["refund_amount"] = optInt(refundAmount);
  j["balance_amount"] = optInt(balanceAmount);
  j["surplus_order_ids"] = optIntList(surplusOrderIds);
  j["status"] = status;
  j["commission_status"] = commissionStatus;
  j["commission_balance"] = commissionBalance;
  j["actual_commission_balance"] = optInt(actualCommissionBalance);
  j["paid_at"] = optInt(paidAt);
  j["created_at"] = createdAt;
  j["updated_at"] = updatedAt;
  j["plan"] = plan ? plan->toJson() : Json(nullptr);
  j["try_out_plan_id"] = tryOutPlanId;
  j["payment_method"] = optText(paymentMethod);
  j["payment_url"] = optText(paymentUrl);
  return j;
}

PaymentMethod PaymentMethod::ksReadJson(const Json& j) {
  using namespace panel;
  if (!j.is_object()) throwJsonKind("a map", j);
  PaymentMethod m;
  m.id = safeParseIntRequired(at(j, "id"));
  m.name = strictOptText(j, "name").value_or(QString());
  m.payment = strictOptText(j, "payment").value_or(QString());
  m.icon = safeParseString(at(j, "icon"));
  m.handlingFeeFixed = safeParseString(at(j, "handling_fee_fixed"));
  m.handlingFeePercent = safeParseString(at(j, "handling_fee_percent"));
  return m;
}

std::optional<PpanelOrderPre> PpanelOrderPre::fromEnvelope(const Json& reply) {
  if (!reply.is_object()) return std::nullopt;
  if (!PpanelAdapters::isOkEnvelope(reply)) return std::nullopt;
  const Json& data = at(reply, "data");
  if (!data.is_object()) return std::nullopt;
  return fromData(data);
}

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
