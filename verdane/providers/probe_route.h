#pragma once
// The route tracker: the app's view of the core's routing situation (core run, route version,
// whether this host goes through the core, whether route changes are being reported). Routed
// probes stamp their results with it. It holds the core's route watch only while a probe key is
// watched, the app is visible, start-up is done and the core is connected.
#include "platform/state/container.h"
#include "verdane/core/models/route_records.h"
#include "verdane/models/app/app_state.h"

namespace ks {

struct RouteState {
  int64_t coreEpoch = 0;
  int64_t routeVersion = 0;
  int64_t hostEpoch = 0;  // raised when this host's network may have changed and on every new sync
  bool proxied = false;
  bool synced = false;  // a snapshot was applied since the core last connected
  bool live = false;    // the route watch is subscribed
  int64_t resumes = 0;
  int64_t picks = 0;
  KS_RECORD(RouteState, KS_F(coreEpoch), KS_F(routeVersion), KS_F(hostEpoch), KS_F(proxied), KS_F(synced), KS_F(live),
            KS_F(resumes), KS_F(picks))
};

// What the tracker reads of the rest of the app; the notifier keeps it current from providers.
struct RouteTrackerInputs {
  bool visible = false;
  bool init = false;
  CoreStatus core = CoreStatus::disconnected;
  bool safeMode = false;
  bool started = false;      // the proxy is on
  bool suspended = false;    // paused on an excluded network
  bool hostProxied = false;  // the proxy is on and not suspended
};

// The notifier of routeTrackerProvider; owns its route-watch subscription and retry timer.
class RouteTracker : public sc::Notifier<RouteState> {
 public:
  static constexpr rt::Millis kRetryDelays[] = {1000, 2000, 5000, 10000, 30000};

  RouteState build(sc::Ref ref) override;

  // A probe key became watched (first one) / was no longer watched (last one).
  void attach();
  void detach();
  // The core reported a newer epoch or route version than the state.
  void resubscribe();
  // A route-watch answer or a "routeChanged" event.
  void applySnapshot(const core::RouteSnapshot& snapshot);
  void markResumed();
  void markPicked();
  void bumpHostEpoch();

  // Input changes (the build listens to the providers and calls these).
  void onVisible(bool visible);
  void onInit(bool init);
  void onCoreStatus(CoreStatus status);
  void onHostProxied(bool proxied);

  int attachments() const { return attachments_; }

 protected:
  // The route watch on the core; a test replaces it.
  virtual QCoro::Task<core::RouteSnapshot> watchRoute(bool watch);
  // Reads the inputs and listens to their providers.
  virtual void wireInputs(sc::Ref ref);
  RouteTrackerInputs inputs_;

 private:
  bool ready() const;
  void subscribe();
  QCoro::Task<void> subscribeTask();
  void retryLater();
  void dropSync();
  void cancelRetry();
  void unsubscribe();

  int attachments_ = 0;
  int64_t generation_ = 0;
  bool subscribing_ = false;
  bool resubscribe_ = false;
  rt::Timer retryTimer_;
  int retryStep_ = 0;
};

inline constexpr sc::NotifierProvider<RouteTracker> routeTrackerProvider{"routeTrackerProvider", sc::keepAlive};

}  // namespace ks
