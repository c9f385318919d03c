#pragma once
// Orders, order details, payment methods and the PPanel price preview.
#include "plans.h"
#include "verdane/common/base/record.h"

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
  Json ksWriteJson() const;
  KS_RECORD(Order, KS_F(inviteUserId), KS_F(planId), KS_F(couponId), KS_F(paymentId), KS_F(type), KS_F(period),
            KS_F(tradeNo), KS_F(callbackNo), KS_F(totalAmount), KS_F(handlingAmount), KS_F(discountAmount),
            KS_F(surplusAmount), KS_F(refundAmount), KS_F(balanceAmount), KS_F(surplusOrderIds), KS_F(status),
            KS_F(commissionStatus), KS_F(commissionBalance), KS_F(actualCommissionBalance), KS_F(paidAt),
            KS_F(createdAt), KS_F(updatedAt), KS_F(plan))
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
  Json ksWriteJson() const;
  // Localized text of the status in the current locale.
  QString statusText() const;
  KS_RECORD(OrderDetail, KS_F(id), KS_F(inviteUserId), KS_F(userId), KS_F(planId), KS_F(couponId), KS_F(paymentId),
            KS_F(type), KS_F(period), KS_F(tradeNo), KS_F(callbackNo), KS_F(totalAmount), KS_F(handlingAmount),
            KS_F(discountAmount), KS_F(surplusAmount), KS_F(refundAmount), KS_F(balanceAmount),
            KS_F(surplusOrderIds), KS_F(status), KS_F(commissionStatus), KS_F(commissionBalance),
            KS_F(actualCommissionBalance), KS_F(paidAt), KS_F(createdAt), KS_F(updatedAt), KS_F(plan),
            KS_F(tryOutPlanId), KS_F(paymentMethod), KS_F(paymentUrl))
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
