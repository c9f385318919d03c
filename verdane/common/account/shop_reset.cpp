/*
 * Runs the traffic-reset purchase as one coroutine that reaches the user only through the screen
 * hooks. The plan detail is fetched by a detached task racing a timer, and both settle one shared
 * completer. What the fetch and the order yield is kept as either a payment or an exception, so
 * the loading dialog is closed once before the payment page or the banner appears. The page can
 * vanish during a wait, so it is checked again before its hooks are used.
 */
#include "verdane/common/account/shop_reset.h"

#include "verdane/common/account/checkout_runner.h"
#include "verdane/common/account/shop.h"
#include "verdane/common/account/shop_client.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/l10n/app_localizations.h"

namespace ks::account {

namespace {

// Every exception ends in the completer, so the detached task itself never throws. A result that
// comes after the limit finds the completer settled and is dropped.
QCoro::Task<void> settleWith(QCoro::Task<PlanDetail> fetch, rt::Completer<PlanDetail> done) {
  try {
    PlanDetail plan = co_await std::move(fetch);
    if (!done.isCompleted()) done.complete(std::move(plan));
  } catch (...) {
    if (!done.isCompleted()) done.completeError(std::current_exception());
  }
}

// The fetch, or a failure with `timeoutText` once the limit has passed.
QCoro::Task<PlanDetail> withinLimit(QCoro::Task<PlanDetail> fetch, QString timeoutText) {
  rt::Completer<PlanDetail> done;
  rt::Future<PlanDetail> result = done.future();
  rt::Timer limit = rt::Timer::once(kResetPlanDetailLimit, [done, timeoutText]() mutable {
    if (!done.isCompleted()) done.completeError(std::make_exception_ptr(panel::MessageError(timeoutText)));
  });
  rt::spawn(settleWith(std::move(fetch), done), QStringLiteral("reset plan detail"));
  co_return co_await result;
}

}  // namespace

QCoro::Task<void> startResetTrafficPurchase(ShopClient& shop, ResetTrafficScreen screen, int64_t planId) {
  if (planId <= 0) co_return;
  const AppLocalizations& l10n = currentAppLocalizations();
  auto asking = screen.confirm(l10n.resetTraffic(), l10n.resetPackageNotice());
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !screen.mounted()) co_return;
  screen.showLoading(l10n.tip(), l10n.loading());
  bool loadingShown = true;
  // Closes the loading dialog at most once, and only while the page is there.
  auto dismissLoading = [&] {
    // The flag falls before the hook runs, and a throwing hook is swallowed: an order may already
    // exist here, and its payment page must still open.
    if (!loadingShown || !screen.mounted()) return;
    loadingShown = false;
    try {
      screen.closeLoading();
    } catch (...) {
    }
  };
  std::optional<ResetTrafficPayment> payment;
  std::exception_ptr failure;
  try {
    auto fetching = withinLimit(shop.fetchPlanDetail(planId), l10n.requestTimeout());
    const PlanDetail plan = co_await std::move(fetching);
    // Checked before ordering, so a missing, zero or negative price never creates an order. A
    // price of 990 gives a list and a pay amount of 990 cents.
    if (!plan.resetPrice || *plan.resetPrice <= 0) throw panel::MessageError(l10n.getPlanDetailFailed());
    ResetTrafficPayment p{QString(), planId, QStringLiteral("reset_price"), *plan.resetPrice, *plan.resetPrice};
    if (!shop.ordersWithPayment()) {
      auto ordering = shop.createOrder(planId, p.period);
      p.tradeNo = co_await std::move(ordering);
    }
    payment = std::move(p);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!screen.mounted()) co_return;
  dismissLoading();
  if (payment) {
    auto paying = screen.openPaymentPage(std::move(*payment));
    co_await std::move(paying);
    co_return;
  }
  // A transport failure carries no text of its own: it reads as the panel's message, or the
  // operation's failure text, so the banner never goes missing.
  QString message = panelFailureText(failure);
  if (message.trimmed().isEmpty()) message = panel::ApiService::handleError(failure, l10n.getPlanDetailFailed());
  std::function<void()> onTap;
  if (messageIndicatesPendingOrder(message))
    onTap = [mounted = screen.mounted, showOrders = screen.showOrders] {
      if (mounted()) showOrders();
    };
  screen.errorBanner(message, std::move(onTap));
}

}  // namespace ks::account
