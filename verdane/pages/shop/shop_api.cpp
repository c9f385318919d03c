#include "verdane/pages/shop/shop_api.h"

#include "platform/state/container.h"
#include "platform/toolkit/state/state_binding.h"
#include "verdane/pages/common/panel_session.h"
#include "verdane/providers/account_services.h"

namespace ks::pages {

namespace {

// The app's shop client behind the interface; rebound to the account panel the state holds.
class AppShopApi final : public ShopApi {
 public:
  AccountServices* services = nullptr;
  account::ShopClient& shop() { return services->shop(); }
  QCoro::Task<PlanResponse> fetchPlans() override { return shop().fetchPlans(); }
  QCoro::Task<PlanDetail> fetchPlanDetail(int64_t planId) override { return shop().fetchPlanDetail(planId); }
  QCoro::Task<OrderResponse> fetchOrders() override { return shop().fetchOrders(); }
  QCoro::Task<OrderDetail> fetchOrderDetail(QString tradeNo) override { return shop().fetchOrderDetail(std::move(tradeNo)); }
  QCoro::Task<PpanelOrderPre> previewPpanelOrder(QString coupon, int64_t quantity, int64_t planId) override {
    return shop().previewPpanelOrder(std::move(coupon), quantity, planId);
  }
  QCoro::Task<QString> createOrder(int64_t planId, QString period, QString coupon) override {
    return shop().createOrder(planId, std::move(period), std::move(coupon));
  }
  QCoro::Task<bool> cancelOrder(QString tradeNo) override { return shop().cancelOrder(std::move(tradeNo)); }
  QCoro::Task<Json> checkCoupon(QString code, int64_t planId) override { return shop().checkCoupon(std::move(code), planId); }
  QCoro::Task<QList<PaymentMethod>> fetchPaymentMethods() override { return shop().fetchPaymentMethods(); }
  QCoro::Task<account::CheckoutResult> submitPayment(QString orderNo, int64_t methodId) override {
    return shop().submitPayment(std::move(orderNo), methodId);
  }
  QCoro::Task<account::OrderWithCheckout> purchasePlanWithPayment(QString coupon, int64_t methodId, QString period,
                                                                  int64_t planId, std::optional<int64_t> quantity) override {
    return shop().purchasePlanWithPayment(std::move(coupon), methodId, std::move(period), planId, quantity);
  }
  QCoro::Task<int> checkOrderStatus(QString orderNo) override { return shop().checkOrderStatus(std::move(orderNo)); }
  QCoro::Task<account::ShopLink> fetchSspanelShopLink() override { return shop().fetchSspanelShopLink(); }
  std::optional<QString> apiBase() const override {
    const QString base = services->api().clientBaseUrl();
    return base.isEmpty() ? std::nullopt : std::optional<QString>(base);
  }
  bool isSessionInvalid(const std::exception_ptr& error) const override { return services->isSessionInvalid(error); }
  void sessionEnded(std::exception_ptr error) override { services->showExpiredLogin(std::move(error)); }
};

}  // namespace

ShopApi* shopApiOf(tk::BuildContext& ctx) {
  if (const auto* scope = ctx.find<ShopApiScope>(); scope && scope->api) return scope->api;
  AccountServices* services = accountServicesOf(ctx);
  if (!services) return nullptr;
  // The UI thread's one adapter; the account panel outlives every page.
  static AppShopApi adapter;
  adapter.services = services;
  return &adapter;
}

}  // namespace ks::pages
