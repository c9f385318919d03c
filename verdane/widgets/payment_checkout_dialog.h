#pragma once
// The dialog beside a payment the user completes outside the app: the QR code to scan, or (after
// a payment link opened) a request to come back once paid. "I have paid" asks the owner for the
// order's status; "Think again" offers to cancel the order. It never polls.
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::widgets {

// Opened by its owner (the payment page, the checkout runner) as a dialog that neither its
// barrier nor back closes. It closes itself: paid (status 1 or 3, then `onPaid`), cancelled by
// the panel (status 2), or cancelled by the user (then `onCancel`). Its state owns the 10 s
// countdown of the confirm button, which starts at the first press.
class PaymentCheckoutDialog : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
  QString tradeNo;
  bool qrKind = false;
  std::optional<QString> data;  // the QR content (QR kind)
  std::function<void()> onPaid;
  std::function<QCoro::Task<bool>()> onCancel;
  // The order's status from the panel: 0 waiting, 1 opening, 2 cancelled, 3 completed, 4 deducted,
  // -1 unknown. Called with the trade number and fromDialog (always true here: the check comes
  // from this dialog); may throw.
  std::function<QCoro::Task<int>(QString tradeNo, bool fromDialog)> checkStatus;
};

}  // namespace ks::widgets
