#include "verdane/common/account/checkout_runner.h"

#include <cmath>

#include "verdane/common/account/shop.h"
#include "verdane/common/account/shop_client.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/l10n/app_localizations.h"
#include "platform/runtime/runtime.h"

namespace ks::account {

QString panelFailureText(const std::exception_ptr& e) {
  QString text = rt::errorText(e);
  text.remove(QStringLiteral("Exception: "));
  return text;
}

namespace {

// The percentage of a fee text; a text that does not parse counts as 0.
double percentOf(const std::optional<QString>& percent) {
  if (!percent || percent->isEmpty()) return 0;
  bool ok = false;
  const double p = percent->trimmed().toDouble(&ok);
  return ok && std::isfinite(p) ? p : 0;
}

// The fixed fee in cents, when its text is a whole number (a negative one too).
std::optional<int64_t> fixedOf(const std::optional<QString>& fixed) {
  if (!fixed || fixed->isEmpty()) return std::nullopt;
  bool ok = false;
  const qlonglong f = fixed->trimmed().toLongLong(&ok);
  return ok ? std::optional<int64_t>(f) : std::nullopt;
}

// A fee text that says something: present, not empty and not exactly "0".
bool named(const std::optional<QString>& text) { return text && !text->isEmpty() && *text != QLatin1String("0"); }

}  // namespace

int64_t calculateHandlingFeeCents(int64_t amount, const std::optional<QString>& percent, const std::optional<QString>& fixed) {
  int64_t fee = 0;
  if (const double p = percentOf(percent); p > 0) fee += int64_t(std::llround(double(amount) * p / 100.0));
  if (auto f = fixedOf(fixed)) fee += *f;
  return fee;
}

// A named percentage alone decides; the fixed fee counts only without one.
bool paymentMethodHasHandlingFee(const std::optional<QString>& percent, const std::optional<QString>& fixed) {
  if (named(percent)) return percentOf(percent) > 0;
  if (!named(fixed)) return false;
  return fixedOf(fixed).value_or(0) > 0;
}

QString formatPaymentHandlingFeeLabel(const std::optional<QString>& percent, const std::optional<QString>& fixed,
                                      const std::function<QString(int64_t)>& formatCents) {
  const AppLocalizations& l10n = currentAppLocalizations();
  QStringList parts;
  // The percentage as the panel wrote it, whether or not it reads as a number.
  if (named(percent)) parts.append(*percent + '%');
  if (named(fixed))
    if (const int64_t f = fixedOf(fixed).value_or(0); f > 0) parts.append(formatCents(f));
  // Written as the label, a colon and the value, with no space between, in every language.
  return l10n.handlingAmount() + QLatin1Char(':') + (parts.isEmpty() ? l10n.noAvailable() : parts.join(QStringLiteral(" + ")));
}

QCoro::Task<bool> PaymentCheckoutRunner::run(CheckoutScreen screen, std::optional<CheckoutResult> checkout,
                                             int64_t paymentMethodId, QString orderNo) {
  const AppLocalizations& l10n = currentAppLocalizations();
  if (!screen.mounted()) co_return false;
  std::exception_ptr failure;
  try {
    if (!checkout) {
      auto submit = shop_.submitPayment(orderNo, paymentMethodId);
      checkout = co_await std::move(submit);
      if (!screen.mounted()) co_return false;
    }
    switch (checkout->kind) {
      case CheckoutResult::Kind::paid: co_return true;
      case CheckoutResult::Kind::qrCode: {
        auto shown = dialog(screen, orderNo, checkout->data);
        bool paid = co_await std::move(shown);
        co_return paid;
      }
      case CheckoutResult::Kind::url: {
        auto opened = external(screen, checkout->data, orderNo);
        bool paid = co_await std::move(opened);
        co_return paid;
      }
      case CheckoutResult::Kind::failed: throw panel::MessageError(l10n.submitPaymentFailedServerError());
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (screen.mounted()) screen.banner(l10n.paymentFailed() + QStringLiteral(": ") + panelFailureText(failure), BannerTone::error);
  co_return false;
}

QCoro::Task<bool> PaymentCheckoutRunner::external(CheckoutScreen& screen, QString url, QString orderNo) {
  const AppLocalizations& l10n = currentAppLocalizations();
  if (!screen.mounted()) co_return false;
  // The screen opens a web page at once and asks before another scheme leaves the app.
  if (!paymentLink(url)) {
    screen.banner(refusedPaymentText(l10n.openPaymentPageFailed(), url), BannerTone::error);
    co_return false;
  }
  bool opened = false;
  try {
    auto open = screen.openExternal(url);
    opened = co_await std::move(open);
  } catch (...) {
    opened = false;
  }
  if (!screen.mounted()) co_return false;
  if (opened) {
    screen.banner(l10n.redirectingToPayment(), BannerTone::info);
  } else {
    screen.banner(l10n.openInAppBrowser(), BannerTone::info);
    if (screen.inAppPayment) {
      auto page = screen.inAppPayment(url);
      const bool paid = co_await std::move(page);
      if (!screen.mounted()) co_return false;
      if (paid) co_return true;
    }
  }
  auto shown = dialog(screen, orderNo, std::nullopt);
  bool paid = co_await std::move(shown);
  co_return paid;
}

QCoro::Task<bool> PaymentCheckoutRunner::dialog(CheckoutScreen& screen, QString orderNo, std::optional<QString> qr) {
  CheckoutScreen::Dialog d;
  d.orderNo = orderNo;
  d.qrContent = std::move(qr);
  d.checkStatus = [this, orderNo]() { return shop_.checkOrderStatus(orderNo); };
  CheckoutScreen* s = &screen;
  d.cancelOrder = [this, orderNo, s]() -> QCoro::Task<bool> {
    const AppLocalizations& l10n = currentAppLocalizations();
    try {
      auto cancel = shop_.cancelOrder(orderNo);
      const bool ok = co_await std::move(cancel);
      if (s->mounted()) s->banner(ok ? l10n.orderCanceled() : l10n.orderCancelFailed(), ok ? BannerTone::success : BannerTone::error);
      co_return ok;
    } catch (...) {
      if (s->mounted()) s->banner(l10n.cancelOrderFailed() + QStringLiteral(": ") + panelFailureText(std::current_exception()), BannerTone::error);
    }
    co_return false;
  };
  auto shown = screen.showCheckoutDialog(std::move(d));
  bool paid = co_await std::move(shown);
  co_return paid;
}

}  // namespace ks::account
