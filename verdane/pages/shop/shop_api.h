#pragma once
// What the shop pages ask of the account panel, behind one interface: the app's shop client in
// the product (through the account panel the app state holds), a scripted panel in tests (given
// by `ShopApiScope` above the navigator).
#include "platform/toolkit/widgets/element.h"
#include "verdane/common/account/shop.h"
#include "verdane/common/account/shop_client.h"
#include "verdane/models/app/orders.h"
#include "verdane/models/app/plans.h"

#include <QList>
#include <QString>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::pages {

// Every call throws the text to show (or a session-ended error); money is in cents.
class ShopApi {
 public:
  virtual ~ShopApi() = default;
  virtual QCoro::Task<PlanResponse> fetchPlans() = 0;
  virtual QCoro::Task<PlanDetail> fetchPlanDetail(int64_t planId) = 0;
  virtual QCoro::Task<OrderResponse> fetchOrders() = 0;
  virtual QCoro::Task<OrderDetail> fetchOrderDetail(QString tradeNo) = 0;
  virtual QCoro::Task<PpanelOrderPre> previewPpanelOrder(QString coupon, int64_t quantity, int64_t planId) = 0;
  virtual QCoro::Task<QString> createOrder(int64_t planId, QString period, QString coupon) = 0;
  virtual QCoro::Task<bool> cancelOrder(QString tradeNo) = 0;
  virtual QCoro::Task<Json> checkCoupon(QString code, int64_t planId) = 0;
  virtual QCoro::Task<QList<PaymentMethod>> fetchPaymentMethods() = 0;
  virtual QCoro::Task<account::CheckoutResult> submitPayment(QString orderNo, int64_t methodId) = 0;
  // PPanel: the order and its payment method in one request; the new order's number.
  virtual QCoro::Task<account::OrderWithCheckout> purchasePlanWithPayment(QString coupon, int64_t methodId, QString period,
                                                                          int64_t planId, std::optional<int64_t> quantity) = 0;
  virtual QCoro::Task<int> checkOrderStatus(QString orderNo) = 0;
  virtual QCoro::Task<account::ShopLink> fetchSspanelShopLink() = 0;
  // The account panel's API address (for method icons); none before sign-in.
  virtual std::optional<QString> apiBase() const = 0;
  // Whether a failure means the panel session ended; then `sessionEnded` leads to the sign-in page.
  virtual bool isSessionInvalid(const std::exception_ptr& error) const = 0;
  virtual void sessionEnded(std::exception_ptr error) = 0;
};

// Gives the pages below a panel other than the app's (tests).
class ShopApiScope : public tk::InheritedView {
 public:
  ShopApiScope(ShopApi* api, tk::ViewPtr child) : tk::InheritedView(std::move(child)), api(api) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    return static_cast<const ShopApiScope&>(old).api != api;
  }
  ShopApi* api;
};

// The nearest scope's panel, else the app's account panel's shop; null when neither exists.
ShopApi* shopApiOf(tk::BuildContext& ctx);

}  // namespace ks::pages
