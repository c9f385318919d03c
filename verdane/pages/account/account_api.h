#pragma once
// What the account pages ask of the account panel and of the desktop, behind one interface: the
// app's account services in the product, a scripted panel in tests (given by `AccountApiScope`
// above the pages). And the pages of other families the account page opens, handed in by the app
// (`accountPagesProvider`): a family never includes another's screens.
#include "platform/base/json.h"
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/common/account/checkout_runner.h"
#include "verdane/common/account/shop_client.h"
#include "verdane/models/app/account.h"
#include "verdane/models/app/invite.h"
#include "verdane/models/app/knowledge.h"
#include "verdane/models/app/orders.h"
#include "verdane/models/app/plans.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::pages {

// Every panel call throws the text to show, or a session-ended error; money is in cents.
class AccountApi {
 public:
  virtual ~AccountApi() = default;
  virtual QCoro::Task<UserInfo> fetchUserInfo() = 0;
  virtual QCoro::Task<InviteCodeResponse> fetchInviteCodes() = 0;
  virtual QCoro::Task<> createInviteCode() = 0;
  virtual QCoro::Task<CommissionRecordsResponse> fetchCommissionDetails() = 0;
  // {"withdraw_methods": [...], ...}
  virtual QCoro::Task<Json> fetchWithdrawConfig() = 0;
  virtual QCoro::Task<bool> submitWithdraw(QString account, QString method) = 0;
  virtual QCoro::Task<bool> transferCommission(int64_t amountCents) = 0;
  virtual QCoro::Task<QList<TrafficLog>> fetchTrafficLogs() = 0;
  // The Xboard route when `xboard`, else the V2Board-style one.
  virtual QCoro::Task<bool> redeemGiftCard(QString code, bool xboard) = 0;
  virtual QCoro::Task<PlanDetail> fetchPlanDetail(int64_t planId) = 0;
  virtual QCoro::Task<QList<PaymentMethod>> fetchPaymentMethods() = 0;
  // The top-up order (PPanel: with its checkout when the panel answered one).
  virtual QCoro::Task<account::OrderWithCheckout> createBalanceRechargeOrder(int64_t amountCents, int64_t methodId) = 0;
  // Carries the order through its payment over the screen's hooks; true only when paid.
  virtual QCoro::Task<bool> runCheckout(account::CheckoutScreen screen, std::optional<account::CheckoutResult> checkout,
                                        int64_t methodId, QString orderNo) = 0;
  // The panel client's API address; none before sign-in.
  virtual std::optional<QString> apiBase() const = 0;
  virtual bool isSessionInvalid(const std::exception_ptr& error) const = 0;
  // The session ended: local session cleared and the sign-in page shown (once).
  virtual void sessionEnded(std::exception_ptr error) = 0;
  // Sign-out: the saved token and the account caches.
  virtual QCoro::Task<> clearLocalSession() = 0;
  // Writes the bytes where the user chooses (from the download folder); none when cancelled.
  virtual QCoro::Task<std::optional<QUrl>> saveFile(QString name, QByteArray bytes) = 0;
};

// Gives the pages below a panel other than the app's (tests).
class AccountApiScope : public tk::InheritedView {
 public:
  AccountApiScope(AccountApi* api, tk::ViewPtr child) : tk::InheritedView(std::move(child)), api(api) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    return static_cast<const AccountApiScope&>(old).api != api;
  }
  AccountApi* api;
};

// The nearest scope's panel, else the app's account services; null when neither exists.
AccountApi* accountApiOf(tk::BuildContext& ctx);

// Pages of other families; a builder left empty logs that its page is not available.
struct AccountPages {
  // The orders list shown in the extended sheet.
  std::function<tk::ViewPtr()> orders;
  // The plan detail page of a plan fetched for its renewal (pushed).
  std::function<tk::ViewPtr(const PlanDetail& plan)> planDetail;
  // Buys a traffic reset of the plan (confirmation, order, payment); completes when it ends.
  std::function<QCoro::Task<void>(tk::BuildContext& ctx, int64_t planId)> resetTrafficPurchase;
  // The screens of a checkout run (the checkout dialog, the in-app payment page) over `ctx`.
  std::function<account::CheckoutScreen(tk::BuildContext& ctx)> checkoutScreen;
  // The tools page (settings and more).
  std::function<tk::ViewPtr()> tools;
};
using AccountPagesPtr = std::shared_ptr<const AccountPages>;
AccountPagesPtr noAccountPages(sc::Ref ref);
inline constexpr sc::Provider<AccountPagesPtr> accountPagesProvider{"accountPagesProvider", sc::keepAlive, &noAccountPages};
AccountPagesPtr accountPagesOf(tk::BuildContext& ctx);

}  // namespace ks::pages
