/*
 * Connects the core's push events to the application's providers while the root view is mounted.
 * The state registers as an event listener, holds the action providers it calls, and watches the
 * settings whose change needs a full set-up, a config update or a profile re-apply. New
 * connections wait in a queue that is flushed by size, by timer or by arriving traffic, and is
 * dropped when the core is no longer connected. Callbacks that run later check a shared alive
 * flag, which disposal clears first, so they do not touch a state that is gone.
 */
#include "verdane/manager/core_manager.h"

#include "platform/base/redact.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/timing.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/services/platform_dispatcher.h"
#include "platform/toolkit/widgets/binding.h"
#include "verdane/core/core_provider.h"
#include "verdane/core/controller.h"
#include "verdane/core/events.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/core_derived.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/action_common.h"
#include "verdane/providers/action_mitm.h"
#include "verdane/providers/action_proxy.h"
#include "verdane/providers/action_resources.h"
#include "verdane/providers/action_setup.h"
#include "verdane/providers/action_updating.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/lists_custom.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/probe_route.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/runtime_options.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/state_global.h"

namespace ks {

namespace {

constexpr rt::Millis kBannerThrottle = 3000;
// Used under two separate tags, for delay results and for reloaded providers, so neither kind of
// event postpones the other's regrouping.
constexpr rt::Millis kGroupsRereadDebounce = 5000;

// Core complaints that only mean the configuration file is not written yet.
bool isTransientConfigError(const Log& log) {
  // Matching is done on lower-case text. "stat config.yaml: no such file or directory" is
  // transient, while the same complaint about another file lacks the configuration name and still
  // reaches the user.
  const QString text = log.payload.toLower();
  if (text.contains(QStringLiteral("configuration file")) && text.contains(QStringLiteral("is empty"))) return true;
  return text.contains(QStringLiteral("stat ")) && text.contains(QStringLiteral("no such file")) &&
         (text.contains(QStringLiteral("config.yaml")) || text.contains(QStringLiteral(".config/mihomo")));
}

class CoreManagerState : public tk::State<CoreManager>, public core::CoreEventListener {
 public:
  void initState() override {
    container_ = tk::ProviderScope::containerOf(context());
    if (!container_) return;
    sc::Container& c = *container_;
    // Registration comes after the container check because the event handlers use container_
    // without testing it.
    view().events.addListener(this);
    registered_ = true;
    // The actions called from here live while the manager holds them (the updating action from
    // the start, so that its sweep runs).
    auto noop = [](const auto&, const auto&) {};
    subs_.push_back(c.listen(updatingActionProvider, noop));
    subs_.push_back(c.listen(proxiesActionProvider, noop));
    subs_.push_back(c.listen(setupActionProvider, noop));
    subs_.push_back(c.listen(commonActionProvider, noop));
    subs_.push_back(c.listen(geoResourceActionProvider, noop));
    subs_.push_back(c.listen(mitmModulesActionProvider, noop));

    subs_.push_back(c.listen(requestsProvider, [this](const std::optional<ConnectionLog>& prev, const ConnectionLog& next) {
      // A log of another lineage is a reset: what waits belongs to the old one.
      if (prev && !prev->sameLineage(next)) clearPendingRequests();
    }));
    subs_.push_back(c.listen(currentProfileIdProvider, [this, alive = alive_](const auto&, const auto&) {
      // The set-up waits for the frame to finish, and by then the view may be disposed; hence the
      // captured flag.
      rt::runAfterFrame([this, alive] {
        if (*alive) rt::spawn(container_->notifier(setupActionProvider)->fullSetup(), QStringLiteral("full setup"));
      });
    }));
    subs_.push_back(c.listen(updateParamsProvider, [this](const std::optional<UpdateParams>& prev, const UpdateParams& next) {
      // Without a previous value there is nothing to compare, so a first notification is not taken
      // for a change.
      if (prev && *prev != next) container_->notifier(setupActionProvider)->updateConfigDebounce();
    }));
    subs_.push_back(c.listen(setupPatchProvider, [this](const std::optional<SetupPatch>& prev, const SetupPatch& next) {
      if (prev && *prev != next) container_->notifier(setupActionProvider)->applyProfileDebounce();
    }));
    subs_.push_back(c.listen(globalRulesProvider, [this](const auto& prev, const auto& next) {
      // Both sides must hold loaded rules: the step from loading to the first list is not an edit
      // and must not re-apply the profile.
      if (prev && prev->isData() && prev->hasValue() && next.hasValue())
        container_->notifier(setupActionProvider)->applyIfGlobalRulesUsed();
    }));
    subs_.push_back(c.listen(sc::select(patchClashConfigProvider, [](const PatchClashConfig& p) { return p.mitm.enable; }),
                             [this](const std::optional<bool>& prev, const bool& next) {
                               // Only the step from off to on updates the modules; switching off
                               // or a first notification does not.
                               if (prev && !*prev && next)
                                 rt::spawn(container_->notifier(mitmModulesActionProvider)->autoUpdate(),
                                           QStringLiteral("mitm modules update"));
                             }));
    subs_.push_back(c.listen(mitmModulesProvider, [](const auto&, const auto&) {}));
    subs_.push_back(c.listen(sc::select(appSettingProvider, [](const AppSettingProps& s) { return s.openLogs; }),
                             [this](const std::optional<bool>&, const bool&) { syncLogStream(); }));
    subs_.push_back(c.listen(
        coreStatusProvider,
        [this](const std::optional<CoreStatus>& prev, const CoreStatus& next) {
          // The listener also fires at once, without a previous status. If the core is already
          // connected then, nothing is cleared and only the log stream is synced. A later move
          // between two states other than connected clears the live data but does not reach
          // closeAll below.
          if (prev && next != CoreStatus::connected) {
            clearPendingRequests();
            container_->notifier(connectionsSnapshotProvider)->clear();
            container_->notifier(commonActionProvider)->clearTrafficPush();
          }
          if (next == CoreStatus::connected && prev != CoreStatus::connected) syncLogStream();
          if (prev == CoreStatus::connected && next != CoreStatus::connected)
            container_->notifier(requestsProvider)->closeAll();
        },
        {.fireImmediately = true, .onError = {}}));
  }

  void dispose() override {
    *alive_ = false;
    // Waiting connections are dropped here, not flushed, since the flag above already stops a
    // flush.
    clearPendingRequests();
    subs_.clear();
    if (registered_) view().events.removeListener(this);
    registered_ = false;
  }

  tk::ViewPtr build(tk::BuildContext&) override { return view().child; }

  // ---- the core's events ----

  void onLog(const Log& log) override {
    container_->notifier(logsProvider)->add(log);
    if (log.logLevel != LogLevel::error || isTransientConfigError(log)) return;
    // The log store above gets the entry as it came; only the text shown in the banner is
    // filtered.
    const QString text = Utils::filterSensitiveDomains(log.payload);
    banner(FunctionTag::coreErrorNotifier, text);
  }

  void onDelay(const core::Delay& delay) override {
    container_->notifier(proxiesActionProvider)->setDelay(delay);
    // The delay itself is stored at once. Regrouping waits until no delay has arrived for 5 s, so
    // testing many proxies does not rebuild the groups for every result.
    rt::debouncer().call(FunctionTag::updateDelay, rt::ScheduledFn([this, alive = alive_] {
      if (*alive) container_->notifier(proxiesActionProvider)->updateGroupsDebounce();
    }), kGroupsRereadDebounce);
  }

  void onRequest(const TrackerInfo& info) override {
    pending_.push_back(info);
    if (pending_.size() >= CoreManager::kRequestBatchSize) {
      flushRequests();
    } else if (!flushTimer_.isActive()) {
      // The timer starts with the first waiting connection and is not restarted by later ones,
      // which caps the wait: arrivals at 0 and 290 ms both leave at 300. A burst of 250 gives two
      // full batches at once, and the last 50 wait for the timer.
      flushTimer_ = rt::Timer::once(CoreManager::kRequestBatchWaitMs, [this, alive = alive_] {
        if (*alive) flushRequests();
      });
    }
  }

  void onRequestTraffic(const Json& items) override {
    // Connections exist before their traffic arrives.
    flushRequests();
    // One malformed item fails the whole event (the dispatcher logs it): nothing half applied.
    QHash<QString, ConnectionCounters> counters;
    QStringList closed;
    for (const Json& item : items) {
      if (!item.is_object()) throw FormatError(QStringLiteral("A traffic item must be an object"));
      auto id = item.find("id");
      if (id == item.end() || !id->is_string()) throw FormatError(QStringLiteral("A traffic item needs a text \"id\""));
      const QString key = QString::fromStdString(id->get<std::string>());
      auto number = [&item](const char* name) -> int64_t {
        auto it = item.find(name);
        if (it == item.end() || !it->is_number())
          throw FormatError(QStringLiteral("A traffic item needs a number \"%1\"").arg(QLatin1String(name)));
        // Going through double accepts whole and fractional JSON numbers alike; 12.9 becomes 12.
        return int64_t(it->get<double>());
      };
      // If an id occurs twice in one event, the later counters replace the earlier ones.
      counters.insert(key, ConnectionCounters{number("download"), number("upload")});
      auto shut = item.find("closed");
      // A missing or null "closed" means the connection is still open; its counters are already
      // recorded.
      if (shut == item.end() || shut->is_null()) continue;
      if (!shut->is_boolean()) throw FormatError(QStringLiteral("A traffic item's \"closed\" must be a truth value"));
      if (shut->get<bool>()) closed.append(key);
    }
    auto requests = container_->notifier(requestsProvider);
    // Counters go in before the closing, so a connection that ends in this event keeps its last
    // figures.
    requests->updateTraffic(counters);
    if (!closed.isEmpty()) requests->close(closed);
  }

  void onDns(const DnsQuery& query) override {
    // IP lookups are left out of both the list and the count, which keeps the two in step.
    if (DnsQueryExt::isIpLookup(query)) return;
    container_->notifier(dnsQueriesProvider)->addQuery(query);
    container_->notifier(dnsQueryCountProvider)->update([](int64_t n) { return n + 1; });
  }

  void onLoaded(const QString& name) override { rt::spawn(reloadProvider(name), QStringLiteral("provider reload")); }

  void onCrash(const QString& message) override {
    auto status = container_->notifier(coreStatusProvider);
    // A crash report counts only while connected, so a repeated one cannot overwrite the first
    // stop reason or run onCoreLost twice.
    if (status->state() != CoreStatus::connected) return;
    // This change also concerns the status listener in initState, which clears the live data and
    // closes the open requests.
    status->setValue(CoreStatus::disconnected);
    container_->notifier(coreStopReasonProvider)->setValue(message);
    container_->notifier(setupActionProvider)->onCoreLost();
    // In the background no banner is shown, but the stop reason stored above remains.
    if (inForeground()) container_->read(appDialogsProvider)->showBanner(message, BannerLevel::error);
  }

  void onGeoUpdate(const QString& type, bool updating, bool skipped, const std::optional<QString>& error) override {
    container_->notifier(geoResourceActionProvider)->handleCoreUpdate(type, updating, skipped, error);
  }

  void onRouteChanged(const core::RouteSnapshot& snapshot) override {
    container_->notifier(routeTrackerProvider)->applySnapshot(snapshot);
  }

  void onDialerLoop(const QString& name) override {
    // The tag differs from that of core errors, so the two banners are throttled apart and one
    // does not swallow the other.
    banner(FunctionTag::dialerLoopNotifier, currentAppLocalizations().dialerProxyLoopStopped(name));
  }

  void onTraffic(const Json& traffic) override {
    if (traffic.is_object() && acceptsRuntimeSnapshot()) container_->notifier(commonActionProvider)->applyTrafficPush(traffic);
  }

  void onConnections(const QList<TrackerInfo>& connections) override {
    if (acceptsRuntimeSnapshot()) container_->notifier(connectionsSnapshotProvider)->apply(connections);
  }

 private:
  void banner(FunctionTag tag, QString text) {
    // The text is captured by value because the throttler may run the call after this method has
    // returned.
    rt::throttler().call(tag, rt::ScheduledFn([this, alive = alive_, text] {
      if (*alive) container_->read(appDialogsProvider)->showBanner(text, BannerLevel::error);
    }), kBannerThrottle, true);
  }

  void flushRequests() {
    flushTimer_.cancel();
    if (pending_.isEmpty() || !*alive_) return;
    QList<TrackerInfo> batch;
    // The swap empties the queue before any provider is called, so a flush started from within
    // those calls finds nothing and no connection is added twice.
    batch.swap(pending_);
    container_->notifier(requestsProvider)->addRequests(batch);
    // One update covers the whole batch: 100 connections raise the count by 100 in a single step.
    container_->notifier(requestCountProvider)->update([n = batch.size()](int64_t count) { return count + n; });
  }

  void clearPendingRequests() {
    flushTimer_.cancel();
    pending_.clear();
  }

  void syncLogStream() {
    // Nothing is lost by leaving here: the status listener calls this method again on connecting
    // and the setting is read afresh then.
    if (container_->read(coreStatusProvider) != CoreStatus::connected) return;
    core::CoreController* core = container_->read(core::coreHandlerProvider);
    if (container_->read(appSettingProvider).openLogs) {
      rt::spawn(core->handler().startLog(), QStringLiteral("log start"));
    } else {
      rt::spawn(core->handler().stopLog(), QStringLiteral("log stop"));
    }
  }

  bool acceptsRuntimeSnapshot() {
    // A push that arrives after a stop would otherwise refill the traffic and connections that the
    // status listener has cleared.
    return container_->read(coreStatusProvider) == CoreStatus::connected && container_->read(isStartProvider);
  }

  bool inForeground() {
    if (view().inForeground) return view().inForeground();
    auto* binding = tk::Binding::instance();
    // Without a binding the app counts as being in the background.
    return binding && binding->platform().lifecycleState() == tk::AppLifecycleState::resumed;
  }

  QCoro::Task<> reloadProvider(QString name) {
    // The flag and the container are copied to locals because this object may be gone when the
    // await returns. After it, no member may be used, and the container only once the flag has
    // been checked. The name is a by-value parameter for the same reason: the event's reference
    // does not last that long.
    auto alive = alive_;
    sc::Container* c = container_;
    core::CoreController* core = c->read(core::coreHandlerProvider);
    auto get = core->handler().getExternalProvider(name);
    const std::optional<core::ExternalProvider> provider = co_await std::move(get);
    if (!*alive) co_return;
    c->notifier(providersProvider)->setProvider(provider);
    rt::debouncer().call(FunctionTag::loadedProvider, rt::ScheduledFn([c, alive] {
      if (*alive) c->notifier(proxiesActionProvider)->updateGroupsDebounce();
    }), kGroupsRereadDebounce);
  }

  sc::Container* container_ = nullptr;
  bool registered_ = false;
  // Shared with the deferred callbacks, so the flag can still be read after this state is
  // destroyed.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  QList<TrackerInfo> pending_;
  rt::Timer flushTimer_;
  // Each entry keeps its listener active; clearing the list in dispose ends them all.
  std::vector<sc::Subscription> subs_;
};

}  // namespace

std::unique_ptr<tk::StateBase> CoreManager::createState() const { return std::make_unique<CoreManagerState>(); }

}  // namespace ks
