#pragma once
// Routed probes: measurements the core takes through the route in force (outbound IP, service
// reachability). One result per key, stamped with the routing situation it was measured under;
// results are shown only while that situation holds, failures are confirmed before they are
// shown, and launches are batched per event-loop turn and cooled down per key.
#include "platform/base/logger.h"
#include "verdane/core/core_method.h"
#include "verdane/core/core_provider.h"
#include "verdane/core/controller.h"
#include "verdane/providers/probe_route.h"
#include "verdane/providers/runtime_state.h"
#include <map>
#include <set>

namespace ks {

using RouteStamp = BasicRouteStamp<core::RouteHit>;

// The published state: one entry per key, in insertion order; equal and hashed regardless of order.
template <class K, class V>
struct RoutedProbeState {
  using Entry = ProbeEntry<V, RouteStamp>;
  OrderedMap<K, Entry> entries;
  Entry entryOf(const K& key) const {
    const Entry* e = entries.find(key);
    return e ? *e : Entry{};
  }
  bool isLoading(const K& key) const { return entryOf(key).phase == ProbePhase::probing; }
  bool operator==(const RoutedProbeState& o) const {
    return entries.equalsUnordered(o.entries, [](const auto& a, const auto& b) { return a == b; });
  }
  size_t hashCode() const { return valueHash(entries); }
};

// Whether every hit of `now` has a host absent from `before` or the exit it had there.
bool sameExits(const QList<core::RouteHit>& before, const QList<core::RouteHit>& now);

// The notifier base of one routed probe; the subclass supplies probe(), isFailure() and
// rechecksFailures(). Owns its timers; results of runs that complete after disposal are dropped.
template <class K, class V>
class RoutedProbe : public sc::Notifier<RoutedProbeState<K, V>> {
 public:
  using State = RoutedProbeState<K, V>;
  using Entry = ProbeEntry<V, RouteStamp>;
  using Answer = ProbeAnswer<V, core::RouteHit>;
  using Entries = OrderedMap<K, Entry>;
  using Answers = std::map<K, Answer>;
  static constexpr rt::Millis kCoolDown = 5000;
  static constexpr rt::Millis kConfirm = 1000;
  static constexpr rt::Millis kRechecks[] = {60000, 120000, 300000};
  static constexpr rt::Millis kSettleMoved = 300;
  static constexpr rt::Millis kSettleVerify = 1500;

  State build(sc::Ref ref) override { return buildProbe(ref); }
  bool updateShouldNotify(const State& a, const State& b) const override { return !(a == b); }

  // A view starts / stops showing a key; calls are counted per key.
  void watch(const K& key);
  void unwatch(const K& key);
  // Forced re-probes keeping the values (a card's re-check).
  void refresh(const QList<K>& keys) {
    for (const auto& k : keys) mark(k, true, true);
  }

  // Inputs (the build listens to the providers and calls these).
  void onVisibility(bool visible);
  void onRoute(const std::optional<RouteState>& previous, const RouteState& next);

 protected:
  virtual QCoro::Task<Answers> probe(K key, RouteState route) = 0;
  virtual bool isFailure(const V& value) const = 0;
  virtual bool rechecksFailures() const = 0;
  // The batched route check on the core; a test replaces it.
  virtual QCoro::Task<core::RouteCheck> checkRoutes(QList<QList<core::RouteHit>> hitLists) {
    core::CoreController* core = this->ref().read(core::coreHandlerProvider);
    core::CheckRoutesParams params{std::move(hitLists)};
    co_return co_await core->handler().checkRoutes(std::move(params));
  }
  // The tracker this probe attaches to.
  virtual RouteTracker* tracker() { return this->ref().notifier(routeTrackerProvider).get(); }
  // Reads the route state and the visibility and listens to them.
  virtual void wireInputs(sc::Ref ref) {
    route_ = ref.read(routeTrackerProvider);
    visible_ = ref.read(appVisibleProvider);
    auto weak = this->weak_from_this();
    ref.listen(appVisibleProvider, [weak](const std::optional<bool>&, const bool& next) {
      if (auto self = std::static_pointer_cast<RoutedProbe>(weak.lock())) self->onVisibility(next);
    });
    ref.listen(routeTrackerProvider, [weak](const std::optional<RouteState>& previous, const RouteState& next) {
      if (auto self = std::static_pointer_cast<RoutedProbe>(weak.lock())) self->onRoute(previous, next);
    });
  }
  State buildProbe(sc::Ref ref);
  bool visible_ = true;

 private:
  enum class Retry { confirm, recheck };
  struct Request {
    bool forced = false;
    bool keepValue = false;
    std::optional<Retry> retry;
    bool settle = false;
    bool supersede = false;
  };
  struct Held {
    Entry entry;
    bool timedOut = false;
  };
  struct Failure {
    RouteStamp stamp;
    int step = 0;
  };

  bool watched(const K& k) const { return watchers_.count(k) > 0; }
  bool inFlight(const K& k) const { return inFlight_.count(k) > 0; }
  void mark(const K& key, bool forced = false, bool keepValue = false);
  void schedule();
  void launch();
  QCoro::Task<void> run(K key, RouteState launchRoute, int64_t n);
  void show(Entries& e, const K& key, const Entry& entry, bool timedOut = false);
  void armRetry(const K& key, int step);
  void retry(const K& key, Retry kind);
  void forgetFailure(const K& key) {
    failures_.erase(key);
    retryTimers_.erase(key);
  }
  void invalidate(Entries& e, const K& key);
  void reprobe(Entries& e, const K& key);
  void settleWithin(rt::Millis delay);
  void verify();
  QCoro::Task<void> verifyTask(std::vector<std::pair<K, RouteStamp>> candidates);
  void publish(const Entries& e) { this->setValue(State{e}); }
  static bool matches(const RouteStamp& s, const RouteState& r) {
    return s.coreEpoch == r.coreEpoch && s.hostEpoch == r.hostEpoch && s.proxied == r.proxied;
  }
  static RouteStamp stampOf(const Answer& a, const RouteState& launch) {
    return RouteStamp{a.coreEpoch.value_or(launch.coreEpoch), a.routeVersion.value_or(launch.routeVersion),
                      launch.hostEpoch, launch.proxied, a.hits};
  }
  template <class F>
  void later(F fn) {
    auto weak = this->weak_from_this();
    rt::microtask([weak, fn] {
      if (auto self = std::static_pointer_cast<RoutedProbe>(weak.lock()); self && self->mounted()) fn(*self);
    });
  }
  template <class F>
  rt::Timer timer(rt::Millis delay, F fn) {
    auto weak = this->weak_from_this();
    return rt::Timer::once(delay, [weak, fn] {
      if (auto self = std::static_pointer_cast<RoutedProbe>(weak.lock()); self && self->mounted()) fn(*self);
    });
  }

  std::map<K, int> watchers_;
  OrderedMap<K, Request> pending_;
  std::map<K, int64_t> inFlight_;
  int64_t launches_ = 0;
  std::map<K, RouteState> mismatched_;
  std::set<K> unverified_;
  std::map<K, Held> held_;
  std::map<K, rt::Timer> coolTimers_;
  std::map<K, Failure> failures_;
  std::map<K, rt::Timer> retryTimers_;
  std::map<K, int64_t> picksAtLaunch_;
  bool launchScheduled_ = false;
  bool verifying_ = false;
  bool verifyAgain_ = false;
  rt::Timer settleTimer_;
  rt::Millis settleDelay_ = 0;
  RouteState route_;
};

}  // namespace ks

#include "verdane/providers/probe_routed_impl.h"
