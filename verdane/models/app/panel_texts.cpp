// Localized texts of the panel records. Provisional until the catalogue is linked.
#include "account.h"
#include "orders.h"

namespace ks {
QString unknownPlanNameText() { return QStringLiteral("Unknown plan"); }
QString OrderDetail::statusText() const { return QString::number(status); }
QString Ticket::statusText() const { return QString::number(status); }
QString Ticket::levelText() const { return QString::number(level); }
}  // namespace ks
