#pragma once
// The shop: the plans tab (plan cards, or the SSPanel web shop when the remote configuration asks
// for it), a plan's detail with prices, coupons and the purchase, the orders, the payment page
// with its checkout dialog, and the in-app payment page. Every page reaches the panel through
// `shopApiOf` and keeps its state in its own view state; nothing is cached between visits.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/common/account/checkout_runner.h"
#include "verdane/common/account/shop_client.h"
#include "verdane/models/app/plans.h"

#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::pages {

// The plans tab: the in-app plan list, or `SspanelShopFragment` when the remote configuration
// turns the SSPanel external shop on (followed while shown).
class PlansFragment : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

// The SSPanel web shop: a short-lived signed-in link (https only), opened in the system browser
// or copied. Its card shows only the link's origin; opening and copying use it whole. Loads only
// while it is the visible page; keeps a link until it expires and drops it once opened.
class SspanelShopFragment : public tk::StatefulView {
 public:
  explicit SspanelShopFragment(std::function<QCoro::Task<account::ShopLink>()> loader) : loader(std::move(loader)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  std::function<QCoro::Task<account::ShopLink>()> loader;
};

// A plan's detail in its frame ("Plan detail" with a refresh): periods, coupon, the breakdown and
// "Buy now", which orders (V2Board-style panels) and opens the payment page.
class PlanDetailScaffold : public tk::StatelessView {
 public:
  PlanDetailScaffold(PlanDetail plan, std::optional<QString> periodType = {}, std::optional<int64_t> periodMonths = {})
      : plan(std::move(plan)), periodType(std::move(periodType)), periodMonths(periodMonths) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  PlanDetail plan;
  std::optional<QString> periodType;
  std::optional<int64_t> periodMonths;
};

// The user's orders with paying and cancelling of unpaid ones (the body; the hosts frame it).
class OrdersFragment : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
  // Set by the page for its host: a silent reload of the list (nothing while one runs); ends
  // 300 ms after the reload.
  std::shared_ptr<std::function<QCoro::Task<>()>> refresh = std::make_shared<std::function<QCoro::Task<>()>>();
};

// The orders in the app's frame ("Orders" with a refresh), as the orders sheet shows them. With
// `showsRefreshing` the refresh action is busy and takes no presses until the reload has ended
// (the account page's entry); the plain sheet keeps it always ready.
class OrdersSheet : public tk::StatefulView {
 public:
  explicit OrdersSheet(bool showsRefreshing = false) : showsRefreshing(showsRefreshing) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  bool showsRefreshing;
};

// What the payment page pays. An empty trade number on a PPanel means the page orders together
// with the method chosen, at every submission.
struct PaymentRequest {
  QString tradeNo;
  int64_t planId = 0;
  QString period;
  std::optional<int64_t> quantity;
  std::optional<QString> couponCode;
  int64_t listAmount = 0;  // cents
  int64_t payAmount = 0;   // cents, before handling fees
};

// Pays one order: the summary, the methods, the pay button and the branches of the panel's
// answer (paid, QR, payment link). Closes with false after the order was cancelled from the
// checkout dialog; a paid order returns to the first route.
class PaymentPage : public tk::StatefulView {
 public:
  explicit PaymentPage(PaymentRequest request) : request(std::move(request)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  PaymentRequest request;
};

// A payment provider's page in the in-app web view (an http or https page, no mixed content,
// every permission denied). Closes with true once a success address is reached or the user says the
// payment is complete, with false when the user gives up.
class PaymentWebViewPage : public tk::StatefulView {
 public:
  explicit PaymentWebViewPage(QString url) : url(std::move(url)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QString url;
};

// Opens the orders sheet (the orders page in the app's frame with its refresh); does not wait.
void showOrdersSheet(tk::BuildContext& ctx);
// Opens the payment page for the request; completes when it closes.
QCoro::Task<void> openPaymentPage(tk::BuildContext& ctx, PaymentRequest request);
// The same from a run that may outlive its page: nothing once `life` has expired.
QCoro::Task<void> openPaymentPageIfShown(std::weak_ptr<const bool> life, tk::BuildContext* at, PaymentRequest request);
// The screens of a checkout run over `ctx` (the checkout dialog, the in-app payment page, the
// system browser: web links at once, other schemes once confirmed), for the owners that pay
// through the checkout runner.
account::CheckoutScreen shopCheckoutScreen(tk::BuildContext& ctx);
// Opens the in-app payment page; true when the payment was finished there.
QCoro::Task<bool> openPaymentWebView(tk::BuildContext& ctx, QString url);

}  // namespace ks::pages
