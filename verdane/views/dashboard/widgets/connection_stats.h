#pragma once
// The connection statistics card of the retired card kind: the core's open connections (polled
// every 2 s), the requests and the DNS queries reported so far, side by side, changing together on
// the traffic beat; a press opens the matching list of the requests page in a sheet. Also the
// polling of the connection count and where the proxy groups card starts its tiles.
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "platform/state/container.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/core/core_method.h"
#include "verdane/core/core_provider.h"
#include "verdane/models/app/app_enums.h"
#include "verdane/providers/core_state.h"
#include "verdane/widgets/active_polling.h"

#include <QCoro/QCoroTask>
#include <functional>

namespace ks::views {

// The offset at which the proxy groups card starts its tiles: the tab inset, the scaled tab
// height and 12.
double connectionsTableTop(DashboardDensity density, double scale);

// Where a feed opens the requests page: on DNS, or on the connections, active ones only or all.
struct DashboardFeedStart {
  bool dns = false;
  bool activeOnly = false;
  bool operator==(const DashboardFeedStart&) const = default;
};
DashboardFeedStart dashboardFeedStartOf(DashboardFeed feed);

// Opens the requests page of `feed` in a snap sheet that holds its own pages; does not wait.
void openDashboardFeed(tk::BuildContext& ctx, DashboardFeed feed);

// The state of a polling view that reads the core's connection count every 2 s into
// `polledConnections` (0 while the core is not connected); a failed read is logged and keeps the
// count. The state owns the notifier and disposes it.
template <class V>
class ConnectionsPolling : public widgets::ActivePollingState<V> {
 public:
  static constexpr rt::Millis kPollMs = 2000;
  // Notifies only when the count changes.
  tk::ValueNotifier<int64_t> polledConnections{0};

  void dispose() override {
    polledConnections.dispose();
    widgets::ActivePollingState<V>::dispose();
  }

 protected:
  rt::Future<void> poll(std::function<bool()> isCurrent) override {
    sc::Container* c = tk::ProviderScope::containerOf(this->context());
    if (!c) return rt::toFuture(nothing());
    return rt::toFuture(readCount(c, std::move(isCurrent)));
  }
  rt::Millis pollInterval() const override { return kPollMs; }

 private:
  static QCoro::Task<void> nothing() { co_return; }
  QCoro::Task<void> readCount(sc::Container* c, std::function<bool()> isCurrent) {
    if (c->read(coreStatusProvider) != CoreStatus::connected) {
      polledConnections.setValue(0);
      co_return;
    }
    int64_t count = 0;
    try {
      core::CoreController* core = c->read(core::coreHandlerProvider);
      auto ask = core->handler().getConnectionCount();
      count = co_await std::move(ask);
    } catch (...) {
      const std::exception_ptr e = std::current_exception();
      commonPrint().log(QStringLiteral("dashboard connections error: ") + core::failureText(e), core::coreFailureLogLevel(e));
      co_return;
    }
    // A poll that is no longer wanted may belong to a state that is gone.
    if (!isCurrent()) co_return;
    polledConnections.setValue(count);
  }
};

// The card; its state owns the poll, the beat, the counts timer and its subscriptions.
class ConnectionStatsCard : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
  // While the proxy is stopped, new request and DNS counts show this long after the first change.
  static constexpr rt::Millis kCountsDelay = 300;
};

}  // namespace ks::views
