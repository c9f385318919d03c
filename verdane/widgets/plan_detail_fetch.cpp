/*
 * Runs a plan fetch against a time limit, optionally under a loading dialog, and turns its
 * failures into text. The fetch and a timer race to complete one shared completer, and whichever
 * comes first decides the result. The dialog wrapper catches the failure and returns it as data,
 * so callers look at the returned struct instead of catching a failed fetch.
 */
#include "verdane/widgets/plan_detail_fetch.h"

#include "platform/base/errors.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/padding.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/surfaces/loading.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/widgets/closable_dialog.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/failure_text.h"

#include <memory>

namespace ks::widgets {

namespace {

constexpr rt::Millis kPlanDetailLimitMs = 30'000;

// Checks the completer after the await because the timer may have completed it meanwhile. A plan
// arriving after 31 s is dropped here, and so is a late error; the time-out itself does not stop
// the fetch.
QCoro::Task<void> settlePlan(QCoro::Task<PlanDetail> fetch, rt::Completer<PlanDetail> done) {
  try {
    PlanDetail plan = co_await std::move(fetch);
    if (!done.isCompleted()) done.complete(std::move(plan));
  } catch (...) {
    if (!done.isCompleted()) done.completeError(std::current_exception());
  }
}

}  // namespace

QCoro::Task<PlanDetail> planDetailWithinLimit(QCoro::Task<PlanDetail> fetch, QString timeoutText) {
  rt::Completer<PlanDetail> done;
  rt::Future<PlanDetail> result = done.future();
  rt::Timer limit = rt::Timer::once(kPlanDetailLimitMs, [done, timeoutText]() mutable {
    if (!done.isCompleted()) done.completeError(std::make_exception_ptr(AppException(QStringLiteral("timeout"), timeoutText)));
  });
  // The fetch runs as its own task, so the await below can end at the limit while the fetch is
  // still pending.
  rt::spawn(settlePlan(std::move(fetch), done), QStringLiteral("plan detail fetch"));
  co_return co_await result;
}

QCoro::Task<PlanDetailFetch> fetchPlanDetailUnderLoading(Dialogs* dialogs, QCoro::Task<PlanDetail> fetch,
                                                         const AppLocalizations& l10n) {
  // Shared with the dialog, so that this coroutine can close it without awaiting the dialog's own
  // result.
  auto closer = std::make_shared<DialogCloser>();
  if (dialogs) {
    auto spinner = tk::mk<tessel::ActivityIndicator>();
    auto body = tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(0, 12), tk::mk<tk::Center>(spinner));
    auto shown = dialogs->showCommonDialog(
        tk::mk<ClosableDialog>(tk::mk<tessel::AlertDialog>(l10n.gettingPlanInfo(), body), closer), nullptr, false);
    (void)shown;
  }
  PlanDetailFetch out;
  try {
    auto fetching = planDetailWithinLimit(std::move(fetch), l10n.requestTimeout());
    out.plan = co_await std::move(fetching);
  } catch (...) {
    out.error = std::current_exception();
    out.failure = failureText(out.error);
  }
  // Reached after success and failure alike, since the catch above keeps the exception in the
  // result instead of passing it on.
  closer->request();
  co_return out;
}

bool isPlanNotExistError(const AppLocalizations& l, const QString& error) {
  if (error.contains(QStringLiteral("订阅计划不存在"))) return true;
  const QString local = l.subscriptionPlanNotExist();
  // The empty check matters: every string contains the empty string, so a blank translation would
  // match any error.
  return !local.isEmpty() && error.contains(local);
}

QString planDetailFailureText(const AppLocalizations& l, const QString& error) {
  // The kinds are looked for before "Exception: " goes, which would cut "SocketException: ".
  QString text = withoutExceptionText(error);
  if (error.contains(QLatin1String("TimeoutException"))) text = l.networkConnectionTimeout();
  else if (error.contains(QLatin1String("SocketException"))) text = l.networkConnectionFailed();
  else if (error.contains(QStringLiteral("未登录"))) text = l.loginStatusExpired();
  return l.gettingPlanInfoFailed() + QStringLiteral(": ") + text;
}

}  // namespace ks::widgets
