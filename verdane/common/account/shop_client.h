#pragma once
// The shop's calls over the account client in both dialects: plans, orders, coupons, the next
// period, payment methods, checkout and balance top-up, invite codes, commission and
// withdrawal. PPanel replies are reshaped into the V2Board-style records.
//
// Every call needs a token (none: the call's not-logged-in text, no request) and throws
// panel::MessageError with the text to show, or SessionExpiredError. PPanel request bodies
// carry ids and amounts as integers; money is integer cents (Xboard floats rounded).
#include "platform/base/json.h"
#include "verdane/common/account/shop.h"
#include "verdane/models/app/invite.h"
#include "verdane/models/app/orders.h"
#include "verdane/models/app/plans.h"
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::panel { class ApiService; struct ApiReply; }

namespace ks::account {

// A new order and, when the panel answered with one, its checkout.
struct OrderWithCheckout {
  std::optional<CheckoutResult> checkout;
  QString orderNo;
};

// A short-lived address of an SSPanel's web shop with the user signed in.
struct ShopLink {
  QDateTime expiresAt;
  QString url;  // absolute http(s), with a host and no user information
};

// Borrows the account client, which must outlive it. Keeps no state of its own (the PPanel
// catalogue cache lives in the client's PPanel frame).
class ShopClient {
 public:
  explicit ShopClient(panel::ApiService& api) : api_(api) {}

  QCoro::Task<PlanResponse> fetchPlans();
  QCoro::Task<PlanDetail> fetchPlanDetail(int64_t planId);

  QCoro::Task<OrderResponse> fetchOrders();
  QCoro::Task<OrderDetail> fetchOrderDetail(QString tradeNo);
  // PPanel only: the price of a quantity with a coupon.
  QCoro::Task<PpanelOrderPre> previewPpanelOrder(QString coupon, int64_t quantity, int64_t planId);
  // The trade number. Never replayed. "reset_price" buys the traffic reset of the current plan;
  // on PPanel it is refused (StateError kResetNeedsPayment) before anything is sent: the reset
  // is ordered with its payment method (purchasePlanWithPayment).
  QCoro::Task<QString> createOrder(int64_t planId, QString period, QString coupon = {});
  static const QString kResetNeedsPayment;
  QCoro::Task<bool> cancelOrder(QString tradeNo);

  // The coupon as a map ("id", "name", "type", "value", ...).
  QCoro::Task<Json> checkCoupon(QString code, int64_t planId);
  QCoro::Task<> startNextSubscriptionPeriod();

  QCoro::Task<QList<PaymentMethod>> fetchPaymentMethods();
  // The checkout of an order: paid already, a QR content or a payment page.
  QCoro::Task<CheckoutResult> submitPayment(QString orderNo, int64_t paymentMethodId);
  QCoro::Task<OrderWithCheckout> createBalanceRechargeOrder(int64_t amountCents, int64_t paymentMethodId);
  // PPanel: buys a plan with its payment method in one order (quantity, else the period's);
  // "reset_price" orders the traffic reset of the user's current subscription.
  QCoro::Task<OrderWithCheckout> purchasePlanWithPayment(QString coupon, int64_t paymentMethodId, QString period,
                                                         int64_t planId, std::optional<int64_t> quantity);
  // V2Board-style status: 0 waiting, 1 opening, 2 cancelled, 3 completed, 4 deducted.
  QCoro::Task<int> checkOrderStatus(QString orderNo);
  // PPanel takes an order only together with its payment method: the payment page orders
  // (purchasePlanWithPayment) instead of the page that sends the user there.
  bool ordersWithPayment() const;

  // SSPanel: the web shop's address for this session; never replayed, redirects not followed.
  QCoro::Task<ShopLink> fetchSspanelShopLink();

  QCoro::Task<InviteCodeResponse> fetchInviteCodes();
  QCoro::Task<> createInviteCode();
  QCoro::Task<CommissionRecordsResponse> fetchCommissionDetails();
  QCoro::Task<bool> submitWithdraw(QString account, QString method);
  QCoro::Task<bool> transferCommission(int64_t amountCents);
  // {"currency_symbol", "withdraw_methods", ...}
  QCoro::Task<Json> fetchWithdrawConfig();

 private:
  QCoro::Task<Json> ppanelCatalog();
  QCoro::Task<QString> ppanelCreateOrder(int64_t planId, QString period, QString coupon);
  QCoro::Task<Json> ppanelUser();
  QCoro::Task<Json> ppanelPaymentMethods(QString path);
  // The legacy order map of a PPanel order's detail; fails with the detail's texts.
  QCoro::Task<Json> ppanelOrderDetail(QString orderNo);
  QString ppanelReturnUrl(const QString& orderNo) const;
  panel::ApiService& api_;
};

// PPanel: the order number of a reply that creates an order (panel texts in clear words).
QString orderNoFromPpanelReply(const panel::ApiReply& reply);
// The page a PPanel payment returns to: the API's origin ("https://" assumed, a default port
// written as none) and the quoted order number; empty without either.
QString checkoutReturnUrl(const QString& apiBase, const QString& orderNo);

}  // namespace ks::account
