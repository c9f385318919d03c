// Localized texts of the panel records, in the current locale.
#include "account.h"
#include "orders.h"
#include "verdane/l10n/app_localizations.h"

namespace ks {

QString unknownPlanNameText() { return currentAppLocalizations().unknownPlanName(); }

// The localizations are looked up again on every call and no text is stored in the record. A code
// outside 0 to 4, negative ones included, gives the unknown-status text instead of failing.
QString OrderDetail::statusText() const {
  const auto& l = currentAppLocalizations();
  switch (status) {
    case 0: return l.waitingPayment();
    case 1: return l.openingService();
    case 2: return l.canceled();
    case 3: return l.completed();
    case 4: return l.deduction();
    default: return l.unknownStatus();
  }
}

// Codes outside 0 to 2 fall back to the general unknown text, not the unknown-status one that
// orders use.
QString Ticket::statusText() const {
  const auto& l = currentAppLocalizations();
  switch (status) {
    case 0: return l.ticketStatusPending();
    case 1: return l.ticketStatusClosed();
    case 2: return l.ticketStatusProcessed();
    default: return l.unknown();
  }
}

QString Ticket::levelText() const {
  const auto& l = currentAppLocalizations();
  switch (level) {
    case 0: return l.low();
    case 1: return l.medium();
    case 2: return l.high();
    default: return l.unknown();
  }
}

}  // namespace ks
