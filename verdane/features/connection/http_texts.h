#pragma once
// Short texts, colours and chips of a captured HTTP exchange, shared by the HTTP list's rows and
// the exchange detail. Pure: texts come from the catalogue handed in, unknown values show raw.
#include "tessel_ui/theme/color_scheme.h"
#include "verdane/core/models/mitm_records.h"
#include "verdane/models/app/app_enums.h"

#include <optional>

namespace ks {
class AppLocalizations;
}

namespace ks::features {

// "999 ms" below a second, else seconds with one decimal ("12.3 s").
QString httpMillisText(int64_t ms);
// "404 Not Found", or the number alone without a reason.
QString httpStatusText(int64_t status, const QString& reason);
// Success for 2xx, error from 400 up, neutral for the rest (0, 1xx, 3xx).
RecordTone httpStatusTone(int64_t status);
// The tone's colour; none for neutral (the caller keeps its own).
std::optional<tessel::Color> httpStatusColor(const tessel::ColorScheme& scheme, int64_t status);
// One chip of an exchange's label line.
struct HttpLabelText {
  QString text;
  RecordTone tone = RecordTone::neutral;
  bool operator==(const HttpLabelText&) const = default;
};
// The status chip (when a status is known), then the error, or the extra texts once finished,
// or "In progress" while running.
QList<HttpLabelText> outcomeLabels(const AppLocalizations& l, const QString& error, const QStringList& extra,
                                          bool pending, int64_t status, const QString& reason = {});
// What a rewrite did to a row's exchange ("Rejected +1"); none when nothing did.
std::optional<QString> exchangeMark(const AppLocalizations& l, const MitmExchangeSummary& s);
// The localized name of a rewrite action kind; an unknown kind as it is.
QString mitmActionLabel(const AppLocalizations& l, const QString& kind);
// The action's detail, with a header rewrite's operation word localized.
QString mitmActionDetail(const AppLocalizations& l, const MitmAction& action);
// The path and query of an absolute URL ("/" for none); any other text as it is.
QString exchangePathOf(const QString& url);

}  // namespace ks::features
