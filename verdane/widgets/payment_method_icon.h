#pragma once
// The icon of one payment method of the account panel in method lists, and the rules that tell
// the account-balance method apart from the others.
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/orders.h"

#include <QList>
#include <QString>
#include <optional>

namespace ks::widgets {

// The method's picture (its "icon" on the panel's API host, or an absolute http(s)/data address),
// clipped to radius 8, `size` square; the card glyph on a primary tint when there is none or it
// fails to load. Labelled with the method's name for assistive tools.
class PaymentMethodIcon : public tk::StatelessView {
 public:
  PaymentMethodIcon(PaymentMethod method, double size, std::optional<QString> apiBase)
      : method(std::move(method)), size(size), apiBase(std::move(apiBase)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  PaymentMethod method;
  double size;
  std::optional<QString> apiBase;  // the panel's API address; none: only absolute icons show
};

// "balance" in any case, or the id -1.
bool paymentMethodIsBalance(const PaymentMethod& method);
// The methods a balance top-up may use: all but the balance, in the given order.
QList<PaymentMethod> rechargeEligiblePaymentMethods(const QList<PaymentMethod>& methods);

}  // namespace ks::widgets
