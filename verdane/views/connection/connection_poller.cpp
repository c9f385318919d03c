/*
 * Numbers a poll, picks where its connections come from (the pushed snapshot, the core, or an
 * empty list while disconnected), derives speeds against the kept samples and hands the result to
 * the connection log. Samples, snapshot stamp and applied number advance only when the log takes
 * that result, so a dropped poll leaves the baseline for the next one.
 */
#include "verdane/views/connection/connection_poller.h"

#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_method.h"
#include "verdane/core/core_provider.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/runtime_feeds.h"

namespace ks::views {

QCoro::Task<void> ConnectionPoller::read(sc::Container& container, std::function<bool()> mounted, bool refresh) {
  // Taken before the first suspension, so numbers follow the order of calls: if polls 4 and 5
  // overlap and 5 is applied first, 4 finds 4 < 5 below and is dropped.
  const int n = ++requests_;
  const ConnectionLog log = container.read(requestsProvider);
  // The samples and the used stamp belong to one log's lineage; once the log has started over,
  // both begin again.
  if (!entries_ || !entries_->sameLineage(log)) {
    samples_ = TrackerSamples::empty();
    lastSnapshot_.reset();
    entries_ = log;
  }
  const ConnectionLog readBefore = log;
  const bool connected = container.read(coreStatusProvider) == CoreStatus::connected;
  std::optional<QDateTime> snapshotTime;
  QList<TrackerInfo> snapshot;
  if (connected && !refresh) {
    auto pushed = container.notifier(connectionsSnapshotProvider);
    if (pushed->isFresh()) {
      snapshotTime = pushed->stamp();
      snapshot = pushed->state();
    }
  }
  // A snapshot is used once: polls between two pushes do nothing.
  if (snapshotTime && snapshotTime == lastSnapshot_) co_return;
  const std::vector<int32_t> generations = log.slotGenerations();
  try {
    TrackerPollResult result;
    QDateTime pollTime;
    if (snapshotTime) {
      pollTime = *snapshotTime;
      auto step = pollAfter(samples_, generations, pollTime);
      auto sampling = rt::inWorker(std::move(step), std::move(snapshot));
      result = co_await std::move(sampling);
    } else if (connected) {
      core::CoreController* core = container.read(core::coreHandlerProvider);
      auto step = pollAfter(samples_, generations);
      auto asking = core->handler().getConnectionsWith<TrackerPollResult>(std::move(step));
      result = co_await std::move(asking);
      pollTime = QDateTime::currentDateTimeUtc();
    } else {
      pollTime = QDateTime::currentDateTimeUtc();
      result = pollTrackerInfos({}, samples_, pollTime, generations);
    }
    // Must come before any member is used again: the page that owns the poller may have gone
    // during the await. The catch block touches no member either.
    if (!mounted()) co_return;
    if (n < applied_) co_return;
    if (container.notifier(requestsProvider)->poll(result, readBefore, pollTime)) {
      applied_ = n;
      if (snapshotTime) lastSnapshot_ = snapshotTime;
      samples_ = std::move(result.samples);
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    commonPrint().log(QStringLiteral("updateConnections error: ") + core::failureText(error), core::coreFailureLogLevel(error));
  }
}

}  // namespace ks::views
