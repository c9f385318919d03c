#include "verdane/pages/account/account_api.h"

#include "platform/toolkit/state/state_binding.h"
#include "verdane/common/account/stats_client.h"
#include "verdane/common/desktop/picker.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/pages/common/panel_session.h"
#include "verdane/providers/account_services.h"

namespace ks::pages {

namespace {

// The app's account services behind the interface; rebound to the account panel the state holds.
class AppAccountApi final : public AccountApi {
 public:
  AccountServices* services = nullptr;
  account::ShopClient& shop() { return services->shop(); }

  QCoro::Task<UserInfo> fetchUserInfo() override { return services->fetchUserInfo(); }
  QCoro::Task<InviteCodeResponse> fetchInviteCodes() override { return shop().fetchInviteCodes(); }
  QCoro::Task<> createInviteCode() override { return shop().createInviteCode(); }
  QCoro::Task<CommissionRecordsResponse> fetchCommissionDetails() override { return shop().fetchCommissionDetails(); }
  QCoro::Task<Json> fetchWithdrawConfig() override { return shop().fetchWithdrawConfig(); }
  QCoro::Task<bool> submitWithdraw(QString account, QString method) override {
    return shop().submitWithdraw(std::move(account), std::move(method));
  }
  QCoro::Task<bool> transferCommission(int64_t amountCents) override { return shop().transferCommission(amountCents); }
  QCoro::Task<QList<TrafficLog>> fetchTrafficLogs() override { return services->stats().fetchTrafficLogs(); }
  QCoro::Task<bool> redeemGiftCard(QString code, bool xboard) override {
    if (xboard) return services->stats().redeemXboardGiftCard(std::move(code));
    return services->stats().redeemGiftCard(std::move(code));
  }
  QCoro::Task<PlanDetail> fetchPlanDetail(int64_t planId) override { return shop().fetchPlanDetail(planId); }
  QCoro::Task<QList<PaymentMethod>> fetchPaymentMethods() override { return shop().fetchPaymentMethods(); }
  QCoro::Task<account::OrderWithCheckout> createBalanceRechargeOrder(int64_t amountCents, int64_t methodId) override {
    return shop().createBalanceRechargeOrder(amountCents, methodId);
  }
  QCoro::Task<bool> runCheckout(account::CheckoutScreen screen, std::optional<account::CheckoutResult> checkout,
                                int64_t methodId, QString orderNo) override {
    // The runner keeps its state in the run's frame; it only borrows the shop client.
    account::PaymentCheckoutRunner runner(shop());
    auto run = runner.run(std::move(screen), std::move(checkout), methodId, std::move(orderNo));
    const bool paid = co_await std::move(run);
    co_return paid;
  }
  std::optional<QString> apiBase() const override {
    const QString base = services->api().clientBaseUrl();
    return base.isEmpty() ? std::nullopt : std::optional<QString>(base);
  }
  bool isSessionInvalid(const std::exception_ptr& error) const override { return services->isSessionInvalid(error); }
  void sessionEnded(std::exception_ptr error) override { services->showExpiredLogin(std::move(error)); }
  QCoro::Task<> clearLocalSession() override { return services->clearLocalPanelSession(); }
  QCoro::Task<std::optional<QUrl>> saveFile(QString name, QByteArray bytes) override {
    desktop::Picker picker(desktop::systemFileDialogHost(), storage::appPath().downloadDirPath());
    auto saving = picker.saveFile(std::move(name), std::move(bytes));
    const std::optional<QUrl> where = co_await std::move(saving);
    co_return where;
  }
};

}  // namespace

AccountApi* accountApiOf(tk::BuildContext& ctx) {
  if (const auto* scope = ctx.find<AccountApiScope>(); scope && scope->api) return scope->api;
  AccountServices* services = accountServicesOf(ctx);
  if (!services) return nullptr;
  // The UI thread's one adapter; the account services outlive every page.
  static AppAccountApi adapter;
  adapter.services = services;
  return &adapter;
}

AccountPagesPtr noAccountPages(sc::Ref) { return std::make_shared<AccountPages>(); }

AccountPagesPtr accountPagesOf(tk::BuildContext& ctx) {
  sc::Container* c = tk::ProviderScope::containerOf(ctx);
  AccountPagesPtr pages = c ? c->read(accountPagesProvider) : nullptr;
  return pages ? pages : std::make_shared<AccountPages>();
}

}  // namespace ks::pages
