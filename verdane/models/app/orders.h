#pragma once
// Orders, order details, payment methods and the PPanel price preview.
#include "plans.h"
#include "platform/base/record.h"

namespace ks {

// Localized name of a plan that the panel did not name (the current locale's text).
QString unknownPlanNameText();
// The placeholder plan of an order without one; built anew for each order.
PlanPtr placeholderPlan();

struct Order {
  std::optional<int64_t> inviteUserId;
  int64_t planId = 0;
  std::optional<int64_t> couponId;
  std::optional<int64_t> paymentId;
  int64_t type = 0;
  QString period;
  QString tradeNo;
  std::optional<QString> callbackNo;
  int64_t totalAmount = 0;
  std::optional<int64_t> handlingAmount;
  std::optional<int64_t> discountAmount;
  std::optional<int64_t> surplusAmount;
  std::optional<int64_t> refundAmount;
  std::optional<int64_t> balanceAmount;
  std::optional<QList<int64_t>> surplusOrderIds;
  int64_t status = 0;
  int64_t commissionStatus = 0;
  int64_t commissionBalance = 0;
  std::optional<int64_t> actualCommissionBalance;
  std::optional<int64_t> paidAt;
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  PlanPtr plan;  // never null once read

  static Order ksReadJson(const Json& j);
  KS_RECORD(Order, KS_F(inviteUserId).key("invite_user_id"), KS_F(planId).key("plan_id"), KS_F(couponId).key("coupon_id"), KS_F(paymentId).key("payment_id"), KS_F(type), KS_F(period),
            KS_F(tradeNo).key("trade_no"), KS_F(callbackNo).key("callback_no"), KS_F(totalAmount).key("total_amount"), KS_F(handlingAmount).key("handling_amount"), KS_F(discountAmount).key("discount_amount"),
            KS_F(surplusAmount).key("surplus_amount"), KS_F(refundAmount).key("refund_amount"), KS_F(balanceAmount).key("balance_amount"), KS_F(surplusOrderIds).key("surplus_order_ids"), KS_F(status),
            KS_F(commissionStatus).key("commission_status"), KS_F(commissionBalance).key("commission_balance"), KS_F(actualCommissionBalance).key("actual_commission_balance"), KS_F(paidAt).key("paid_at"),
            KS_F(createdAt).key("created_at"), KS_F(updatedAt).key("updated_at"), KS_F(plan))
};

struct OrderResponse {
  QList<Order> data;
  static OrderResponse ksReadJson(const Json& j);
  KS_RECORD(OrderResponse, KS_F(data))
};

struct OrderDetail {
  int64_t id = 0;
  std::optional<int64_t> inviteUserId;
  int64_t userId = 0;
  int64_t planId = 0;
  std::optional<int64_t> couponId;
  std::optional<int64_t> paymentId;
  int64_t type = 0;
  QString period;
  QString tradeNo;
  std::optional<QString> callbackNo;
  int64_t totalAmount = 0;
  std::optional<int64_t> handlingAmount;
  std::optional<int64_t> discountAmount;
  std::optional<int64_t> surplusAmount;
  std::optional<int64_t> refundAmount;
  std::optional<int64_t> balanceAmount;
  std::optional<QList<int64_t>> surplusOrderIds;
  int64_t status = 0;
  int64_t commissionStatus = 0;
  int64_t commissionBalance = 0;
  std::optional<int64_t> actualCommissionBalance;
  std::optional<int64_t> paidAt;
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  PlanPtr plan;  // may be null
  int64_t tryOutPlanId = 0;
  std::optional<QString> paymentMethod;
  std::optional<QString> paymentUrl;

  // Lenient: fails only on a "period" or "trade_no" that is neither text nor null.
  static OrderDetail ksReadJson(const Json& j);
  // Localized text of the status in the current locale.
  QString statusText() const;
  KS_RECORD(OrderDetail, KS_F(id), KS_F(inviteUserId).key("invite_user_id"), KS_F(userId).key("user_id"), KS_F(planId).key("plan_id"), KS_F(couponId).key("coupon_id"), KS_F(paymentId).key("payment_id"),
            KS_F(type), KS_F(period), KS_F(tradeNo).key("trade_no"), KS_F(callbackNo).key("callback_no"), KS_F(totalAmount).key("total_amount"), KS_F(handlingAmount).key("handling_amount"),
            KS_F(discountAmount).key("discount_amount"), KS_F(surplusAmount).key("surplus_amount"), KS_F(refundAmount).key("refund_amount"), KS_F(balanceAmount).key("balance_amount"),
            KS_F(surplusOrderIds).key("surplus_order_ids"), KS_F(status), KS_F(commissionStatus).key("commission_status"), KS_F(commissionBalance).key("commission_balance"),
            KS_F(actualCommissionBalance).key("actual_commission_balance"), KS_F(paidAt).key("paid_at"), KS_F(createdAt).key("created_at"), KS_F(updatedAt).key("updated_at"), KS_F(plan),
            KS_F(tryOutPlanId).key("try_out_plan_id"), KS_F(paymentMethod).key("payment_method"), KS_F(paymentUrl).key("payment_url"))
};

struct PaymentMethod {
  int64_t id = 0;
  QString name;
  QString payment;
  std::optional<QString> icon;
  std::optional<QString> handlingFeeFixed;
  std::optional<QString> handlingFeePercent;
  // "name" and "payment" must be texts or null; the rest is lenient.
  static PaymentMethod ksReadJson(const Json& j);
  KS_RECORD(PaymentMethod, KS_F(id), KS_F(name), KS_F(payment), KS_F(icon), KS_F(handlingFeeFixed).key("handling_fee_fixed"),
            KS_F(handlingFeePercent).key("handling_fee_percent"))
};

// PPanel's price preview of one plan period (minor units). No value semantics, no writer.
struct PpanelOrderPre {
  int64_t price = 0;
  int64_t amount = 0;
  int64_t discount = 0;
  int64_t couponDiscount = 0;
  int64_t feeAmount = 0;
  static std::optional<PpanelOrderPre> fromEnvelope(const Json& reply);
  static PpanelOrderPre fromData(const Json& data);
};

}  // namespace ks
