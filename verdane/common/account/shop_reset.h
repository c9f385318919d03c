#pragma once
// The traffic-reset purchase of the user's current plan, one run from the notice to the payment
// page: the notice, a loading dialog over the plan's detail (30 s at most), the reset order and
// the payment page; a failure ends as an error banner. The screens are the caller's hooks.
#include "platform/runtime/runtime.h"
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

namespace ks::account {

class ShopClient;

// What the payment page is opened with. On PPanel the trade number is empty: the panel takes a
// reset order only together with its payment method, so the page orders with the method the user
// picks there (ShopClient::purchasePlanWithPayment with the period "reset_price").
struct ResetTrafficPayment {
  QString tradeNo;
  int64_t planId = 0;
  QString period;
  int64_t listAmount = 0;  // cents
  int64_t payAmount = 0;   // cents, before handling fees
};

// What a run needs of its page; every hook must be set.
struct ResetTrafficScreen {
  std::function<bool()> mounted;
  // The notice with cancel and confirm; true when confirmed.
  std::function<QCoro::Task<bool>(QString title, QString text)> confirm;
  // The loading dialog that neither its barrier nor the back key closes, and its closing.
  std::function<void(QString title, QString text)> showLoading;
  std::function<void()> closeLoading;
  // An error banner; onTap is set when a tap leads on (to the orders).
  std::function<void(QString text, std::function<void()> onTap)> errorBanner;
  std::function<void()> showOrders;
  // The payment page; completes when it is closed.
  std::function<QCoro::Task<void>(ResetTrafficPayment)> openPaymentPage;
};

inline constexpr rt::Millis kResetPlanDetailLimit = 30000;

// Borrows the shop client, which must outlive the run. Never throws. A plan id of 0 or below
// does nothing; a plan without a reset price ends in "Failed to get plan detail".
QCoro::Task<void> startResetTrafficPurchase(ShopClient& shop, ResetTrafficScreen screen, int64_t planId);

}  // namespace ks::account
