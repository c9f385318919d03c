#pragma once
// Fetching a plan's detail before its page opens, one flow for every page that opens it: under a
// "Getting plan info" dialog, 30 s at most, and the failure's texts as the banners show them.
#include "verdane/models/app/plans.h"

#include <QString>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks {
class AppLocalizations;
}

namespace ks::widgets {

class Dialogs;

// The fetch, or a failure with `timeoutText` once 30 s have passed.
QCoro::Task<PlanDetail> planDetailWithinLimit(QCoro::Task<PlanDetail> fetch, QString timeoutText);

struct PlanDetailFetch {
  std::optional<PlanDetail> plan;
  QString failure;            // the failure's raw text when there is no plan
  std::exception_ptr error;   // and the failure itself
};
// Runs `fetch` within the limit under the loading dialog (when `dialogs` is set); the dialog
// closes when the fetch ends, whether or not its caller is still shown.
QCoro::Task<PlanDetailFetch> fetchPlanDetailUnderLoading(Dialogs* dialogs, QCoro::Task<PlanDetail> fetch,
                                                         const AppLocalizations& l10n);

// The banner text of a failed fetch: `<failed text>: ` and the failure's text without
// "Exception: ", or the network time-out / failure / signed-out message.
QString planDetailFailureText(const AppLocalizations& l10n, const QString& error);
// Whether a failed fetch says that the plan no longer exists.
bool isPlanNotExistError(const AppLocalizations& l10n, const QString& error);

}  // namespace ks::widgets
