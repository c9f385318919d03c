#include "verdane/providers/probe_route.h"
#include "verdane/core/core_method.h"
#include "verdane/core/core_provider.h"
#include "verdane/models/app/settings/vpn_providers.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/runtime_options.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/probe_routed.h"

namespace ks {

namespace {
void logCoreFailure(const QString& what, std::exception_ptr error) {
  commonPrint().log(what + core::failureText(error), core::coreFailureLogLevel(error));
}
}  // namespace

RouteState RouteTracker::build(sc::Ref ref) {
  std::weak_ptr<sc::NotifierCore<RouteState>> weak = weak_from_this();
  ref.onDispose([weak] {
    if (auto self = std::static_pointer_cast<RouteTracker>(weak.lock())) self->cancelRetry();
  });
  wireInputs(ref);
  RouteState initial;
  initial.proxied = inputs_.safeMode && inputs_.hostProxied;
  return initial;
}

void RouteTracker::wireInputs(sc::Ref ref) {
  inputs_.safeMode = ref.read(safeModeProvider);
  std::weak_ptr<sc::NotifierCore<RouteState>> weak = weak_from_this();
  auto self = [weak] { return std::static_pointer_cast<RouteTracker>(weak.lock()); };
  inputs_.core = ref.read(coreStatusProvider);
  inputs_.visible = ref.read(appVisibleProvider);
  inputs_.init = ref.read(initProvider);
  inputs_.started = ref.read(isStartProvider);
  inputs_.suspended = ref.read(suspendProvider);
  inputs_.hostProxied = inputs_.started && !inputs_.suspended;
  ref.listen(coreStatusProvider, [self](const std::optional<CoreStatus>&, const CoreStatus& next) {
    if (auto t = self()) t->onCoreStatus(next);
  });
  ref.listen(appVisibleProvider, [self](const std::optional<bool>&, const bool& next) {
    if (auto t = self()) t->onVisible(next);
  });
  ref.listen(initProvider, [self](const std::optional<bool>&, const bool& next) {
    if (auto t = self()) t->onInit(next);
  });
  if (inputs_.safeMode) {
    // The host's traffic goes through the core while the proxy runs and is not suspended.
    ref.listen(isStartProvider, [self](const std::optional<bool>&, const bool& next) {
      if (auto t = self()) {
        t->inputs_.started = next;
        t->onHostProxied(next && !t->inputs_.suspended);
      }
    });
    ref.listen(suspendProvider, [self](const std::optional<bool>&, const bool& next) {
      if (auto t = self()) {
        t->inputs_.suspended = next;
        t->onHostProxied(t->inputs_.started && !next);
      }
    });
  }
}

QCoro::Task<core::RouteSnapshot> RouteTracker::watchRoute(bool watch) {
  core::CoreController* core = ref().read(core::coreHandlerProvider);
  co_return co_await core->handler().watchRoute(watch);
}

bool RouteTracker::ready() const {
  return attachments_ > 0 && inputs_.visible && inputs_.init && inputs_.core == CoreStatus::connected;
}

void RouteTracker::attach() {
  if (attachments_++ == 0) subscribe();
}

void RouteTracker::detach() {
  if (attachments_ <= 0) return;
  if (--attachments_ == 0) unsubscribe();
}

void RouteTracker::resubscribe() { subscribe(); }

void RouteTracker::subscribe() {
  // Only the timer: the step keeps growing across failed attempts.
  retryTimer_.cancel();
  if (!ready()) return;
  if (subscribing_) {
    resubscribe_ = true;
    return;
  }
  rt::spawn(subscribeTask(), QStringLiteral("route watch"));
}

QCoro::Task<void> RouteTracker::subscribeTask() {
  auto self = guard();
  subscribing_ = true;
  resubscribe_ = false;
  const int64_t token = ++generation_;
  std::optional<core::RouteSnapshot> snapshot;
  std::exception_ptr failure;
  try {
    snapshot = co_await watchRoute(true);
  } catch (...) {
    failure = std::current_exception();
  }
  subscribing_ = false;
  if (failure) logCoreFailure(QStringLiteral("watchRoute failed: "), failure);
  if (!self) co_return;
  if (generation_ == token) {
    if (snapshot) {
      retryStep_ = 0;
      applySnapshot(*snapshot);
    } else if (!resubscribe_) {
      retryLater();
    }
  }
  if (resubscribe_) subscribe();
}

void RouteTracker::retryLater() {
  const rt::Millis delay = kRetryDelays[std::min(retryStep_, 4)];
  ++retryStep_;
  std::weak_ptr<sc::NotifierCore<RouteState>> weak = weak_from_this();
  retryTimer_ = rt::Timer::once(delay, [weak] {
    if (auto self = std::static_pointer_cast<RouteTracker>(weak.lock()); self && self->mounted()) self->subscribe();
  });
}

void RouteTracker::applySnapshot(const core::RouteSnapshot& snapshot) {
  RouteState next = state();
  next.coreEpoch = snapshot.coreEpoch;
  next.routeVersion = snapshot.routeVersion;
  if (!inputs_.safeMode) next.proxied = snapshot.running;
  if (!next.synced) ++next.hostEpoch;
  next.synced = true;
  next.live = true;
  setValue(next);
}

void RouteTracker::dropSync() {
  cancelRetry();
  ++generation_;
  if (state().synced || state().live) {
    RouteState next = state();
    next.synced = false;
    next.live = false;
    setValue(next);
  }
}

void RouteTracker::cancelRetry() {
  retryTimer_.cancel();
  retryStep_ = 0;
}

void RouteTracker::unsubscribe() {
  cancelRetry();
  const int64_t token = ++generation_;
  std::weak_ptr<sc::NotifierCore<RouteState>> weak = weak_from_this();
  rt::microtask([weak, token] {
    auto self = std::static_pointer_cast<RouteTracker>(weak.lock());
    if (!self || !self->mounted() || self->generation_ != token || !self->state().live) return;
    RouteState next = self->state();
    next.live = false;
    self->setValue(next);
  });
  if (inputs_.core != CoreStatus::connected) return;
  auto release = [](RouteTracker* t, sc::Guard keep) -> QCoro::Task<void> {
    try {
      co_await t->watchRoute(false);
    } catch (...) {
      logCoreFailure(QStringLiteral("watchRoute release failed: "), std::current_exception());
    }
  };
  rt::spawn(release(this, guard()), QStringLiteral("route watch release"));
}

void RouteTracker::markResumed() {
  RouteState next = state();
  ++next.resumes;
  setValue(next);
}

void RouteTracker::markPicked() {
  RouteState next = state();
  ++next.picks;
  setValue(next);
}

void RouteTracker::bumpHostEpoch() {
  RouteState next = state();
  ++next.hostEpoch;
  setValue(next);
}

void RouteTracker::onVisible(bool visible) {
  inputs_.visible = visible;
  if (visible) subscribe();
  else if (attachments_ > 0) unsubscribe();
}

void RouteTracker::onInit(bool init) {
  inputs_.init = init;
  subscribe();
}

void RouteTracker::onCoreStatus(CoreStatus status) {
  inputs_.core = status;
  if (status == CoreStatus::connected) subscribe();
  else dropSync();
}

void RouteTracker::onHostProxied(bool proxied) {
  inputs_.hostProxied = proxied;
  if (!inputs_.safeMode) return;
  std::weak_ptr<sc::NotifierCore<RouteState>> weak = weak_from_this();
  rt::microtask([weak] {
    auto self = std::static_pointer_cast<RouteTracker>(weak.lock());
    if (!self || !self->mounted() || self->state().proxied == self->inputs_.hostProxied) return;
    RouteState next = self->state();
    next.proxied = self->inputs_.hostProxied;
    self->setValue(next);
  });
}

}  // namespace ks

namespace ks {

bool sameExits(const QList<core::RouteHit>& before, const QList<core::RouteHit>& now) {
  QHash<QString, QString> exits;
  for (const auto& h : before) exits.insert(h.host, h.exit);
  for (const auto& h : now) {
    auto it = exits.constFind(h.host);
    if (it != exits.cend() && *it != h.exit) return false;
  }
  return true;
}

}  // namespace ks
