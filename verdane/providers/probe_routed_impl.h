#pragma once
// Template bodies of RoutedProbe (included by probe_routed.h).

namespace ks {

template <class K, class V>
typename RoutedProbe<K, V>::State RoutedProbe<K, V>::buildProbe(sc::Ref ref) {
  auto weak = this->weak_from_this();
  ref.onDispose([weak] {
    auto self = std::static_pointer_cast<RoutedProbe>(weak.lock());
    if (!self) return;
    self->settleTimer_.cancel();
    self->coolTimers_.clear();
    self->retryTimers_.clear();
  });
  wireInputs(ref);
  return State{};
}

template <class K, class V>
void RoutedProbe<K, V>::watch(const K& key) {
  const int n = watchers_.count(key) ? watchers_[key] : 0;
  watchers_[key] = n + 1;
  if (n >= 1) return;
  if (watchers_.size() == 1)
    if (RouteTracker* t = tracker()) t->attach();
  if (this->state().entryOf(key).phase != ProbePhase::fresh && !held_.count(key)) mark(key);
}

template <class K, class V>
void RoutedProbe<K, V>::unwatch(const K& key) {
  auto it = watchers_.find(key);
  if (it == watchers_.end()) return;
  if (--it->second > 0) return;
  watchers_.erase(it);
  failures_.erase(key);
  picksAtLaunch_.erase(key);
  bool dropped = retryTimers_.erase(key) > 0;
  if (const Request* r = pending_.find(key); r && !r->forced) {
    pending_.remove(key);
    dropped = true;
  }
  if (dropped)
    later([key](RoutedProbe& self) {
      if (self.state().entryOf(key).phase != ProbePhase::probing || self.watched(key) || self.pending_.contains(key) ||
          self.inFlight(key) || self.held_.count(key))
        return;
      Entries e = self.state().entries;
      e.remove(key);
      self.publish(e);
    });
  if (watchers_.empty())
    if (RouteTracker* t = tracker()) t->detach();
}

template <class K, class V>
void RoutedProbe<K, V>::mark(const K& key, bool forced, bool keepValue) {
  if (inFlight(key)) return;
  const Request* old = pending_.find(key);
  Request r;
  r.forced = forced || (old && old->forced);
  r.keepValue = keepValue || (old && old->keepValue);
  r.supersede = old && old->supersede;
  pending_.insert(key, r);
  schedule();
}

template <class K, class V>
void RoutedProbe<K, V>::schedule() {
  if (launchScheduled_) return;
  launchScheduled_ = true;
  later([](RoutedProbe& self) { self.launch(); });
}

template <class K, class V>
void RoutedProbe<K, V>::launch() {
  launchScheduled_ = false;
  if (!this->mounted() || !route_.live || !visible_) return;
  const RouteState route = route_;
  Entries e = this->state().entries;
  QList<K> runs, cool;
  OrderedMap<K, Request> deferred;
  for (const auto& [key, req] : pending_) {
    if (!req.forced && !watched(key)) continue;
    if (inFlight(key) && !req.supersede) continue;
    auto ct = coolTimers_.find(key);
    const bool cooling = ct != coolTimers_.end() && ct->second.isActive();
    auto picks = picksAtLaunch_.find(key);
    const bool noPick = picks != picksAtLaunch_.end() && picks->second == route.picks;
    if ((req.settle && settleTimer_.isActive()) ||
        (!req.forced && !req.supersede && req.retry != Retry::confirm && cooling && noPick)) {
      deferred.insert(key, req);
      continue;
    }
    runs << key;
    held_.erase(key);
    unverified_.erase(key);
    retryTimers_.erase(key);
    picksAtLaunch_[key] = route.picks;
    if (req.retry != Retry::confirm) cool << key;
    if (!req.retry) {
      Entry probing{ProbePhase::probing, std::nullopt, std::nullopt};
      if (req.keepValue)
        if (const Entry* prev = e.find(key)) probing.value = prev->value;
      e.insert(key, probing);
    }
  }
  pending_ = deferred;
  if (runs.isEmpty()) return;
  publish(e);
  const int64_t n = ++launches_;
  for (const auto& k : runs) inFlight_[k] = n;
  for (const auto& k : cool) {
    coolTimers_[k] = timer(kCoolDown, [k](RoutedProbe& self) {
      self.coolTimers_.erase(k);
      if (self.pending_.contains(k)) self.schedule();
    });
  }
  for (const auto& k : runs) rt::spawn(run(k, route, n), QStringLiteral("routed probe"));
}

template <class K, class V>
QCoro::Task<void> RoutedProbe<K, V>::run(K key, RouteState launchRoute, int64_t n) {
  auto self = this->guard();
  Answers answers;
  try {
    answers = co_await probe(key, launchRoute);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    commonPrint().log(QStringLiteral("probe failed: ") + core::failureText(error), core::coreFailureLogLevel(error));
  }
  if (!self) co_return;
  auto flight = inFlight_.find(key);
  if (flight == inFlight_.end() || flight->second != n) co_return;
  inFlight_.erase(flight);
  const RouteState now = route_;
  Entries e = this->state().entries;
  const Answer answer = answers.count(key) ? answers[key] : Answer{};
  const RouteStamp stamp = stampOf(answer, launchRoute);
  if (now.synced && matches(stamp, now)) {
    mismatched_.erase(key);
    const bool failed = !answer.value || isFailure(*answer.value);
    const Entry entry{failed ? ProbePhase::failed : ProbePhase::fresh, answer.value, stamp};
    if (stamp.routeVersion == now.routeVersion) {
      show(e, key, entry, answer.timedOut);
    } else {
      held_[key] = Held{entry, answer.timedOut};
      unverified_.insert(key);
    }
  } else if (auto m = mismatched_.find(key); m != mismatched_.end() && m->second == now) {
    // A second mismatch under the very same route state: stop re-probing and show a failure.
    if (watched(key)) show(e, key, Entry{ProbePhase::failed, std::nullopt, stamp}, true);
    else e.remove(key);
  } else {
    mismatched_[key] = now;
    invalidate(e, key);
  }
  for (const auto& [k, a] : answers) {
    if (k == key || !a.value || isFailure(*a.value)) continue;
    const RouteStamp st = stampOf(a, launchRoute);
    if (!now.synced || st.coreEpoch != now.coreEpoch || launchRoute.hostEpoch != now.hostEpoch ||
        launchRoute.proxied != now.proxied || st.routeVersion != now.routeVersion)
      continue;
    inFlight_.erase(k);
    pending_.remove(k);
    held_.erase(k);
    unverified_.erase(k);
    show(e, k, Entry{ProbePhase::fresh, a.value, st});
  }
  this->setState(State{e});
  if (now.coreEpoch < stamp.coreEpoch || now.routeVersion < stamp.routeVersion)
    if (RouteTracker* t = tracker()) t->resubscribe();
  if (!pending_.isEmpty()) schedule();
  if (!held_.empty()) verify();
}

template <class K, class V>
void RoutedProbe<K, V>::show(Entries& e, const K& key, const Entry& entry, bool timedOut) {
  retryTimers_.erase(key);
  if (entry.phase == ProbePhase::failed && watched(key)) {
    auto prev = failures_.find(key);
    const bool same = prev != failures_.end() && entry.stamp &&
                      prev->second.stamp.routeVersion == entry.stamp->routeVersion &&
                      sameExits(prev->second.stamp.hits, entry.stamp->hits);
    const int step = same ? std::min(prev->second.step + 1, 3) : timedOut ? 1 : 0;
    if (timedOut || same) e.insert(key, entry);
    failures_[key] = Failure{entry.stamp.value_or(RouteStamp{}), step};
    armRetry(key, step);
    return;
  }
  if (entry.phase != ProbePhase::failed) failures_.erase(key);
  e.insert(key, entry);
}

template <class K, class V>
void RoutedProbe<K, V>::armRetry(const K& key, int step) {
  const Retry kind = step == 0 ? Retry::confirm : Retry::recheck;
  if (kind == Retry::recheck && !rechecksFailures()) return;
  if (rechecksFailures() && !visible_) return;
  const rt::Millis delay = kind == Retry::confirm ? kConfirm : kRechecks[std::clamp(step, 1, 3) - 1];
  retryTimers_[key] = timer(delay, [key, kind](RoutedProbe& self) { self.retry(key, kind); });
}

template <class K, class V>
void RoutedProbe<K, V>::retry(const K& key, Retry kind) {
  // The fired timer is dropped after this turn, not from inside its own callback.
  if (auto it = retryTimers_.find(key); it != retryTimers_.end()) {
    auto spent = std::make_shared<rt::Timer>(std::move(it->second));
    retryTimers_.erase(it);
    rt::microtask([spent] {});
  }
  if (!watched(key) || inFlight(key) || pending_.contains(key)) return;
  Request r;
  r.keepValue = true;
  r.retry = kind;
  pending_.insert(key, r);
  schedule();
}

template <class K, class V>
void RoutedProbe<K, V>::invalidate(Entries& e, const K& key) {
  held_.erase(key);
  unverified_.erase(key);
  forgetFailure(key);
  if (watched(key)) {
    e.insert(key, Entry{ProbePhase::probing, std::nullopt, std::nullopt});
    Request r;
    r.settle = true;
    r.supersede = true;
    pending_.insert(key, r);
    settleWithin(kSettleMoved);
  } else {
    inFlight_.erase(key);
    e.remove(key);
  }
}

template <class K, class V>
void RoutedProbe<K, V>::reprobe(Entries& e, const K& key) {
  forgetFailure(key);
  if (watched(key)) {
    e.insert(key, Entry{ProbePhase::probing, std::nullopt, std::nullopt});
    pending_.insert(key, Request{});
  } else {
    e.remove(key);
  }
}

template <class K, class V>
void RoutedProbe<K, V>::settleWithin(rt::Millis delay) {
  if (settleTimer_.isActive() && delay >= settleDelay_) return;
  settleDelay_ = delay;
  settleTimer_ = timer(delay, [](RoutedProbe& self) {
    auto spent = std::make_shared<rt::Timer>(std::move(self.settleTimer_));
    rt::microtask([spent] {});
    if (!self.unverified_.empty()) self.verify();
    if (!self.pending_.isEmpty()) self.schedule();
  });
}

template <class K, class V>
void RoutedProbe<K, V>::onVisibility(bool visible) {
  visible_ = visible;
  if (rechecksFailures()) {
    for (const auto& [key, failure] : failures_) {
      if (visible) {
        if (!inFlight(key) && !pending_.contains(key) && !held_.count(key)) armRetry(key, failure.step);
      } else {
        retryTimers_.erase(key);
        if (const Request* r = pending_.find(key); r && r->retry) pending_.remove(key);
      }
    }
  }
  if (!visible) return;
  if (!pending_.isEmpty()) schedule();
  if (!unverified_.empty()) verify();
}

template <class K, class V>
void RoutedProbe<K, V>::onRoute(const std::optional<RouteState>& previous, const RouteState& next) {
  route_ = next;
  const Entries published = this->state().entries;
  Entries e = published;
  const bool resumed = previous && previous->resumes != next.resumes;
  const bool picked = previous && previous->picks != next.picks;
  const bool moved = previous && (previous->coreEpoch != next.coreEpoch || previous->hostEpoch != next.hostEpoch ||
                                  previous->proxied != next.proxied);
  std::vector<K> keys;
  for (const auto& [k, h] : held_)
    if (!h.entry.stamp || !matches(*h.entry.stamp, next)) keys.push_back(k);
  for (const auto& k : keys) invalidate(e, k);
  keys.clear();
  if (moved) {
    for (const auto& [k, t] : retryTimers_) keys.push_back(k);
    for (const auto& k : keys) invalidate(e, k);
  } else if (picked) {
    settleTimer_.cancel();
    std::set<K> again;
    for (const auto& [k, t] : retryTimers_) again.insert(k);
    for (const auto& [k, n] : inFlight_) again.insert(k);
    for (const auto& [k, entry] : published)
      if (entry.phase == ProbePhase::failed) again.insert(k);
    for (const auto& k : again) {
      if (!watched(k)) continue;
      forgetFailure(k);
      Request r;
      r.keepValue = true;
      r.supersede = true;
      pending_.insert(k, r);
    }
  }
  for (const auto& [k, entry] : published) {
    if (inFlight(k)) {
      if (moved) invalidate(e, k);
      continue;
    }
    if (!entry.stamp) continue;
    if (matches(*entry.stamp, next)) {
      if (resumed && entry.phase == ProbePhase::failed && watched(k)) {
        // A resume probes a shown failure afresh, in place of a waiting retry or pick.
        pending_.insert(k, Request{});
      } else if (entry.stamp->routeVersion != next.routeVersion) {
        unverified_.insert(k);
      }
    } else {
      invalidate(e, k);
    }
  }
  if (moved && settleTimer_.isActive()) settleWithin(kSettleMoved);
  if (!(State{e} == State{published})) publish(e);
  if (!unverified_.empty()) {
    if (!settleTimer_.isActive()) verify();
    settleWithin(kSettleVerify);
  }
  if (!pending_.isEmpty()) schedule();
}

template <class K, class V>
void RoutedProbe<K, V>::verify() {
  if (verifying_) {
    verifyAgain_ = true;
    return;
  }
  if (!this->mounted() || !route_.live || !visible_) return;
  std::vector<std::pair<K, RouteStamp>> candidates;
  const std::set<K> snapshot = unverified_;
  for (const auto& k : snapshot) {
    auto h = held_.find(k);
    if (h == held_.end() && settleTimer_.isActive()) continue;
    unverified_.erase(k);
    std::optional<Entry> entry;
    if (h != held_.end()) entry = h->second.entry;
    else if (const Entry* p = this->state().entries.find(k)) entry = *p;
    if (!entry || !entry->stamp) continue;
    if (!inFlight(k)) candidates.emplace_back(k, *entry->stamp);
  }
  if (candidates.empty()) return;
  verifying_ = true;
  verifyAgain_ = false;
  rt::spawn(verifyTask(std::move(candidates)), QStringLiteral("route check"));
}

template <class K, class V>
QCoro::Task<void> RoutedProbe<K, V>::verifyTask(std::vector<std::pair<K, RouteStamp>> candidates) {
  auto self = this->guard();
  QList<QList<core::RouteHit>> hitLists;
  for (const auto& [k, s] : candidates) hitLists << s.hits;
  std::optional<core::RouteCheck> check;
  std::exception_ptr failure;
  try {
    check = co_await checkRoutes(std::move(hitLists));
  } catch (...) {
    failure = std::current_exception();
  }
  verifying_ = false;
  if (failure)
    commonPrint().log(QStringLiteral("route check failed: ") + core::failureText(failure),
                      core::coreFailureLogLevel(failure));
  if (!self) co_return;
  const RouteState now = route_;
  const Entries before = this->state().entries;
  Entries e = before;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const auto& [k, stamp] = candidates[i];
    auto h = held_.find(k);
    std::optional<Entry> entry;
    bool timedOut = false;
    const bool wasHeld = h != held_.end();
    if (wasHeld) {
      entry = h->second.entry;
      timedOut = h->second.timedOut;
    } else if (const Entry* p = e.find(k)) {
      entry = *p;
    }
    if (!entry || !entry->stamp || !(*entry->stamp == stamp) || inFlight(k)) continue;
    held_.erase(k);
    if (!matches(stamp, now)) {
      invalidate(e, k);
    } else if (!check) {
      reprobe(e, k);
    } else if (entry->phase == ProbePhase::failed &&
               stamp.routeVersion != std::max(check->routeVersion, now.routeVersion)) {
      reprobe(e, k);
    } else if (stamp.coreEpoch != check->coreEpoch || qsizetype(i) >= check->held.size() || !check->held[qsizetype(i)]) {
      reprobe(e, k);
    } else {
      RouteStamp promoted = stamp;
      promoted.routeVersion = std::max(stamp.routeVersion, check->routeVersion);
      Entry kept = *entry;
      kept.stamp = promoted;
      if (wasHeld) show(e, k, kept, timedOut);
      else e.insert(k, kept);
      if (promoted.routeVersion != now.routeVersion && promoted.routeVersion > stamp.routeVersion) unverified_.insert(k);
    }
  }
  if (!(State{e} == State{before})) publish(e);
  if (check && (now.coreEpoch < check->coreEpoch || now.routeVersion < check->routeVersion))
    if (RouteTracker* t = tracker()) t->resubscribe();
  if (!pending_.isEmpty()) schedule();
  if (verifyAgain_) verify();
  else if (!unverified_.empty()) settleWithin(kSettleVerify);
}

}  // namespace ks
