/*
 * Turns provider descriptors into typed cells, builds and rebuilds those cells, and gives out
 * their state through containers, build handles and view sessions. A request goes from descriptor
 * to key, to the container that owns the key, then to a cell made from the descriptor's definition
 * and its override, if there is one. The shared graph brings the cell up to date before its state
 * is read. Async results and notifier writes arrive later, so they carry a generation or instance
 * number and are dropped when it no longer matches. Override payloads are type-erased and must
 * have exactly the type that cell creation asks for.
 */
#pragma once
// Typed front end of the state container; included by container.h only.
#include "platform/base/logger.h"

namespace sc {

// ---------------------------------------------------------------------------------------
// Ref: the handle a build gets (by value; valid across co_await). Once its build is no
// longer current, mounted() is false and watch/listen/onDispose throw ks::StateError.

class Ref {
 public:
  // The build state is shared, so every copy of a Ref names the same build, and an old copy cannot
  // pass for a newer build of the same cell.
  explicit Ref(std::shared_ptr<detail::BuildState> s) : s_(std::move(s)) {}

  // The return types are deduced, so the bodies must be seen before a call compiles. They stand
  // after Container because they use its members.
  template <class P>
  auto watch(const P& p) const;
  template <class P, class F>
  auto watch(const Selection<P, F>& sel) const;
  template <class P>
  auto read(const P& p) const;
  template <class P, class F>
  void listen(const P& p, F fn, ListenOptions options = {}) const;
  template <class P>
  auto notifier(const P& p) const;
  template <class P>
  void invalidate(const P& p) const;
  void invalidateSelf() const;
  void onDispose(std::function<void()> fn) const;
  // The cell is alive and this build is still its current one.
  bool mounted() const;
  // The family argument of the cell being built.
  template <class A>
  const A& argument() const {
    // The returned reference points into the cell's own key, so it must not be kept beyond the
    // life of the cell.
    auto* a = self()->key.arg.template get<A>();
    if (!a) throw StateError(self()->name() + QStringLiteral(" has no argument of the requested type"));
    return *a;
  }
  Container& container() const;

 private:
  // Several members call this for its check alone and drop the pointer.
  detail::CellBase* self() const;
  std::shared_ptr<detail::BuildState> s_;
};

// ---------------------------------------------------------------------------------------
// Definitions: what a descriptor (or family member) asks of its cell.

namespace detail {

enum class Kind { value, future, stream, notifier, asyncNotifier };

// Value is what a build produces, State is what a reader receives. Here they are the same; for
// FutureDef<int>, Value is int and State is AsyncValue<int>.
template <class T>
struct ValueDef {
  static constexpr Kind kind = Kind::value;
  using Value = T;
  using State = T;
  Lifetime lifetime;
  std::function<T(Ref)> build;
};
template <class T>
struct FutureDef {
  static constexpr Kind kind = Kind::future;
  using Value = T;
  using State = AsyncValue<T>;
  Lifetime lifetime;
  std::function<QCoro::Task<T>(Ref)> build;
  // Null means no policy of its own; AsyncCell::failed then takes the graph's default at the time
  // of the failure.
  RetryPolicy retry;
};
template <class T>
struct StreamDef {
  static constexpr Kind kind = Kind::stream;
  using Value = T;
  using State = AsyncValue<T>;
  Lifetime lifetime;
  std::function<rt::Stream<T>(Ref)> build;
  RetryPolicy retry;
};
template <class N>
struct NotifierDef {
  static constexpr Kind kind = Kind::notifier;
  using Notifier = N;
  using State = typename N::State;
  using Value = State;
  Lifetime lifetime;
  bool mustOverride;
  // May be null. The cell's factory then stays empty unless an override fills it, and makeNotifier
  // falls back to the default constructor.
  std::shared_ptr<N> (*create)();
};
template <class N>
struct AsyncNotifierDef {
  static constexpr Kind kind = Kind::asyncNotifier;
  using Notifier = N;
  using Value = typename N::Value;
  using State = AsyncValue<Value>;
  Lifetime lifetime;
  RetryPolicy retry;
  bool mustOverride;
  std::shared_ptr<N> (*create)();
};

// The address of the descriptor is its identity, not its name. A copied descriptor would therefore
// be a different provider, and a descriptor must stay in place while cells exist for it.
template <class P>
Key singleKey(const P& p) {
  return Key{&p, p.name, {}, nullptr};
}
// Members of one family share the family's address and differ by argument, so two member objects
// made with equal arguments lead to the same cell.
template <class F>
Key memberKey(const Member<F>& m) {
  return Key{m.family, m.family->name, rt::AnyKey(m.argument), &argTextOf<typename F::Argument>};
}

// A probe answers a map lookup without building a Key, so finding an existing cell copies neither
// the name nor the argument.
template <class P>
KeyProbe singleProbe(const P& p) {
  return KeyProbe{&p, keyHash(&p, 0), nullptr, nullptr};
}
template <class F>
KeyProbe memberProbe(const Member<F>& m) {
  using A = typename F::Argument;
  // The probe only borrows the argument through a pointer, so it must not outlive the member. Its
  // hash has to equal the hash of the Key from memberKey, otherwise existing cells would not be
  // found.
  return KeyProbe{m.family, keyHash(m.family, ks::valueHash(m.argument)), &m.argument, &argEqualsOf<A>};
}
template <class T> KeyProbe probeOf(const Provider<T>& p) { return singleProbe(p); }
template <class T> KeyProbe probeOf(const FutureProvider<T>& p) { return singleProbe(p); }
template <class T> KeyProbe probeOf(const StreamProvider<T>& p) { return singleProbe(p); }
template <class N> KeyProbe probeOf(const NotifierProvider<N>& p) { return singleProbe(p); }
template <class N> KeyProbe probeOf(const AsyncNotifierProvider<N>& p) { return singleProbe(p); }
template <class F> KeyProbe probeOf(const Member<F>& m) { return memberProbe(m); }

template <class T> Key keyOf(const Provider<T>& p) { return singleKey(p); }
template <class T> Key keyOf(const FutureProvider<T>& p) { return singleKey(p); }
template <class T> Key keyOf(const StreamProvider<T>& p) { return singleKey(p); }
template <class N> Key keyOf(const NotifierProvider<N>& p) { return singleKey(p); }
template <class N> Key keyOf(const AsyncNotifierProvider<N>& p) { return singleKey(p); }
template <class F> Key keyOf(const Member<F>& m) { return memberKey(m); }

// Each describe overload copies the build function out of the descriptor. Its return type also
// decides the cell type through DefOf, makeCell and CellTypeOf, so a new kind of descriptor needs
// probeOf, keyOf and all of these.
template <class T>
ValueDef<T> describe(const Provider<T>& p) {
  return {p.lifetime, [b = p.build](Ref r) { return b(std::move(r)); }};
}
template <class T, class A>
ValueDef<T> describe(const Member<ProviderFamily<T, A>>& m) {
  // The argument is captured by value because a member is often a temporary, while the cell calls
  // this function again on every rebuild.
  return {m.family->lifetime, [b = m.family->build, a = m.argument](Ref r) { return b(std::move(r), a); }};
}
template <class T>
FutureDef<T> describe(const FutureProvider<T>& p) {
  return {p.lifetime, [b = p.build](Ref r) { return b(std::move(r)); }, p.retry};
}
template <class T, class A>
FutureDef<T> describe(const Member<FutureFamily<T, A>>& m) {
  return {m.family->lifetime, [b = m.family->build, a = m.argument](Ref r) { return b(std::move(r), a); },
          m.family->retry};
}
template <class T>
StreamDef<T> describe(const StreamProvider<T>& p) {
  return {p.lifetime, [b = p.build](Ref r) { return b(std::move(r)); }, p.retry};
}
template <class T, class A>
StreamDef<T> describe(const Member<StreamFamily<T, A>>& m) {
  return {m.family->lifetime, [b = m.family->build, a = m.argument](Ref r) { return b(std::move(r), a); },
          m.family->retry};
}
template <class N>
NotifierDef<N> describe(const NotifierProvider<N>& p) {
  return {p.lifetime, p.mustOverride, p.create};
}
template <class N, class A>
NotifierDef<N> describe(const Member<NotifierFamily<N, A>>& m) {
  // A family has no mustOverride setting, so its members can be built without an override.
  return {m.family->lifetime, false, m.family->create};
}
template <class N>
AsyncNotifierDef<N> describe(const AsyncNotifierProvider<N>& p) {
  return {p.lifetime, p.retry, p.mustOverride, p.create};
}
template <class N, class A>
AsyncNotifierDef<N> describe(const Member<AsyncNotifierFamily<N, A>>& m) {
  return {m.family->lifetime, m.family->retry, false, m.family->create};
}

// Asks overload resolution which describe() fits and takes its return type; nothing is called at
// run time.
template <class P>
using DefOf = decltype(describe(std::declval<const P&>()));
template <class P>
using StateOf = typename DefOf<P>::State;

// Override payloads.
template <class N, class Seed>
struct NotifierOverride {
  // When empty, makeCell keeps the definition's own create function.
  std::function<std::shared_ptr<N>()> factory;
  // When set, it supplies the start value and the notifier's own build is not called. When empty,
  // the notifier builds as usual.
  Seed seed;
};

// Null means there is no override. An override holding another payload type throws, so it is never
// quietly ignored in favour of the normal build.
template <class Payload>
const Payload* payloadOf(const Override* ov) {
  if (!ov) return nullptr;
  auto* t = dynamic_cast<const TypedOverride<Payload>*>(ov->data.get());
  if (!t) throw StateError(ov->key.text() + QStringLiteral(" has an override of the wrong kind"));
  return &t->payload;
}

QString mustOverrideText(const CellBase* c);

// Tries the factory first, then the default constructor. The if constexpr keeps a class without a
// default constructor compiling; for such a class the lack of a factory shows up only at run time,
// as a StateError.
template <class N>
std::shared_ptr<N> makeNotifier(const std::function<std::shared_ptr<N>()>& factory, const CellBase* c) {
  if (factory) return factory();
  if constexpr (std::is_default_constructible_v<N>) return std::make_shared<N>();
  else throw StateError(c->name() + QStringLiteral(" has no notifier factory"));
}
void logIgnoredWrite(const QString& name);

// --- value cells ------------------------------------------------------------------------

template <class T>
struct ValueCell final : StateCell<T> {
  using StateCell<T>::StateCell;
  std::function<T(Ref)> build;

  // Builds synchronously. An exception from the build is stored in the cell and not thrown to
  // whoever asked for the rebuild.
  void rebuild(bool) override {
    auto* g = this->graph;
    const bool first = this->status == CellBase::Status::unbuilt;
    // The old state and error are copied now because the build overwrites them, and the comparison
    // at the end needs both sides.
    std::optional<T> previous = this->state;
    std::exception_ptr previousError = this->error;
    g->beginBuild(this);
    try {
      this->state = build(Ref(this->buildState));
      this->error = nullptr;
    } catch (...) {
      // The last good state stays in place beside the error, so code that reads the cell directly
      // has to test error before state.
      this->error = std::current_exception();
    }
    // Reached on success and on failure alike, since the catch above swallows the exception.
    // Leaving it out on one path would unbalance beginBuild.
    g->endBuild(this);
    // A first build has no earlier value to compare with, so it publishes nothing; the caller that
    // triggered it reads the result itself.
    if (!first) this->publish(previous, previousError, this->differs(previous, previousError, &gate<T>));
  }
};

// --- notifier cells ---------------------------------------------------------------------

template <class N>
struct NotifierCellT final : NotifierCellIface<typename N::State> {
  using S = typename N::State;
  using NotifierCellIface<S>::NotifierCellIface;
  std::shared_ptr<N> notifier;
  std::function<std::shared_ptr<N>()> factory;
  std::function<S(Ref)> seed;
  bool mustOverride = false;

  // Once a notifier exists, its own rule decides what counts as a change. Until then the general
  // gate does.
  bool shouldNotify(const S& a, const S& b) const override {
    return notifier ? notifier->updateShouldNotify(a, b) : gate(a, b);
  }
  void rebuild(bool) override {
    auto* g = this->graph;
    const bool first = this->status == CellBase::Status::unbuilt;
    std::optional<S> previous = this->state;
    std::exception_ptr previousError = this->error;
    g->beginBuild(this);
    // setState compares this number with the one given at attach. If the old notifier got 1 and
    // the cell is now at 2, a late write from it is logged and dropped.
    ++this->instance;  // the old instance is no longer mounted
    try {
      // Thrown inside the try, so it ends up as the cell's error and endBuild still runs.
      if (mustOverride) throw StateError(mustOverrideText(this));
      auto n = makeNotifier<N>(factory, this);
      auto self = std::static_pointer_cast<NotifierCellIface<S>>(this->shared_from_this());
      // Must come before build, because ref() on the notifier throws until it has been given its
      // build state.
      n->ksAttach(self, this->instance, previous, this->buildState);
      // Stored before build runs, so the instance can still be reached when its build throws;
      // Container::notifier rethrows only when there is no instance at all.
      notifier = n;
      S s = seed ? seed(Ref(this->buildState)) : n->build(Ref(this->buildState));
      this->state = std::move(s);
      this->error = nullptr;
    } catch (...) {
      this->error = std::current_exception();
    }
    g->endBuild(this);
    if (!first)
      this->publish(previous, previousError,
                    this->differs(previous, previousError, [this](const S& a, const S& b) { return shouldNotify(a, b); }));
  }
  // The raised number shuts out writes from a notifier that outside code still holds after the
  // cell has let go of it.
  void onDisposed() override {
    ++this->instance;
    notifier.reset();
  }
};

// --- async cells (future, stream, async notifier) ----------------------------------------

template <class T>
struct AsyncCell : NotifierCellIface<AsyncValue<T>> {
  using S = AsyncValue<T>;
  using NotifierCellIface<S>::NotifierCellIface;
  RetryPolicy retry = nullptr;
  // Counts failures in a row and is what the policy receives: 0 for the first failure, 1 for the
  // next. Success or an ordinary rebuild sets it back to 0, a retry does not.
  int attempt = 0;
  rt::Timer retryTimer;
  rt::StreamSubscription stream;
  // Callers waiting for the running build to settle. Each one holds one pin on the cell.
  std::vector<rt::Completer<T>> waiters;
  // True once the latest build has given data or an error; false while a build, including a retry,
  // is under way.
  bool settled = false;

  // Starts the work and returns. The outcome comes through succeeded() or failed(), at once or
  // later; a throw from here is treated as a failure that may be retried.
  virtual void startBuild(Ref ref) = 0;

  // An ordinary rebuild starts afresh with a loading state. A retry keeps the error state on show
  // and the failure count, so listeners see no return to loading between attempts.
  void rebuild(bool retrying) override {
    auto* g = this->graph;
    const bool first = this->status == CellBase::Status::unbuilt;
    std::optional<S> previous = this->state;
    g->beginBuild(this);
    // Ends the old subscription before the new build starts, so that two streams do not feed one
    // cell.
    stream.cancel();
    settled = false;
    if (!retrying) {
      retryTimer.cancel();
      attempt = 0;
      // Loading carries the last known value along. After data 5, a rebuild shows loading with 5
      // still readable instead of an empty state.
      this->state = first ? S::loading() : S::loading(previous ? previous->valueOrNone() : std::nullopt);
      // Dereferencing previous relies on state being set by the first build and never emptied
      // afterwards. For an async notifier this test still uses the old instance, as startBuild has
      // not replaced it yet.
      if (!first) this->publish(previous, nullptr, this->shouldNotify(*previous, *this->state));
    }
    // Read after beginBuild, so that it names the build now starting and not the one it replaces.
    const quint64 gen = this->generation;
    try {
      startBuild(Ref(this->buildState));
    } catch (...) {
      failed(gen, std::current_exception(), true);
    }
    g->endBuild(this);
  }

  // Static and given a weak pointer, so a long-running task does not keep its cell alive. The task
  // is moved into the coroutine's own frame, which therefore owns it until it ends.
  static QCoro::Task<> drive(std::weak_ptr<CellBase> weak, quint64 gen, QCoro::Task<T> task) {
    std::optional<T> value;
    std::exception_ptr failure;
    try {
      value.emplace(co_await std::move(task));
    } catch (...) {
      failure = std::current_exception();
    }
    // Results are delivered outside the try block. Inside it, an exception thrown while publishing
    // a success would be taken for a failure of the task.
    auto c = std::static_pointer_cast<AsyncCell>(weak.lock());
    if (!c) co_return;
    if (failure) c->failed(gen, failure, true);
    else c->succeeded(gen, std::move(*value));
  }
  void runTask(QCoro::Task<T> task) {
    // The returned task is dropped on purpose: a QCoro task starts running at once and carries on
    // after its handle is destroyed.
    drive(this->weak_from_this(), this->generation, std::move(task));
  }
  void runStream(rt::Stream<T> s) {
    // The callbacks hold the cell weakly because the cell owns the subscription; a strong pointer
    // would make a cycle.
    std::weak_ptr<CellBase> weak = this->weak_from_this();
    const quint64 gen = this->generation;
    stream = s.listen(
        [weak, gen](const T& v) {
          if (auto c = std::static_pointer_cast<AsyncCell>(weak.lock())) c->succeeded(gen, v);
        },
        [weak, gen](std::exception_ptr e) {
          // An error event is not retried, as the stream may go on to deliver values. Only an
          // exception while creating the stream goes through the retry policy.
          if (auto c = std::static_pointer_cast<AsyncCell>(weak.lock())) c->failed(gen, e, false);
        });
  }
  // Guards each late result. A task started in generation 4 that finishes when the cell is at 5
  // changes nothing.
  bool current(quint64 gen) const { return !this->disposed && gen == this->generation; }
  void succeeded(quint64 gen, T v) {
    if (!current(gen)) return;
    attempt = 0;
    retryTimer.cancel();
    std::optional<S> previous = this->state;
    this->state = S::data(std::move(v));
    // The new state is stored in any case; shouldNotify only decides whether the change counts as
    // news.
    this->publish(previous, nullptr, !previous || this->shouldNotify(*previous, *this->state));
    settleWaiters();
  }
  // Stores the error with the last known value, then starts a timer if the policy gives a delay.
  // No policy, or a policy returning nothing, makes the failure final for this build.
  void failed(quint64 gen, std::exception_ptr e, bool retryable) {
    if (!current(gen)) return;
    RetryPolicy policy = retry ? retry : this->graph->defaultRetry;
    const std::optional<rt::Millis> delay = retryable && policy ? policy(attempt, e) : std::nullopt;
    std::optional<S> previous = this->state;
    this->state = S::error(e, previous ? previous->valueOrNone() : std::nullopt, delay.has_value());
    this->publish(previous, nullptr, !previous || this->shouldNotify(*previous, *this->state));
    // Waiters get this error even when a retry is planned; they do not wait for the retry's
    // outcome.
    settleWaiters();
    if (!delay) return;
    // Raised after the policy has been asked, so failures in a row pass 0, 1, 2 and so on.
    ++attempt;
    std::weak_ptr<CellBase> weak = this->weak_from_this();
    retryTimer = rt::Timer::once(*delay, [weak, gen] {
      auto c = std::static_pointer_cast<AsyncCell>(weak.lock());
      // The timer may belong to a build that has since been replaced or to a disposed cell; a
      // retry then would restart work nobody asked for.
      if (!c || !c->current(gen)) return;
      c->rebuild(true);
    });
  }
  void settleWaiters() {
    settled = true;
    if (waiters.empty()) return;
    // The list is taken out of the cell first, so completing a waiter cannot disturb the list
    // being walked.
    auto ws = std::move(waiters);
    waiters.clear();
    // Gives back exactly the pins that futureOfCurrent took: three waiters lower the count by
    // three. The dispose check at the end then sees the cell without them.
    this->pins -= int(ws.size());
    for (auto& w : ws) {
      if (this->state->hasError()) w.completeError(this->state->error());
      else w.complete(*this->state->valueOrNone());
    }
    this->graph->scheduleDisposeCheck(this);
  }
  // A settled build answers at once. Otherwise the caller joins the waiters, who stay on through a
  // rebuild and so receive the result of the later build.
  rt::Future<T> futureOfCurrent() {
    rt::Completer<T> c;
    if (settled && this->state) {
      if (this->state->hasError()) c.completeError(this->state->error());
      else c.complete(*this->state->valueOrNone());
      return c.future();
    }
    waiters.push_back(c);
    // Keeps a cell without listeners from being let go while somebody still awaits its result.
    ++this->pins;
    return c.future();
  }
  void onDisposed() override {
    ++this->instance;
    retryTimer.cancel();
    stream.cancel();
    auto ws = std::move(waiters);
    waiters.clear();
    this->pins = 0;
    // Waiters are failed rather than forgotten, since a coroutine awaiting one of them would
    // otherwise never resume.
    for (auto& w : ws) w.completeError(std::make_exception_ptr(StateError(this->name() + QStringLiteral(" was disposed"))));
  }
};

template <class T>
struct FutureCell final : AsyncCell<T> {
  using AsyncCell<T>::AsyncCell;
  std::function<QCoro::Task<T>(Ref)> build;
  void startBuild(Ref ref) override { this->runTask(build(std::move(ref))); }
};

template <class T>
struct StreamCell final : AsyncCell<T> {
  using AsyncCell<T>::AsyncCell;
  std::function<rt::Stream<T>(Ref)> build;
  void startBuild(Ref ref) override { this->runStream(build(std::move(ref))); }
};

template <class N>
struct AsyncNotifierCellT final : AsyncCell<typename N::Value> {
  using T = typename N::Value;
  using S = AsyncValue<T>;
  using AsyncCell<T>::AsyncCell;
  std::shared_ptr<N> notifier;
  std::function<std::shared_ptr<N>()> factory;
  std::function<T(Ref)> seed;
  bool mustOverride = false;

  bool shouldNotify(const S& a, const S& b) const override {
    return notifier ? notifier->updateShouldNotify(a, b) : gate(a, b);
  }
  // Runs for each retry as well, so every attempt gets a fresh notifier and leaves writes from the
  // one before without effect.
  void startBuild(Ref ref) override {
    ++this->instance;
    if (mustOverride) throw StateError(mustOverrideText(this));
    auto n = makeNotifier<N>(factory, this);
    auto self = std::static_pointer_cast<NotifierCellIface<S>>(this->shared_from_this());
    // The state passed here is already the loading state set by rebuild, or on a retry the error
    // state, each with the last known value if there was one.
    n->ksAttach(self, this->instance, this->state, this->buildState);
    notifier = n;
    if (seed) {
      // A seed skips the notifier's build and settles the cell before startBuild returns, so a
      // reader sees data and not loading.
      this->succeeded(this->generation, seed(ref));
      return;
    }
    // The choice is made at compile time by base class: a StreamNotifier returns a stream, other
    // async notifiers return a task.
    if constexpr (std::is_base_of_v<StreamNotifier<T>, N>) this->runStream(n->build(std::move(ref)));
    else this->runTask(n->build(std::move(ref)));
  }
  void onDisposed() override {
    // The base part cancels timer and stream and fails the waiters; it has to be called because
    // this override replaces it.
    AsyncCell<T>::onDisposed();
    notifier.reset();
  }
};

// Builds the cell for a definition, with the container's override when there is one.
template <class T>
std::shared_ptr<CellBase> makeCell(const ValueDef<T>& d, Container* owner, const Key& k, const Override* ov) {
  auto c = std::make_shared<ValueCell<T>>(owner, k, d.lifetime);
  auto* p = payloadOf<std::function<T(Ref)>>(ov);
  // The override is copied into the cell, so later rebuilds use it too without another lookup.
  c->build = p ? *p : d.build;
  return c;
}
template <class T>
std::shared_ptr<CellBase> makeCell(const FutureDef<T>& d, Container* owner, const Key& k, const Override* ov) {
  auto c = std::make_shared<FutureCell<T>>(owner, k, d.lifetime);
  auto* p = payloadOf<std::function<QCoro::Task<T>(Ref)>>(ov);
  c->build = p ? *p : d.build;
  c->retry = d.retry;
  return c;
}
template <class T>
std::shared_ptr<CellBase> makeCell(const StreamDef<T>& d, Container* owner, const Key& k, const Override* ov) {
  auto c = std::make_shared<StreamCell<T>>(owner, k, d.lifetime);
  auto* p = payloadOf<std::function<rt::Stream<T>(Ref)>>(ov);
  c->build = p ? *p : d.build;
  c->retry = d.retry;
  return c;
}
template <class N>
std::shared_ptr<CellBase> makeCell(const NotifierDef<N>& d, Container* owner, const Key& k, const Override* ov) {
  auto c = std::make_shared<NotifierCellT<N>>(owner, k, d.lifetime);
  if (d.create) c->factory = d.create;
  if (auto* p = payloadOf<NotifierOverride<N, std::function<typename N::State(Ref)>>>(ov)) {
    if (p->factory) c->factory = p->factory;
    c->seed = p->seed;
  } else {
    // Set only when there is no override, so an override that gives just a value is enough to
    // satisfy it.
    c->mustOverride = d.mustOverride;
  }
  return c;
}
template <class N>
std::shared_ptr<CellBase> makeCell(const AsyncNotifierDef<N>& d, Container* owner, const Key& k, const Override* ov) {
  auto c = std::make_shared<AsyncNotifierCellT<N>>(owner, k, d.lifetime);
  c->retry = d.retry;
  if (d.create) c->factory = d.create;
  if (auto* p = payloadOf<NotifierOverride<N, std::function<typename N::Value(Ref)>>>(ov)) {
    if (p->factory) c->factory = p->factory;
    c->seed = p->seed;
  } else {
    c->mustOverride = d.mustOverride;
  }
  return c;
}

template <class P>
struct CellTypeOf;
// Must name the same type that makeCell creates for the definition, because cellFor casts to it
// without a run-time check.
template <class T> struct CellTypeOf<ValueDef<T>> { using type = ValueCell<T>; };
template <class T> struct CellTypeOf<FutureDef<T>> { using type = FutureCell<T>; };
template <class T> struct CellTypeOf<StreamDef<T>> { using type = StreamCell<T>; };
template <class N> struct CellTypeOf<NotifierDef<N>> { using type = NotifierCellT<N>; };
template <class N> struct CellTypeOf<AsyncNotifierDef<N>> { using type = AsyncNotifierCellT<N>; };

template <class D>
constexpr bool isAsyncDef = D::kind == Kind::future || D::kind == Kind::stream || D::kind == Kind::asyncNotifier;

template <class U>
struct SelectionState {
  // The value last reported to the consumer. Empty until the source has given a usable state.
  std::optional<U> last;
};

}  // namespace detail

// ---------------------------------------------------------------------------------------
// The container

class Container {
 public:
  // Overrides: an ordered list; a provider may appear once (a second entry throws
  // ks::StateError "<name> is overridden twice"). An override holds for every (re)build.
  explicit Container(std::vector<Override> overrides = {});
  ~Container();
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  // A child container for one view subtree. A provider overridden there has its cell
  // there; any other resolves to the nearest ancestor that overrides it, else the root,
  // and shares that cell. The scope is disposed with its handle (or with its parent).
  std::unique_ptr<Container> scope(std::vector<Override> overrides = {});
  Container* parent() const { return parent_; }
  // Disposes every cell (scopes first). Any later use throws ks::StateError.
  void dispose();
  bool isDisposed() const { return disposed_; }
  // Retry policy for async providers that set none (default sc::defaultRetry).
  void setDefaultRetry(RetryPolicy policy);
  // Number of live cells held by this container (not its scopes).
  size_t cellCount() const { return cells_.size(); }

  template <class P>
  detail::StateOf<P> read(const P& p) {
    auto cell = cellFor(p);
    // cellFor only finds or creates the cell; the build itself happens here, when the cell is new
    // or out of date.
    graph_->ensureFresh(cell.get());
    return cell->get();
  }
  template <class P, class F>
  auto read(const Selection<P, F>& sel) {
    return sel.selector(read(sel.provider()));
  }

  // fn(const std::optional<S>& previous, const S& next).
  template <class P, class F>
  Subscription listen(const P& p, F fn, ListenOptions options = {}) {
    using S = detail::StateOf<P>;
    auto cell = cellFor(p);
    auto l = std::make_shared<detail::Listener<S>>();
    l->onChange = [fn = std::move(fn)](const std::optional<S>& prev, const S& next) mutable { fn(prev, next); };
    l->onError = options.onError;
    return attach<S>(cell, l, options.fireImmediately);
  }
  template <class P, class F, class G>
  Subscription listen(const Selection<P, F>& sel, G fn, ListenOptions options = {}) {
    using S = detail::StateOf<P>;
    using U = std::decay_t<std::invoke_result_t<F, const S&>>;
    auto cell = cellFor(sel.provider());
    auto st = std::make_shared<detail::SelectionState<U>>();
    auto l = std::make_shared<detail::Listener<S>>();
    l->onChange = [st, f = sel.selector, fn = std::move(fn)](const std::optional<S>&, const S& next) mutable {
      U v = f(next);
      // Compares with the last reported value. With a selector for length, a list going from 3 to
      // 3 items is silent, while 3 to 4 calls fn(3, 4).
      if (st->last && !gate(*st->last, v)) return;
      std::optional<U> previous = st->last;
      st->last = v;
      fn(previous, v);
    };
    l->onError = options.onError;
    cell->listeners.push_back(l);
    graph_->ensureFresh(cell.get());
    // Sets the baseline, so the first callback is for a real change. If the source has an error,
    // last stays empty and the first good value is reported with no previous one.
    if (!cell->error && cell->state) st->last = sel.selector(*cell->state);
    if (options.fireImmediately) fireNow<S>(cell.get(), l.get(), true, [&] {
      // Reading *st->last is fine here, as fireNow runs this only without an error and with a
      // state, the same condition under which last was filled.
      std::optional<U> none;
      fn(none, *st->last);
    });
    return subscriptionFor(cell, l);
  }

  // The notifier instance of a notifier provider (creates the cell when needed).
  template <class P>
  auto notifier(const P& p) {
    auto cell = cellFor(p);
    graph_->ensureFresh(cell.get());
    // A notifier whose build threw is still returned. The error is rethrown only when no instance
    // could be made.
    if (!cell->notifier && cell->error) std::rethrow_exception(cell->error);
    return cell->notifier;
  }

  // First settled result of the latest build of an async provider.
  template <class P>
  auto future(const P& p) -> QCoro::Task<typename detail::DefOf<P>::Value> {
    static_assert(detail::isAsyncDef<detail::DefOf<P>>, "future() needs an async provider");
    auto cell = cellFor(p);
    graph_->ensureFresh(cell.get());
    return rt::toTask(cell->futureOfCurrent());
  }

  // A member, a single provider, or (given the family object) every member of a family.
  template <class P>
  void invalidate(const P& p) {
    checkUsable();
    // Recognises a family object by its Argument type together with being callable with such an
    // argument.
    if constexpr (requires { typename P::Argument; p(std::declval<typename P::Argument>()); }) {
      invalidateFamily(&p);
    } else {
      detail::Key k = detail::keyOf(p);
      // A provider without a cell is left alone: nothing is created just to be invalidated.
      if (auto c = ownerFor(k)->findCell(k)) graph_->invalidate(c.get());
    }
  }
  // Like invalidate, then read at once.
  template <class P>
  detail::StateOf<P> refresh(const P& p) {
    invalidate(p);
    return read(p);
  }
  // Whether a cell exists for p (in the container that would hold it).
  template <class P>
  bool exists(const P& p) {
    checkUsable();
    detail::Key k = detail::keyOf(p);
    return bool(ownerFor(k)->findCell(k));
  }

  // --- front-end internals ---
  template <class P>
  std::shared_ptr<typename detail::CellTypeOf<detail::DefOf<P>>::type> cellFor(const P& p) {
    using CellT = typename detail::CellTypeOf<detail::DefOf<P>>::type;
    checkUsable();
    const detail::KeyProbe probe = detail::probeOf(p);
    Container* owner = ownerFor(probe);
    // The common case ends here. The full key, with its copies of name and argument, is built only
    // on a miss.
    if (auto* found = owner->findCell(probe)) return std::static_pointer_cast<CellT>(*found);
    detail::Key k = detail::keyOf(p);
    // Creating the cell can throw on an override of the wrong kind. It comes before the insert, so
    // no half-made cell is left in the map.
    auto cell = detail::makeCell(detail::describe(p), owner, k, owner->overrideFor(k));
    owner->cells_.emplace(k, cell);
    graph_->scheduleDisposeCheck(cell.get());  // a one-off read lets it go at the next checkpoint
    return std::static_pointer_cast<CellT>(cell);
  }
  detail::Graph& graph() { return *graph_; }
  void checkUsable() const;
  Container* ownerFor(const detail::Key& k);
  Container* ownerFor(const detail::KeyProbe& k) {
    // Skips the walk in a tree without overrides. Otherwise the nearest container holding the
    // override wins: if only a child overrides A, the child holds its own A, but its request for B
    // ends at the root.
    if (!hasOverrides_) return root_;
    for (Container* c = this; c; c = c->parent_)
      if (c->overrides_.find(k) != c->overrides_.end()) return c;
    return root_;
  }
  const Override* overrideFor(const detail::Key& k) const;
  std::shared_ptr<detail::CellBase> findCell(const detail::Key& k) const;
  const std::shared_ptr<detail::CellBase>* findCell(const detail::KeyProbe& k) const {
    auto it = cells_.find(k);
    return it == cells_.end() ? nullptr : &it->second;
  }
  void eraseCell(const detail::Key& k);

 private:
  Container(Container* parent, std::vector<Override> overrides);
  void setOverrides(std::vector<Override> overrides);
  void invalidateFamily(const void* family);

  template <class S>
  Subscription attach(const std::shared_ptr<detail::StateCell<S>>& cell, const std::shared_ptr<detail::Listener<S>>& l,
                      bool fireImmediately) {
    cell->listeners.push_back(l);
    graph_->ensureFresh(cell.get());
    if (fireImmediately) fireNow<S>(cell.get(), l.get(), false, [&] { l->onChange(std::nullopt, *cell->state); });
    return subscriptionFor(cell, l);
  }
  template <class S, class Fire>
  void fireNow(detail::StateCell<S>* cell, detail::Listener<S>* l, bool, Fire&& fire) {
    // Exceptions from the callback are reported and go no further, so the caller of listen still
    // receives its subscription.
    try {
      if (cell->error) {
        if (l->onError) l->onError(cell->error);
        else rt::reportUncaught(QStringLiteral("listener of ") + cell->name(), cell->error);
      } else if (cell->state) {
        fire();
      }
    } catch (...) {
      rt::reportUncaught(QStringLiteral("listener of ") + cell->name(), std::current_exception());
    }
  }
  template <class C>
  Subscription subscriptionFor(const std::shared_ptr<C>& cell, std::shared_ptr<detail::ListenerBase> l) {
    // A subscription keeps its listener alive but not the cell, so it may be cancelled after the
    // cell has gone.
    std::weak_ptr<detail::CellBase> weak = cell;
    return Subscription([weak, l] {
      l->active = false;
      if (auto c = weak.lock()) {
        if (!c->disposed) c->graph->removeListener(c.get(), l.get());
      }
    });
  }

  std::shared_ptr<detail::Graph> graph_;
  Container* parent_ = nullptr;
  // A root container is its own root, which ends the search in ownerFor.
  Container* root_ = this;
  // These pointers do not own the scopes; a scope belongs to the handle that scope() returned.
  std::vector<Container*> children_;
  std::unordered_map<detail::Key, Override, detail::KeyHash, detail::KeyEq> overrides_;
  std::unordered_map<detail::Key, std::shared_ptr<detail::CellBase>, detail::KeyHash, detail::KeyEq> cells_;
  bool hasOverrides_ = false;  // this container or an ancestor has overrides
  bool disposed_ = false;
};

// ---------------------------------------------------------------------------------------
// Introspection (registry tests): kind, lifetime, text form and retry policy of a
// descriptor or family member.

using ProviderKind = detail::Kind;
template <class P>
constexpr ProviderKind kindOf(const P&) {
  return detail::DefOf<P>::kind;
}
template <class P>
bool isAutoDispose(const P& p) {
  // Works on the definition alone, so asking creates no cell and runs no build.
  return detail::describe(p).lifetime == Lifetime::autoDispose;
}
template <class P>
QString nameOf(const P& p) {
  return detail::keyOf(p).text();
}
// The async provider's own policy; nullptr means the container's default.
template <class P>
RetryPolicy retryOf(const P& p) {
  static_assert(detail::isAsyncDef<detail::DefOf<P>>, "only async providers retry");
  return detail::describe(p).retry;
}

// ---------------------------------------------------------------------------------------
// Overrides

namespace detail {
// Takes v by value because the coroutine frame needs its own copy, independent of the closure that
// called it.
template <class T>
QCoro::Task<T> readyTask(T v) {
  co_return v;
}
}  // namespace detail

// Replaces the provider's result by a fixed value: value and future providers (Data at
// once), notifiers (the start state; the notifier class stays, the value setter is not
// used), async notifiers (Data at once).
template <class P, class V>
Override overrideWithValue(const P& p, V value) {
  using D = detail::DefOf<P>;
  detail::Key k = detail::keyOf(p);
  if constexpr (D::kind == detail::Kind::value) {
    using T = typename D::Value;
    // The value is converted once, here: overriding a double provider with the int 3 stores 3.0.
    // Each build then returns a copy. The same holds in the branches below.
    std::function<T(Ref)> fn = [v = T(std::move(value))](Ref) { return v; };
    return {k, std::make_shared<detail::TypedOverride<std::function<T(Ref)>>>(std::move(fn))};
  } else if constexpr (D::kind == detail::Kind::future) {
    using T = typename D::Value;
    std::function<QCoro::Task<T>(Ref)> fn = [v = T(std::move(value))](Ref) { return detail::readyTask<T>(v); };
    return {k, std::make_shared<detail::TypedOverride<std::function<QCoro::Task<T>(Ref)>>>(std::move(fn))};
  } else if constexpr (D::kind == detail::Kind::notifier) {
    using N = typename D::Notifier;
    using S = typename N::State;
    // The first member, the factory, is left empty so that the provider's own notifier class is
    // still created.
    detail::NotifierOverride<N, std::function<S(Ref)>> o{{}, [v = S(std::move(value))](Ref) { return v; }};
    return {k, std::make_shared<detail::TypedOverride<decltype(o)>>(std::move(o))};
  } else if constexpr (D::kind == detail::Kind::asyncNotifier) {
    using N = typename D::Notifier;
    using T = typename N::Value;
    detail::NotifierOverride<N, std::function<T(Ref)>> o{{}, [v = T(std::move(value))](Ref) { return v; }};
    return {k, std::make_shared<detail::TypedOverride<decltype(o)>>(std::move(o))};
  } else {
    // The condition depends on the provider type, so it fails to compile only when a stream
    // provider is passed.
    static_assert(D::kind != detail::Kind::stream, "stream providers take overrideBuild");
  }
}

// Replaces the build: value providers T(Ref), futures QCoro::Task<T>(Ref), streams
// rt::Stream<T>(Ref), notifiers the start state S(Ref) (the class stays), async notifiers
// the Data value T(Ref).
template <class P, class F>
Override overrideBuild(const P& p, F fn) {
  using D = detail::DefOf<P>;
  detail::Key k = detail::keyOf(p);
  if constexpr (D::kind == detail::Kind::value) {
    using Fn = std::function<typename D::Value(Ref)>;
    // Wrapping fn in this exact std::function type matters: payloadOf looks for that type and
    // would reject a payload holding the bare lambda.
    return {k, std::make_shared<detail::TypedOverride<Fn>>(Fn(std::move(fn)))};
  } else if constexpr (D::kind == detail::Kind::future) {
    using Fn = std::function<QCoro::Task<typename D::Value>(Ref)>;
    return {k, std::make_shared<detail::TypedOverride<Fn>>(Fn(std::move(fn)))};
  } else if constexpr (D::kind == detail::Kind::stream) {
    using Fn = std::function<rt::Stream<typename D::Value>(Ref)>;
    return {k, std::make_shared<detail::TypedOverride<Fn>>(Fn(std::move(fn)))};
  } else if constexpr (D::kind == detail::Kind::notifier) {
    using N = typename D::Notifier;
    detail::NotifierOverride<N, std::function<typename N::State(Ref)>> o{{}, std::move(fn)};
    return {k, std::make_shared<detail::TypedOverride<decltype(o)>>(std::move(o))};
  } else {
    using N = typename D::Notifier;
    detail::NotifierOverride<N, std::function<typename N::Value(Ref)>> o{{}, std::move(fn)};
    return {k, std::make_shared<detail::TypedOverride<decltype(o)>>(std::move(o))};
  }
}

// Replaces the notifier by another instance (a subclass or a fake): factory() -> shared_ptr<N>.
template <class P, class F>
Override overrideWith(const P& p, F factory) {
  using D = detail::DefOf<P>;
  using N = typename D::Notifier;
  detail::Key k = detail::keyOf(p);
  if constexpr (D::kind == detail::Kind::notifier) {
    // The empty seed makes the new notifier run its own build. Other provider kinds do not compile
    // here, as their definitions have no Notifier type.
    detail::NotifierOverride<N, std::function<typename N::State(Ref)>> o{std::move(factory), {}};
    return {k, std::make_shared<detail::TypedOverride<decltype(o)>>(std::move(o))};
  } else {
    detail::NotifierOverride<N, std::function<typename N::Value(Ref)>> o{std::move(factory), {}};
    return {k, std::make_shared<detail::TypedOverride<decltype(o)>>(std::move(o))};
  }
}

// ---------------------------------------------------------------------------------------
// Ref members

template <class P>
auto Ref::watch(const P& p) const {
  // Done first, so a Ref whose build has ended throws before a cell is looked up or created.
  auto* me = self();
  Container& c = *s_->container;
  auto cell = c.cellFor(p);
  c.graph().ensureFresh(cell.get());
  // The link is made before get(), so the dependency is recorded even if get() throws, and the
  // dependent can rebuild when the source recovers.
  c.graph().link(me, cell.get(), nullptr);
  return cell->get();
}

template <class P, class F>
auto Ref::watch(const Selection<P, F>& sel) const {
  using S = detail::StateOf<P>;
  using U = std::decay_t<std::invoke_result_t<F, const S&>>;
  auto* me = self();
  Container& c = *s_->container;
  auto cell = c.cellFor(sel.provider());
  c.graph().ensureFresh(cell.get());
  if (cell->error) {
    // With no selected value to compare, the link is made without a filter, so any later change of
    // the source counts.
    c.graph().link(me, cell.get(), nullptr);
    std::rethrow_exception(cell->error);
  }
  U current = sel.selector(cell->get());
  auto st = std::make_shared<detail::SelectionState<U>>();
  st->last = current;
  auto* src = cell.get();
  // Tells whether a change of the source concerns this dependent. It holds src as a plain pointer,
  // so the link must not outlive the source cell.
  c.graph().link(me, src, [st, src, f = sel.selector]() {
    if (src->error || !src->state) return true;
    U v = f(*src->state);
    if (!gate(*st->last, v)) return false;
    // The baseline moves only when a change passes. With a selected length of 3, another 3 returns
    // false; a 4 returns true and becomes the new baseline.
    st->last = v;
    return true;
  });
  return current;
}

template <class P>
auto Ref::read(const P& p) const {
  // Called for its check alone. Unlike watch, read makes no link, so later changes of p do not
  // rebuild this cell.
  self();
  return s_->container->read(p);
}

template <class P, class F>
void Ref::listen(const P& p, F fn, ListenOptions options) const {
  auto* me = self();
  auto sub = std::make_shared<Subscription>(s_->container->listen(p, std::move(fn), std::move(options)));
  // The cell holds the subscription for this build; without a holder it would end as soon as this
  // call returns.
  me->buildOwned.push_back(sub);
}

template <class P>
auto Ref::notifier(const P& p) const {
  self();
  return s_->container->notifier(p);
}

template <class P>
void Ref::invalidate(const P& p) const {
  self();
  s_->container->invalidate(p);
}

// Makes no check of the build, unlike the other members defined here.
inline Container& Ref::container() const { return *s_->container; }

template <class S>
void NotifierCore<S>::setState(S next) {
  auto c = cell_.lock();
  // A write can come long after the notifier was replaced, for example after a co_await. It is
  // logged and dropped rather than thrown.
  if (!c || c->disposed || c->instance != instance_) {
    detail::logIgnoredWrite(c ? c->name() : QStringLiteral("a disposed provider"));
    return;
  }
  c->graph->checkThread();
  if (c->graph->buildDepth > 0)
    throw StateError(c->name() + QStringLiteral(" cannot change its state while a provider is building"));
  // Worked out before next is moved away. Replacing an error is always news, even if the value
  // equals the one before the error.
  const bool news = !c->state || c->error || updateShouldNotify(*c->state, next);
  c->store(std::move(next), news);
}

template <class S>
Ref NotifierCore<S>::ref() const {
  // The build state arrives with ksAttach, so calling this from the notifier's constructor throws.
  if (!build_) throw StateError(QStringLiteral("notifier used before its build"));
  return Ref(build_);
}

// ---------------------------------------------------------------------------------------
// Binding for views (used by the UI toolkit)

// An element that rebuilds when what it watched changed.
class Watcher {
 public:
  virtual ~Watcher() = default;
  // Called after a watched provider's change passed its gate (also for a new error).
  // The toolkit marks the element for a rebuild in the next frame.
  virtual void dependencyChanged() = 0;
};

// Collects an element's dependencies during one build. begin() at the start of each build,
// watch() for every provider the build needs, end() after it: subscriptions not renewed
// in this build are dropped. Destroying the session (the element unmounts) drops all.
class WatchSession {
 public:
  // Keeps plain pointers to both, so the container and the watcher must outlive the session.
  WatchSession(Container& container, Watcher& watcher)
      : c_(&container), w_(&watcher), alive_(std::make_shared<bool>(true)) {}
  // The flag goes down before the subscriptions do, so a callback already on its way finds it
  // false and does not touch the watcher.
  ~WatchSession() {
    *alive_ = false;
    entries_.clear();
  }
  // Copies would share one alive flag, and destroying either would silence the other.
  WatchSession(const WatchSession&) = delete;
  WatchSession& operator=(const WatchSession&) = delete;

  void begin() { ++epoch_; }
  template <class P>
  auto watch(const P& p) {
    const detail::KeyProbe probe = detail::probeOf(p);
    // A plain watch seen before is only stamped with the current epoch, and its subscription
    // carries over. One that is no longer active does not match and gets a new entry.
    for (auto& e : entries_)
      if (!e.selection && detail::KeyEq{}(e.key, probe) && e.sub.isActive()) {
        e.epoch = epoch_;
        return c_->read(p);
      }
    entries_.push_back(Entry{detail::keyOf(p), epoch_, false, c_->listen(p, changed(), {false, changedError()})});
    return c_->read(p);
  }
  template <class P, class F>
  auto watch(const Selection<P, F>& sel) {
    auto notify = changed();
    // Selectors cannot be compared, so each build adds a new entry. The old one stays until end(),
    // which means the cell keeps a listener throughout the change.
    entries_.push_back(Entry{detail::keyOf(sel.provider()), epoch_, true,
                             c_->listen(sel, [notify](const auto&, const auto&) { notify(nullptr, nullptr); },
                                        {false, changedError()})});
    return c_->read(sel);
  }
  void end() {
    // Example: build 1 watches A and B, build 2 only A. A then carries epoch 2, B still 1, so B is
    // dropped here.
    std::erase_if(entries_, [this](const Entry& e) { return e.epoch != epoch_; });
  }
  // Drops the subscriptions but leaves the alive flag up, so the session can be used again.
  void clear() { entries_.clear(); }
  size_t watchCount() const { return entries_.size(); }
  Container& container() const { return *c_; }

 private:
  struct Entry {
    detail::Key key;
    quint64 epoch;
    bool selection;
    Subscription sub;
  };
  auto changed() {
    return [w = w_, alive = alive_](const auto&, const auto&) {
      if (*alive) w->dependencyChanged();
    };
  }
  std::function<void(std::exception_ptr)> changedError() {
    return [w = w_, alive = alive_](std::exception_ptr) {
      if (*alive) w->dependencyChanged();
    };
  }
  Container* c_;
  Watcher* w_;
  std::shared_ptr<bool> alive_;
  quint64 epoch_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace sc
