#pragma once
// Carries a placed order through its payment: the checkout (when the caller has none), an
// order paid already, the payment page in the browser (or the in-app page), the QR code, and
// the confirm-or-cancel dialog. The screens are reached through the caller's hooks.
#include "verdane/common/account/shop.h"
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::account {

class ShopClient;

// How a banner of the run reads: a plain notice, a success or an error.
enum class BannerTone { info, success, error };

// What a run needs of its screen; each hook must be set except inAppPayment.
struct CheckoutScreen {
  std::function<bool()> mounted;
  std::function<void(const QString& text, BannerTone tone)> banner;
  // Opens an http(s) URL in the system browser; false when it could not.
  std::function<QCoro::Task<bool>(QString url)> openExternal;
  // The in-app payment page; true when it reached a success page.
  std::function<QCoro::Task<bool>(QString url)> inAppPayment;
  // The checkout dialog (QR content or none); its callbacks check and cancel the order.
  // Completes with true when the order was paid.
  struct Dialog {
    QString orderNo;
    std::optional<QString> qrContent;
    std::function<QCoro::Task<int>()> checkStatus;
    std::function<QCoro::Task<bool>()> cancelOrder;
  };
  std::function<QCoro::Task<bool>(Dialog)> showCheckoutDialog;
};

// Runs are independent and keep their state in their own frame. Borrows the shop client.
class PaymentCheckoutRunner {
 public:
  explicit PaymentCheckoutRunner(ShopClient& shop) : shop_(shop) {}
  // True only when the payment is known to be complete.
  QCoro::Task<bool> run(CheckoutScreen screen, std::optional<CheckoutResult> checkout, int64_t paymentMethodId,
                        QString orderNo);

 private:
  QCoro::Task<bool> external(CheckoutScreen& screen, QString url, QString orderNo);
  QCoro::Task<bool> dialog(CheckoutScreen& screen, QString orderNo, std::optional<QString> qr);
  ShopClient& shop_;
};

// A failure's text as a banner shows it: every "Exception: " removed.
QString panelFailureText(const std::exception_ptr& e);

// The fee a payment method adds, in cents: a positive percentage (rounded half away from zero)
// plus a fixed fee written as whole cents, a negative one too; unreadable parts add nothing.
int64_t calculateHandlingFeeCents(int64_t amount, const std::optional<QString>& percent, const std::optional<QString>& fixed);
// Whether a method shows a fee: a named percentage above 0, or without one a fixed fee above 0.
bool paymentMethodHasHandlingFee(const std::optional<QString>& percent, const std::optional<QString>& fixed);
// "Handling amount:" and the parts ("2.5%" + the formatted fixed fee), or "Not available".
QString formatPaymentHandlingFeeLabel(const std::optional<QString>& percent, const std::optional<QString>& fixed,
                                      const std::function<QString(int64_t cents)>& formatCents);

}  // namespace ks::account
